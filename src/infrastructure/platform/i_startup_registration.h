#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tarnu {

// The start at log-on could not be read, written or removed.
class StartupRegistrationError : public std::runtime_error
{
public:
    explicit StartupRegistrationError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

struct StartupRegistrationSetup
{
    QString appName;       // shown by the desktop's start-up settings
    QString applicationId; // names the registration
    QString appPath;       // absolute path of the executable
    QStringList arguments;
};

// The platform's launch-at-log-on facility. Every operation throws StartupRegistrationError.
class IStartupRegistration
{
public:
    virtual ~IStartupRegistration() = default;

    virtual void setup(const StartupRegistrationSetup &setup) = 0;
    virtual bool isEnabled() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
};

} // namespace tarnu
