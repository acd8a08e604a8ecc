#pragma once

#include "infrastructure/platform/i_startup_registration.h"

#include <optional>

namespace tarnu {

// Launch at log-on through an XDG autostart entry: <config home>/autostart/<id>.desktop,
// where the config home is $XDG_CONFIG_HOME when that is an absolute path, else
// ~/.config. The entry is written atomically, so a crash never leaves half a file for the
// desktop to read.
class XdgAutostart : public IStartupRegistration
{
public:
    // A fixed config home (tests); none reads the environment at every call.
    explicit XdgAutostart(std::optional<QString> configHome = std::nullopt);

    void setup(const StartupRegistrationSetup &setup) override;
    // True when the entry exists, starts this executable and is not switched off.
    bool isEnabled() override;
    void enable() override;
    void disable() override;

    QString entryPath() const;
    // The file written by enable().
    QString entryContents() const;

    static QString configHome();

private:
    void requireSetup() const;

    std::optional<QString> m_configHome;
    std::optional<StartupRegistrationSetup> m_setup;
};

} // namespace tarnu
