#include "infrastructure/permissions/desktop_startup_service.h"

#include "infrastructure/platform/app_identity.h"
#include "infrastructure/platform/xdg_autostart.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tarnu {

DesktopStartupService::DesktopStartupService(std::unique_ptr<IStartupRegistration> registration,
                                             PathProvider executablePath)
    : m_registration(registration ? std::move(registration) : std::make_unique<XdgAutostart>())
    , m_executablePath(executablePath ? std::move(executablePath) : PathProvider(&runningExecutablePath))
{}

DesktopStartupService &DesktopStartupService::instance()
{
    // Never destroyed: it must stay usable until the very end of the process.
    static auto *service = new DesktopStartupService();
    return *service;
}

QString DesktopStartupService::runningExecutablePath()
{
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString resolved = executable.canonicalFilePath();
    return resolved.isEmpty() ? executable.absoluteFilePath() : resolved;
}

void DesktopStartupService::configure()
{
    if (m_configured) {
        return;
    }
    // Installed packages of other desktops register differently; an XDG autostart entry
    // naming the executable serves every Linux desktop, so there is only the one way here.
    m_registration->setup(StartupRegistrationSetup{
        .appName = AppIdentity::applicationName(),
        .applicationId = AppIdentity::applicationId(),
        .appPath = m_executablePath(),
        .arguments = {},
    });
    m_configured = true;
}

bool DesktopStartupService::isEnabled()
{
    configure();
    return m_registration->isEnabled();
}

void DesktopStartupService::setEnabled(bool enabled)
{
    configure();
    if (enabled) {
        m_registration->enable();
    } else {
        m_registration->disable();
    }
}

} // namespace tarnu
