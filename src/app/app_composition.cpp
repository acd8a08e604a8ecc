/*
 * Builds the running application once, in a fixed order. The language and theme controllers and
 * the text catalogue are created first and published as process-wide instances. Then come the
 * start-up tasks, the cross-client state that runs them, the router, the shell and the QML
 * context, each a child of the composition. Signals route the first shown frame, language changes
 * and application state changes to the shell. load prepares the QML engine, start begins the
 * tasks, and the destructor withdraws the published instances.
 */
#include "app/app_composition.h"

#include "app/app_context.h"
#include "app/router/app_router.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/app_initializer.h"
#include "app/startup/cross_client_app_state.h"
#include "database/sqlite3_loader.h"
#include "infrastructure/notification/notification_service.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/theme/theme_controller.h"
#include "ui/ui_module.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace tarnu {

AppComposition::AppComposition(std::shared_ptr<IShellBackgroundWork> work, QObject *parent)
    : QObject(parent)
{
    // Called first, before any object below is built.
    ensureSqlite3Loaded();
    m_language = new LanguageController(LanguageService(), this);
    m_theme = new ThemeController(ThemeService(), this);
    LanguageController::setInstance(m_language);
    ThemeController::setInstance(m_theme);
    // Needs the language controller, so it is built after it.
    m_catalogue = new TextCatalogue(m_language, AppLocalizations::defaultAssetRoot(), this);
    TextCatalogue::setInstance(m_catalogue);

    QList<AppInitializer::Task> tasks{
        // The assistant's set-up: nothing to prepare until the assistant exists.
        []() -> QCoro::Task<> { co_return; },
        []() -> QCoro::Task<> { co_await NotificationService::instance().init(); },
        [this]() -> QCoro::Task<> {
            m_theme->load();
            co_return;
        },
        [this]() -> QCoro::Task<> {
            m_language->load();
            co_return;
        },
    };
    // The tasks run only once start() calls the state's start.
    m_initializer = new AppInitializer(std::move(tasks), AppInitializer::defaultTimeLimit, this);
    m_state = new CrossClientAppState(m_initializer, CrossClientAppState::defaultRetryDelay, this);
    m_router = new AppRouter(QStringLiteral("/"), this);
    // The shell is given the router and the background work; its two middle arguments are left
    // default-constructed.
    m_shell = new AppShellController(m_router, std::move(work), {}, {}, this);
    m_context = new AppContext(m_state, m_router, m_shell, this);

    // This runs on every shellReady. UniqueConnection keeps the notification signal connected to
    // the shell only once however often it fires.
    connect(m_context, &AppContext::shellReady, this, [this] {
        // A tap that launched the app was parked until the shell could follow it.
        auto &notifications = NotificationService::instance();
        connect(&notifications, &NotificationService::notificationNavigationPayloads, m_shell,
                &AppShellController::handleNotificationPayload, Qt::UniqueConnection);
        if (const auto payload = notifications.takePendingNavigationPayload())
            m_shell->handleNotificationPayload(*payload);
        m_shell->onBuild(m_language->locale());
    });
    // The app's locale is always the chosen language's, never the system's.
    QLocale::setDefault(m_language->locale());
    // The default locale is updated before the shell rebuilds, so anything the rebuild formats
    // already uses the new language.
    connect(m_language, &LanguageController::languageChanged, this, [this] {
        QLocale::setDefault(m_language->locale());
        m_shell->onBuild(m_language->locale());
    });
    // The shell is the connection's context, so the forwarding ends when the shell is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, m_shell,
            &AppShellController::onApplicationStateChanged);
}

AppComposition::~AppComposition()
{
    // Cleared in the reverse order of setting. After the destructor the controllers are deleted as
    // children, and a global lookup then gets null rather than a dangling pointer.
    TextCatalogue::setInstance(nullptr);
    ThemeController::setInstance(nullptr);
    LanguageController::setInstance(nullptr);
}

void AppComposition::load(QQmlEngine &engine)
{
    initUiModule(engine);
    // Registers this composition's own context object as the QML singleton.
    qmlRegisterSingletonInstance("Tarnu.App", 1, 0, "AppContext", m_context);
}

void AppComposition::start()
{
    m_state->start();
}

} // namespace tarnu
