#pragma once

#include <QString>

#include <exception>

namespace tarnu {

// The process-wide start-up log: the error hooks and every failed start-up attempt
// append to it; the start-up error page shows it; a retry clears it.
class StartupLog
{
public:
    static QString text();
    static bool isEmpty();
    static void append(const QString &line);
    static void clear();
};

// The hook for errors nobody else caught (a failed fire-and-forget task, an exception
// escaping an event handler): logs "Unhandled error: <error>\n<trace>" and appends the
// error's text to the start-up log. The process goes on.
void reportUnhandledError(const QString &error, const QString &trace = {});

// The hook for errors the UI toolkit caught (QML warnings and errors): printed as the
// toolkit reports them, and appended to the start-up log.
void reportToolkitError(const QString &error);

// The text of a caught failure: what() of a std::exception, "unknown error" for
// anything else. For logs and the error hooks, not for the user's eyes.
QString errorText(const std::exception &error);
QString errorText(const std::exception_ptr &failure);

} // namespace tarnu
