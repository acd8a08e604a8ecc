#include "app/app_context.h"

#include "app/router/app_router.h"
#include "app/shell/app_shell_controller.h"
#include "app/startup/cross_client_app_state.h"

namespace tarnu {

AppContext::AppContext(CrossClientAppState *state, AppRouter *router, AppShellController *shell, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_router(router)
    , m_shell(shell)
{}

void AppContext::setTextScale(double scale)
{
    if (qFuzzyCompare(m_textScale, scale))
        return;
    m_textScale = scale;
    emit textScaleChanged();
}

void AppContext::shellShown()
{
    emit shellReady();
}

} // namespace tarnu
