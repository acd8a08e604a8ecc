#pragma once

#include "core/utils/ordered_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// One message of a model conversation: a role ("system", "user", "model") and its
// parts. A part is an object; it is a text part when it has a "text" member. Parts
// and metadata are kept as they were read, so a stored message round-trips.
class LlmMessage
{
public:
    LlmMessage() = default;
    LlmMessage(QString role, QList<OrderedJsonObject> parts, std::optional<OrderedJsonObject> metadata = {});

    // A message with one text part.
    static LlmMessage ofText(const QString &role, const QString &text);
    static LlmMessage system(const QString &text) { return ofText(QStringLiteral("system"), text); }
    static LlmMessage user(const QString &text) { return ofText(QStringLiteral("user"), text); }
    static LlmMessage model(const QString &text) { return ofText(QStringLiteral("model"), text); }

    const QString &role() const { return m_role; }
    const QList<OrderedJsonObject> &parts() const { return m_parts; }
    const std::optional<OrderedJsonObject> &metadata() const { return m_metadata; }

    // The texts of the text parts joined without separator.
    QString text() const;

    // {"role":…,"content":[…]} with "metadata" only when present; compact.
    QByteArray toJson() const;
    OrderedJsonObject toJsonObject() const;
    // An object with a "role" text and a "content" array of objects; throws
    // OrderedJsonError otherwise.
    static LlmMessage fromJson(const OrderedJsonObject &object);

    bool operator==(const LlmMessage &other) const = default;

private:
    QString m_role;
    QList<OrderedJsonObject> m_parts;
    std::optional<OrderedJsonObject> m_metadata;
};

} // namespace tarnu
