#pragma once

#include <QString>

#include <optional>

namespace tarnu {

// A reply read as a whole number: trimmed, ASCII digits with an optional sign.
std::optional<qint64> parseNumberReply(const QString &reply);

} // namespace tarnu
