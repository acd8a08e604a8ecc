#include "app/startup/quit_request.h"

#include "infrastructure/platform/quit_signals.h"

#include <QCoreApplication>
#include <QWindow>

namespace tarnu {

void closeWindowOnQuitSignals(QuitSignals &quitSignals, QWindow *window)
{
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, window, [window] {
        // A refused close (a note that could not be saved) keeps the app running: the
        // window asks what to do, as after its close button.
        if (window->close())
            QCoreApplication::quit();
    });
}

} // namespace tarnu
