#include "app/startup/window_activation.h"

#include <QWindow>

namespace tarnu {

void bringWindowForward(QWindow *window, const QString &activationToken)
{
    if (!window)
        return;
    const Qt::WindowStates states = window->windowStates();
    if (states & Qt::WindowMinimized)
        window->setWindowStates(states & ~Qt::WindowMinimized);
    if (!window->isVisible())
        window->setVisible(true); // show() would also drop a maximised state
    // Qt's Wayland client reads the token from here when it asks for activation.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    window->raise();
    window->requestActivate();
}

} // namespace tarnu
