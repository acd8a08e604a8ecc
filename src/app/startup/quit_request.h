#pragma once

class QWindow;

namespace tarnu {

class QuitSignals;

// A quit signal closes the window as its close button does (a changed note is saved
// first, or the window stays open and asks), and the app quits once the window has
// closed, with the status of a normal close.
void closeWindowOnQuitSignals(QuitSignals &quitSignals, QWindow *window);

} // namespace tarnu
