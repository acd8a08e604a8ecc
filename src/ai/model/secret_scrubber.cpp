#include "ai/model/secret_scrubber.h"

#include <utility>

namespace tarnu {

namespace {

bool isZeroWidth(QChar c)
{
    switch (c.unicode()) {
    case 0x200B: // zero width space
    case 0x200C: // zero width non-joiner
    case 0x200D: // zero width joiner
    case 0x2060: // word joiner
    case 0xFEFF: // zero width no-break space
        return true;
    default:
        return false;
    }
}

} // namespace

SecretScrubber::SecretScrubber(const QString &secret)
{
    const QString trimmed = secret.trimmed();
    m_folded.reserve(trimmed.size());
    for (const QChar c : trimmed)
        m_folded.append(c.toCaseFolded());
}

SecretScrubber::Match SecretScrubber::advance(QStringView text, qsizetype &at, qsizetype &keyUnits) const
{
    while (keyUnits < m_folded.size()) {
        if (keyUnits > 0) {
            while (at < text.size() && isZeroWidth(text[at]))
                ++at;
        }
        if (at >= text.size())
            return Match::Partial;
        if (text[at].toCaseFolded() != m_folded[keyUnits])
            return Match::None;
        ++at;
        ++keyUnits;
    }
    return Match::Full;
}

QString SecretScrubber::Stream::feed(QStringView piece)
{
    if (m_scrubber.isEmpty())
        return piece.toString();
    m_held.append(piece);
    const QStringView text(m_held);
    const QChar first = m_scrubber.m_folded.front();
    QString out;
    qsizetype copied = 0; // text before this is in `out`
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype at = start;
        qsizetype keyUnits = 0;
        if (start == 0 && m_matchedKey > 0) {
            // Resume the match held from the last piece instead of reading it again.
            at = m_matchedText;
            keyUnits = m_matchedKey;
        } else if (text[start].toCaseFolded() != first) {
            ++start;
            continue;
        }
        const Match match = m_scrubber.advance(text, at, keyUnits);
        if (match == Match::Partial) {
            out.append(text.sliced(copied, start - copied));
            m_held.remove(0, start);
            m_matchedKey = keyUnits;
            m_matchedText = at - start;
            return out;
        }
        m_matchedKey = 0;
        if (match == Match::Full) {
            out.append(text.sliced(copied, start - copied));
            out.append(mask);
            copied = start = at;
        } else {
            ++start;
        }
    }
    out.append(text.sliced(copied));
    m_held.clear();
    return out;
}

QString SecretScrubber::Stream::finish()
{
    // A match still open at the end never completed: none begins inside it either,
    // as that one would have fewer of the secret's characters in less text.
    m_matchedKey = m_matchedText = 0;
    return std::exchange(m_held, QString());
}

QString SecretScrubber::scrub(QStringView text) const
{
    Stream stream(*this);
    QString out = stream.feed(text);
    out.append(stream.finish());
    return out;
}

OrderedJsonObject SecretScrubber::scrubJson(const OrderedJsonObject &object, bool *changed) const
{
    OrderedJsonObject result;
    for (const auto &[key, value] : object.members()) {
        const QString name = scrub(key);
        if (changed && name != key)
            *changed = true;
        result.insert(name, scrubJson(value, changed));
    }
    return result;
}

OrderedJsonValue SecretScrubber::scrubJson(const OrderedJsonValue &value, bool *changed) const
{
    switch (value.type()) {
    case OrderedJsonValue::Type::String: {
        const QString text = value.toString();
        const QString scrubbed = scrub(text);
        if (scrubbed == text)
            return value;
        if (changed)
            *changed = true;
        return OrderedJsonValue(scrubbed);
    }
    case OrderedJsonValue::Type::Array: {
        OrderedJsonArray items = value.toArray();
        for (auto &item : items)
            item = scrubJson(item, changed);
        return OrderedJsonValue(items);
    }
    case OrderedJsonValue::Type::Object:
        return OrderedJsonValue(scrubJson(value.toObject(), changed));
    default:
        return value;
    }
}

} // namespace tarnu
