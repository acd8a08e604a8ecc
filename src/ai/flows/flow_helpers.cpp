/*
 * Reads a reply as a signed whole number, accepting only an optional leading sign and ASCII digits
 * after trimming.
 */
#include "ai/flows/flow_helpers.h"

namespace tarnu {

std::optional<qint64> parseNumberReply(const QString &reply)
{
    const QString text = reply.trimmed();
    qsizetype at = 0;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')))
        at = 1;
    // Up to 18 digits always fits in qint64, so toLongLong cannot overflow; empty or sign-only
    // text fails here.
    if (at >= text.size() || text.size() - at > 18)
        return std::nullopt;
    for (qsizetype i = at; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toLongLong();
}

} // namespace tarnu
