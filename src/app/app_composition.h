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
class QtTranslations;
class SnackBarController;
class TextCatalogue;
class ThemeController;

// Builds the running application once: the theme, language, catalogue and other
// singletons, the start-up state with its tasks, the router, the shell and the QML
// context.
class AppComposition : public QObject
{
    Q_OBJECT

public:
    explicit AppComposition(std::shared_ptr<IShellBackgroundWork> work, QObject *parent = nullptr);
    ~AppComposition() override;

    // Readies the engine for the root window, which the caller then loads: the modules
    // Tarnu.Ui and Tarnu.App are found under qrc:/ and keep their static type
    // registration linked in, and this composition's context is the one the AppContext
    // singleton hands out (the other singletons were set when it was built).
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
    QtTranslations *m_qtTranslations = nullptr;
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
