/*
 * Converts between plain text and the escaped forms that string and Exec values take in a desktop
 * entry file. execValue applies two layers in order: quoteExecArgument wraps each argument in
 * double quotes, and then escapeString escapes the joined line. splitExecValue removes the layers
 * in reverse: unescapeString runs first, and then the line is split on unquoted whitespace. For
 * example, the argument a\b becomes "a\\b" after quoting and "a\\\\b" (with its quotes) after
 * escaping, and splitting that value gives back a\b.
 */
#include "infrastructure/platform/desktop_entry.h"

namespace tarnu::DesktopEntry {

QString escapeString(const QString &value)
{
    QString escaped;
    // Eight extra characters leave room for a few escapes without regrowing; QString grows past
    // this when it needs to.
    escaped.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\') {
            escaped += QLatin1String("\\\\");
        } else if (c == u'\n') {
            escaped += QLatin1String("\\n");
        } else if (c == u'\t') {
            escaped += QLatin1String("\\t");
        } else if (c == u'\r') {
            escaped += QLatin1String("\\r");
        } else if (c == u' ' && i == 0) {
            escaped += QLatin1String("\\s");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString quoteExecArgument(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 8);
    // Every argument is quoted, even an empty one. This lets splitExecValue read "" back as an
    // empty argument, not as nothing.
    quoted += u'"';
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
            quoted += c;
        } else if (c == u'%') {
            // Doubling keeps the text from being read as a field code: 50% becomes 50%%, and
            // splitExecValue turns each "%%" back into one '%'.
            quoted += QLatin1String("%%");
        } else {
            quoted += c;
        }
    }
    quoted += u'"';
    return quoted;
}

QString execValue(const QString &program, const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size() + 1);
    quoted << quoteExecArgument(program);
    for (const auto &argument : arguments) {
        quoted << quoteExecArgument(argument);
    }
    // Escaping the joined line after quoting doubles the backslashes that quoting added, which is
    // the form splitExecValue expects to find.
    return escapeString(quoted.join(u' '));
}

QString unescapeString(const QString &value)
{
    QString plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone trailing backslash is kept as it is, not dropped.
        if (c != u'\\' || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        const QChar next = value.at(++i);
        if (next == u's') {
            plain += u' ';
        } else if (next == u'n') {
            plain += u'\n';
        } else if (next == u't') {
            plain += u'\t';
        } else if (next == u'r') {
            plain += u'\r';
        } else if (next == u'\\') {
            plain += u'\\';
        } else {
            // An unknown escape keeps both its backslash and the next character, so those
            // sequences pass through to splitExecValue unchanged.
            plain += c;
            plain += next;
        }
    }
    return plain;
}

std::optional<QStringList> splitExecValue(const QString &value)
{
    const QString line = unescapeString(value);
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\') {
                if (i + 1 == line.size()) {
                    return std::nullopt;
                }
                const QChar next = line.at(++i);
                // Inside quotes, only the four characters that quoteExecArgument escapes may
                // follow a backslash; anything else rejects the whole value.
                if (next != u'"' && next != u'`' && next != u'$' && next != u'\\') {
                    return std::nullopt;
                }
                current += next;
            } else if (c == u'%' && i + 1 < line.size() && line.at(i + 1) == u'%') {
                current += u'%';
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        // Runs of unquoted blanks end the current argument at most once, so they never produce
        // empty arguments.
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument) {
                arguments << current;
                current.clear();
                inArgument = false;
            }
        } else if (c == u'"') {
            // A quote opens an argument even when nothing follows it, and text right next to
            // quotes joins the same argument: ab"c d" gives one argument, abc d.
            quoted = true;
            inArgument = true;
        } else if (c == u'%' && i + 1 < line.size() && line.at(i + 1) == u'%') {
            current += u'%';
            inArgument = true;
            ++i;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // A quote that is never closed rejects the whole value, not only its last argument.
    if (quoted) {
        return std::nullopt;
    }
    if (inArgument) {
        arguments << current;
    }
    return arguments;
}

} // namespace tarnu::DesktopEntry
