#pragma once

#include "infrastructure/platform/i_startup_registration.h"

#include <functional>
#include <memory>

namespace tarnu {

// Registers and removes the application's start at log-on and reads whether it is
// registered. Errors of the registration facility reach the caller as
// StartupRegistrationError (the settings screen reports them).
class DesktopStartupService
{
public:
    using PathProvider = std::function<QString()>;

    // The desktop's own facility and the running executable when none are given.
    explicit DesktopStartupService(std::unique_ptr<IStartupRegistration> registration = {},
                                   PathProvider executablePath = {});

    // The process-wide service; lives until exit.
    static DesktopStartupService &instance();

    bool isEnabled();
    void setEnabled(bool enabled);

    bool isConfigured() const { return m_configured; }

    // The resolved path of the running executable.
    static QString runningExecutablePath();

private:
    void configure();

    std::unique_ptr<IStartupRegistration> m_registration;
    PathProvider m_executablePath;
    bool m_configured = false;
};

} // namespace tarnu
