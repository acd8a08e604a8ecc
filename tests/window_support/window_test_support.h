#pragma once

// What the tests that drive screens in the real window share: a shell that runs no
// background work, and ways to reach the items the window builds.

#include "app/pages/notes/note_edit_page_model.h"
#include "app/shell/i_shell_background_work.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QQmlApplicationEngine;

namespace tarnu {
class AppComposition;
}

namespace tarnu::test {

// An autosave that never comes on its own: what a screen holds after an edit does not
// depend on how long the steps in between take, and a typed text is saved only by the
// path under test.
class HeldAutosave final : public AutosaveTimer
{
public:
    void start(int, std::function<void()>) override { m_active = true; }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    bool m_active = false;
};

// The shell's background work, doing nothing: the tests drive the screens themselves.
class IdleWork : public IShellBackgroundWork
{
public:
    QCoro::Task<bool> processScheduledAccounting() override { co_return false; }
    QCoro::Task<std::optional<qint64>> nextScheduledDueAt() override { co_return std::nullopt; }
    QCoro::Task<bool> rescheduleReminders() override { co_return false; }
    QCoro::Task<> offerNotificationPermission() override { co_return; }
    QCoro::Task<> offerAutoStartPermission() override { co_return; }
};

// The navigation stack of a tab (its TabStack) below `item`, or null.
QQuickItem *findStack(QQuickItem *item, int branch);
// The first item named `name` below `item` (depth first), `item` included, or null.
QQuickItem *findNamed(QQuickItem *item, const QString &name);
// Every visible item named `name` below `item`, `item` included, depth first.
void collectShown(QQuickItem *item, const QString &name, QList<QQuickItem *> &found);
// Every visible text below `item` cut with an ellipsis, as "text (width px)".
void collectCutTexts(QQuickItem *item, QStringList &found);
// Whether a progress indicator turns on screen below `item` (a screen still loading).
bool busyShown(QQuickItem *item);
// A JavaScript expression in the QML context of `scope`; a failing one warns.
QVariant evaluate(QObject *scope, const QString &script);

// Waits until no theme change is animating, no page or dialog is on its way in or
// out, and the window has laid out everything: a state, not a time. False (and a warning) when it does not come.
bool settled(QQuickWindow *window, AppComposition &composition);
// Before a picture: lets animations that run on their own (a colour easing to a new
// theme, a sheet sliding in) end. Never fails; only for pictures.
void letAnimationsEnd(QQuickWindow *window);

// The app's main window as a test opens it: the composition with idle background work,
// Main.qml loaded, the window sized (and shown, until exposed) as asked, and start-up
// run to its end. Closes with the composition first, then the engine.
class AppWindow
{
public:
    struct Options
    {
        // The window's size; none keeps the one Main.qml gives it.
        std::optional<QSize> size = QSize(1100, 760);
        bool show = true;
    };

    AppWindow();
    ~AppWindow();
    AppWindow(const AppWindow &) = delete;
    AppWindow &operator=(const AppWindow &) = delete;

    // False (and a warning) when the window does not come up or start-up does not end.
    bool open(const Options &options);
    QQuickWindow *window() const { return m_window; }
    AppComposition &composition() const { return *m_composition; }

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<AppComposition> m_composition;
    QQuickWindow *m_window = nullptr;
};

// The pictures of the screen tests for the contact sheets. With SCREENSHOT_DIR set,
// each take() writes the window at the standard and at the largest font, in a light
// and in a dark theme, as <prefix>_<name>_<theme>_<font>.png, and then puts the
// standard font and the light theme back; without it take() does nothing. A picture
// that cannot be written fails the test.
class ScreenPictures
{
public:
    ScreenPictures(QQuickWindow *window, AppComposition &composition, const QString &prefix);

    bool enabled() const { return !m_dir.isEmpty(); }
    void take(const QString &name);

private:
    QQuickWindow *m_window;
    AppComposition &m_composition;
    QString m_prefix;
    QString m_dir;
};

} // namespace tarnu::test
