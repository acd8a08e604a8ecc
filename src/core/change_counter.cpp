#include "core/change_counter.h"

#include "core/logging.h"

#include <QDebug>

#include <exception>

namespace tarnu {

namespace {
// A failing listener must neither undo the change that was announced nor keep the
// listeners after it from hearing about it.
ChangeCounter::Listener guarded(ChangeCounter::Listener listener)
{
    return
        [listener = std::move(listener)] {
            try {
                listener();
            } catch (const std::exception &error) {
                qCWarning(lcCore).noquote()
                    << QStringLiteral("[ChangeCounter] Listener failed: %1").arg(QString::fromUtf8(error.what()));
            } catch (...) {
                qCWarning(lcCore).noquote() << QStringLiteral("[ChangeCounter] Listener failed");
            }
        };
}
} // namespace

void ChangeCounter::increment()
{
    ++m_value;
    // Qt calls direct connections in the order they were made, skips those
    // disconnected meanwhile and leaves out those made during this emission.
    emit valueChanged();
}

QMetaObject::Connection ChangeCounter::addListener(Listener listener)
{
    return connect(this, &ChangeCounter::valueChanged, this, guarded(std::move(listener)), Qt::DirectConnection);
}

QMetaObject::Connection ChangeCounter::addListener(const QObject *context, Listener listener)
{
    return connect(this, &ChangeCounter::valueChanged, context, guarded(std::move(listener)), Qt::DirectConnection);
}

bool ChangeCounter::removeListener(const QMetaObject::Connection &connection)
{
    return QObject::disconnect(connection);
}

} // namespace tarnu
