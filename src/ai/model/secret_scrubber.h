#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QStringView>

#include <utility>

namespace tarnu {

// Replaces a secret (an API key) with "***" wherever a text holds it, however a model
// echoing it may have disguised it: in any mix of upper and lower case, split by any
// invisible (default-ignorable) characters, in compatibility forms such as fullwidth
// letters, or percent-escaped. The text is compared in that folded form, one character
// or escape at a time, and exactly the characters that spell the secret are replaced;
// the rest of the text stays as it was. Error texts, answers and log lines all pass
// through this one scrubber.
//
// A key shorter than `shortestSecret` characters is no secret: no provider issues one
// that short, and it is what people type where a local server takes any key ("1",
// "none", "ollama"). Masking it would change ordinary text ("12.5", "nonetheless"),
// so such a scrubber leaves every text as it is.
class SecretScrubber
{
public:
    static inline const QString mask = QStringLiteral("***");
    static constexpr qsizetype shortestSecret = 8;

    SecretScrubber() = default;
    // The secret as it is used: surrounding white space is not part of it.
    explicit SecretScrubber(const QString &secret);

    // Nothing to mask: no key, or one too short to be a secret.
    bool isEmpty() const { return m_folded.isEmpty(); }
    QString scrub(QStringView text) const;
    // Every text (member names too) of a JSON value; `changed` tells whether any was.
    OrderedJsonValue scrubJson(const OrderedJsonValue &value, bool *changed = nullptr) const;
    OrderedJsonObject scrubJson(const OrderedJsonObject &object, bool *changed = nullptr) const;

    // Scrubs a text that arrives in pieces (below).
    class Stream;

private:
    enum class Match { None, Partial, Full };
    // Goes on matching the secret in `text` from `at` (a character's start), `keyUnits`
    // of its folded form already matched; on Full, `at` is the end of the match. Partial:
    // the text ends (or ends inside an escape or a surrogate pair) before it tells,
    // which only a text with more to come (`final` false) can do.
    Match advance(QStringView text, qsizetype &at, qsizetype &keyUnits, bool final) const;

    QString m_folded;
};

// Scrubs a text that arrives in pieces: what could still turn out to be the start of
// the secret is held back until the next piece tells. The pieces handed out, joined,
// are what scrub() makes of the whole text, wherever it was cut.
class SecretScrubber::Stream
{
public:
    explicit Stream(SecretScrubber scrubber)
        : m_scrubber(std::move(scrubber))
    {}
    // What can be handed out now.
    QString feed(QStringView piece);
    // What was held back at the end, scrubbed.
    QString finish();

private:
    QString process(bool final);

    SecretScrubber m_scrubber;
    QString m_held;
    // How far the match that starts the held text got: key units and text units.
    qsizetype m_matchedKey = 0;
    qsizetype m_matchedText = 0;
};

} // namespace tarnu
