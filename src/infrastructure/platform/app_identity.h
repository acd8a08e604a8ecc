#pragma once

#include <QString>

namespace tarnu::AppIdentity {

// The name the notification server shows as the sender.
inline QString displayName()
{
    return QStringLiteral("Saldrik");
}

// The name the start at log-on is registered under.
inline QString applicationName()
{
    return QStringLiteral("Tarnu");
}

// Fixed identifier of the application: the desktop-entry name notification servers use
// to find our icon and settings, and the file name of the autostart entry.
inline QString applicationId()
{
    return QStringLiteral("tarnu");
}

// Identifier handed to the notification layer for activating the application from a
// notification; fixed so that a later launch recognises its own notifications.
inline QString activatorId()
{
    return QStringLiteral("tarnu.notification-activator");
}

} // namespace tarnu::AppIdentity
