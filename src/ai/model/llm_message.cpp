/*
 * Builds, flattens and converts conversation messages to and from OrderedJsonObject. ofText wraps
 * text in one {"text":…} part, and text() joins the string texts of all parts. toJsonObject writes
 * role, content and optional metadata, and fromJson checks that shape and rebuilds the message,
 * throwing on bad input.
 */
#include "ai/model/llm_message.h"

namespace tarnu {

LlmMessage::LlmMessage(QString role, QList<OrderedJsonObject> parts, std::optional<OrderedJsonObject> metadata)
    : m_role(std::move(role))
    , m_parts(std::move(parts))
    , m_metadata(std::move(metadata))
{}

LlmMessage LlmMessage::ofText(const QString &role, const QString &text)
{
    return LlmMessage(role, {OrderedJsonObject{{QStringLiteral("text"), text}}});
}

QString LlmMessage::text() const
{
    QString joined;
    for (const auto &part : m_parts) {
        // A part whose "text" is absent or not a string is skipped. For example, {"text":"a"},
        // {"image":…}, {"text":"b"} give "ab".
        if (const auto *text = part.find(QStringLiteral("text")); text && text->isString())
            joined += text->toString();
    }
    return joined;
}

OrderedJsonObject LlmMessage::toJsonObject() const
{
    OrderedJsonArray content;
    content.reserve(m_parts.size());
    for (const auto &part : m_parts)
        content.append(part);
    OrderedJsonObject object{{QStringLiteral("role"), m_role}, {QStringLiteral("content"), content}};
    // The metadata member is written only when set, so a message read without one writes none
    // back.
    if (m_metadata)
        object.insert(QStringLiteral("metadata"), *m_metadata);
    return object;
}

QByteArray LlmMessage::toJson() const
{
    return toJsonObject().toJson();
}

LlmMessage LlmMessage::fromJson(const OrderedJsonObject &object)
{
    const auto *role = object.find(QStringLiteral("role"));
    if (!role || !role->isString())
        throw OrderedJsonError("message has no role text");
    const auto *content = object.find(QStringLiteral("content"));
    if (!content || !content->isArray())
        throw OrderedJsonError("message has no content array");
    QList<OrderedJsonObject> parts;
    for (const auto &part : content->toArray()) {
        // A single part that is not an object rejects the whole message.
        if (!part.isObject())
            throw OrderedJsonError("message part is not an object");
        parts.append(part.toObject());
    }
    std::optional<OrderedJsonObject> metadata;
    // A metadata member that is not an object is dropped without an error.
    if (const auto *meta = object.find(QStringLiteral("metadata")); meta && meta->isObject())
        metadata = meta->toObject();
    return LlmMessage(role->toString(), std::move(parts), std::move(metadata));
}

} // namespace tarnu
