#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Writing values of freedesktop Desktop Entry files.
namespace tarnu::DesktopEntry {

// A value of type string: backslash, newline, tab and carriage return escaped, and a
// leading space kept as "\s".
QString escapeString(const QString &value);

// One argument of an Exec key, quoted: inside double quotes, '"', '`', '$' and '\' take a
// backslash, and '%' is doubled so that it is not read as a field code.
QString quoteExecArgument(const QString &argument);

// The value of an Exec key that runs program with arguments, ready to be written after
// "Exec=" (argument quoting first, then string escaping, as the format reads them back).
QString execValue(const QString &program, const QStringList &arguments = {});

// The reverse of escapeString.
QString unescapeString(const QString &value);

// The program and arguments of an Exec value as read from the file; none when a quote is
// left open or an escape is unknown.
std::optional<QStringList> splitExecValue(const QString &value);

} // namespace tarnu::DesktopEntry
