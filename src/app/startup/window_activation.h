#pragma once

#include <QString>

class QWindow;

namespace tarnu {

// Brings the window to the front for another start of the app: shown, out of the
// minimised state (keeping maximised or full screen), raised and activated. A Wayland
// activation token handed over by that start lets the compositor give us the focus.
void bringWindowForward(QWindow *window, const QString &activationToken = {});

} // namespace tarnu
