#pragma once

#include <QObject>

#include <memory>

class QQmlEngine;

namespace tarnu {

class AIChatController;
class AppContext;
class AppInitializer;
class AppRouter;
class AppShellController;
class CrossClientAppState;
class DisplayPrefs;
class DisplayPrefsScope;
class IShellBackgroundWork;
class LanguageController;
class SnackBarController;
class TextCatalogue;
class ThemeController;

// Builds the running application once: the theme, language and catalogue singletons,
// the start-up state with its tasks, the router, the shell and the QML context.
class AppComposition : public QObject
{
    Q_OBJECT

public:
    explicit AppComposition(std::shared_ptr<IShellBackgroundWork> work, QObject *parent = nullptr);
    ~AppComposition() override;

    // Registers the singletons with the engine and loads the root window.
    void load(QQmlEngine &engine);
    // Starts the start-up tasks.
    void start();

    CrossClientAppState *state() const { return m_state; }
    AppShellController *shell() const { return m_shell; }
    AppRouter *router() const { return m_router; }
    AppContext *context() const { return m_context; }
    ThemeController *theme() const { return m_theme; }
    LanguageController *language() const { return m_language; }

    DisplayPrefs *displayPrefs() const { return m_displayPrefs; }
    AIChatController *chat() const { return m_chat; }

private:
    // The notification client, after the first frame.
    void startPlatformServices();

    bool m_platformStarted = false;
    ThemeController *m_theme = nullptr;
    LanguageController *m_language = nullptr;
    TextCatalogue *m_catalogue = nullptr;
    DisplayPrefs *m_displayPrefs = nullptr;
    DisplayPrefsScope *m_displayScope = nullptr;
    SnackBarController *m_snackBar = nullptr;
    AppInitializer *m_initializer = nullptr;
    CrossClientAppState *m_state = nullptr;
    AppRouter *m_router = nullptr;
    AppShellController *m_shell = nullptr;
    AppContext *m_context = nullptr;
    AIChatController *m_chat = nullptr;
};

} // namespace tarnu
