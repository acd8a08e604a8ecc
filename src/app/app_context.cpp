/*
 * Holds what QML reaches of the running app: the state, router, shell, window placement and a text
 * scale. The process-wide instance lives in a static QPointer, which becomes null when the context
 * is deleted. screenUrl maps a screen name to a qrc URL only when that file exists.
 */
#include "app/app_context.h"

#include "app/router/app_router.h"
#include "app/shell/app_shell_controller.h"
#include "app/startup/cross_client_app_state.h"

#include <QFile>
#include <QJSEngine>
#include <QQmlEngine>

namespace tarnu {

namespace {
// A function-local static, so it is built on first use.
QPointer<AppContext> &processInstance()
{
    static QPointer<AppContext> context;
    return context;
}
} // namespace

AppContext::AppContext(CrossClientAppState *state, AppRouter *router, AppShellController *shell, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_router(router)
    , m_shell(shell)
    , m_placement(new WindowPlacement(this))
{}

void AppContext::setTextScale(double scale)
{
    // A scale equal up to fuzzy comparison changes nothing and emits no signal.
    if (qFuzzyCompare(m_textScale, scale))
        return;
    m_textScale = scale;
    emit textScaleChanged();
}

void AppContext::shellShown()
{
    emit shellReady();
}

QString AppContext::screenUrl(const QString &screen)
{
    if (screen.isEmpty())
        return {};
    // Every screen of the module sits at its root.
    const QString path = QStringLiteral(":/Tarnu/App/%1.qml").arg(screen);
    // For example "Home" checks ":/Tarnu/App/Home.qml" and gives "qrc:/Tarnu/App/Home.qml". A
    // missing file gives an empty string.
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

AppContext *AppContext::instance()
{
    return processInstance();
}

void AppContext::setInstance(AppContext *context)
{
    processInstance() = context;
}

AppContext *AppContext::create(QQmlEngine *, QJSEngine *)
{
    AppContext *context = instance();
    Q_ASSERT_X(context, "AppContext::create", "the composition sets the context before QML loads");
    if (context)
        QJSEngine::setObjectOwnership(context, QJSEngine::CppOwnership);
    return context;
}

} // namespace tarnu
