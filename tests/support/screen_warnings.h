#pragma once

#include <QByteArrayView>
#include <QtGlobal>

namespace tarnu::test {

// Whether a message is a warning the screens under test caused: a warning or worse
// from the toolkit. The app's own log lines (categories tarnu.*) are left out: they
// report failures that tests set up on purpose (no notification server, a database
// that does not open), at warning level like every failure the app logs.
inline bool isScreenWarning(QtMsgType type, const QMessageLogContext &context)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    return !QByteArrayView(context.category).startsWith("tarnu.");
}

} // namespace tarnu::test
