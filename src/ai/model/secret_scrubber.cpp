#include "ai/model/secret_scrubber.h"

#include <QVarLengthArray>

#include <optional>
#include <utility>

namespace tarnu {

namespace {

// Unicode's Default_Ignorable_Code_Point: characters that show nothing, so a model can
// put any of them between the key's characters and the text still reads as the key.
bool isDefaultIgnorable(char32_t c)
{
    if (c < 0x00AD)
        return false;
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// What a reference that shows nothing is read as: invisible, like the characters above.
constexpr char32_t zeroWidthSpace = 0x200B;

// One character (or escape) of a text in the form the secret is compared in.
struct Token
{
    qsizetype end = 0;       // where the next one starts
    bool incomplete = false; // the text ends inside it
    // An emphasis, strike-through or code mark: the rendered answer drops it.
    bool markup = false;
    // Its folded form; empty for an invisible character. Inline: most are one unit, and
    // long texts are read a character at a time.
    QVarLengthArray<QChar, 8> units;
};

void appendFolded(char32_t c, QVarLengthArray<QChar, 8> &out)
{
    if (c < 0x80) {
        out.append(QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return;
    }
    if (isDefaultIgnorable(c))
        return;
    const auto appendCaseFolded = [&out](char32_t code) {
        if (isDefaultIgnorable(code))
            return;
        const char32_t folded = QChar::toCaseFolded(code);
        if (QChar::requiresSurrogates(folded)) {
            out.append(QChar(QChar::highSurrogate(folded)));
            out.append(QChar(QChar::lowSurrogate(folded)));
        } else
            out.append(QChar(char16_t(folded)));
    };
    // Most characters have no compatibility form: they skip the normalizer.
    if (QChar::decompositionTag(c) == QChar::NoDecomposition) {
        appendCaseFolded(c);
        return;
    }
    const QString normalized = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC);
    for (const char32_t code : normalized.toUcs4())
        appendCaseFolded(code);
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A percent-escaped character (its UTF-8 bytes, each "%XX") at `at`: its code point and
// end, none when there is none, or `incomplete` when the text ends before it tells.
std::optional<std::pair<char32_t, qsizetype>> percentEscape(QStringView text, qsizetype at, bool final,
                                                            bool *incomplete)
{
    const auto byteAt = [&](qsizetype pos, int *value) -> int { // 1 ok, 0 no, -1 cut
        for (qsizetype i = 0; i < 3; ++i) {
            if (pos + i >= text.size())
                return final ? 0 : -1;
            if (i == 0 ? text[pos] != QLatin1Char('%') : hexValue(text[pos + i]) < 0)
                return 0;
        }
        *value = hexValue(text[pos + 1]) * 16 + hexValue(text[pos + 2]);
        return 1;
    };
    int lead = 0;
    int got = byteAt(at, &lead);
    if (got <= 0) {
        *incomplete = got < 0;
        return std::nullopt;
    }
    int length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return std::pair{char32_t(lead), at + 3};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return std::nullopt;
    }
    for (int n = 1; n < length; ++n) {
        int next = 0;
        got = byteAt(at + 3 * n, &next);
        if (got <= 0 || (got > 0 && (next & 0xC0) != 0x80)) {
            *incomplete = got < 0;
            return std::nullopt;
        }
        code = (code << 6) | char32_t(next & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return std::pair{code, at + 3 * length};
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

// Named character references that render as a character the secret can hold (letters,
// digits and ASCII punctuation, after folding) or as nothing at all; other names spell
// nothing of it.
std::optional<char32_t> namedEntity(QStringView name)
{
    static const std::pair<const char *, char32_t> names[]{
        {"amp", '&'},    {"lt", '<'},      {"gt", '>'},       {"quot", '"'},     {"apos", '\''},    {"ordf", 0xAA},
        {"ordm", 0xBA},  {"sup1", 0xB9},   {"sup2", 0xB2},    {"sup3", 0xB3},    {"lowbar", '_'},   {"UnderBar", '_'},
        {"period", '.'}, {"colon", ':'},   {"num", '#'},      {"excl", '!'},     {"plus", '+'},     {"equals", '='},
        {"sol", '/'},    {"bsol", '\\'},   {"commat", '@'},   {"dollar", '$'},   {"percnt", '%'},   {"lpar", '('},
        {"rpar", ')'},   {"ast", '*'},     {"comma", ','},    {"semi", ';'},     {"quest", '?'},    {"lsqb", '['},
        {"rsqb", ']'},   {"lcub", '{'},    {"rcub", '}'},     {"verbar", '|'},   {"vert", '|'},     {"Hat", '^'},
        {"grave", '`'},  {"tilde", 0x2DC}, {"NewLine", '\n'}, {"trade", 0x2122}, {"hellip", 0x2026}};
    // Those that show nothing: format characters (a soft hyphen, joiners, direction
    // marks, invisible operators, zero-width spaces), and the spaces the rich text drops
    // (see shownAs). Each reads as a zero-width space.
    static const char *const invisible[]{"shy",
                                         "zwnj",
                                         "zwj",
                                         "lrm",
                                         "rlm",
                                         "ZeroWidthSpace",
                                         "NegativeVeryThinSpace",
                                         "NegativeThinSpace",
                                         "NegativeMediumSpace",
                                         "NegativeThickSpace",
                                         "NoBreak",
                                         "ApplyFunction",
                                         "af",
                                         "InvisibleTimes",
                                         "it",
                                         "InvisibleComma",
                                         "ic",
                                         "ensp",
                                         "emsp",
                                         "thinsp"};
    for (const auto &[entity, code] : names) {
        if (name == QLatin1String(entity))
            return code;
    }
    for (const char *entity : invisible) {
        if (name == QLatin1String(entity))
            return zeroWidthSpace;
    }
    return std::nullopt;
}

// What the answer's rich text shows for a numeric character reference to `code`. Its
// importer drops a reference to white space (a no-break space, a next line or a
// paragraph separator aside): it shows nothing, as a zero-width space does, and the
// words on either side run together.
char32_t shownAs(char32_t code)
{
    const bool dropped = (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x1680 ||
                         (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x202F || code == 0x205F ||
                         code == 0x3000;
    return dropped ? zeroWidthSpace : code;
}

// An HTML character reference ("&#115;", "&#x73;", "&amp;") at `at`, which a markdown
// renderer shows as its character (see shownAs): that code point and the reference's
// end, none when there is none, or `incomplete` when the text ends before it tells.
std::optional<std::pair<char32_t, qsizetype>> characterReference(QStringView text, qsizetype at, bool final,
                                                                 bool *incomplete)
{
    // Longer than any reference a renderer decodes ("&#x10FFFF;", the longest names).
    constexpr qsizetype maxLength = 34;
    qsizetype pos = at + 1;
    const bool numeric = pos < text.size() && text[pos] == QLatin1Char('#');
    bool hex = false;
    if (numeric) {
        ++pos;
        hex = pos < text.size() && (text[pos] == QLatin1Char('x') || text[pos] == QLatin1Char('X'));
        if (hex)
            ++pos;
    }
    const qsizetype nameStart = pos;
    while (pos < text.size() && pos - at < maxLength) {
        const QChar c = text[pos];
        const bool fits = numeric ? (hex ? hexValue(c) >= 0 : (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
                                  : (c.unicode() < 0x80 && c.isLetterOrNumber());
        if (!fits)
            break;
        ++pos;
    }
    if (pos >= text.size()) {
        *incomplete = !final && pos - at < maxLength;
        return std::nullopt;
    }
    if (text[pos] != QLatin1Char(';') || pos == nameStart)
        return std::nullopt;
    const QStringView name = text.sliced(nameStart, pos - nameStart);
    if (!numeric) {
        if (const auto code = namedEntity(name))
            return std::pair{*code, pos + 1};
        return std::nullopt;
    }
    bool ok = false;
    const uint code = name.size() <= 8 ? name.toUInt(&ok, hex ? 16 : 10) : 0;
    if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return std::pair{shownAs(char32_t(code)), pos + 1};
}

// The token of an escape `decode` reads at `at` (a character reference, a percent
// escape): the character it stands for, or one cut short by the text's end; none where
// the text holds no such escape there.
using EscapeDecoder = std::optional<std::pair<char32_t, qsizetype>> (*)(QStringView, qsizetype, bool, bool *);
std::optional<Token> decodedToken(QStringView text, qsizetype at, bool final, EscapeDecoder decode)
{
    Token token;
    bool incomplete = false;
    if (const auto escape = decode(text, at, final, &incomplete)) {
        token.end = escape->second;
        appendFolded(escape->first, token.units);
        return token;
    }
    if (!incomplete)
        return std::nullopt;
    token.incomplete = true;
    token.end = text.size();
    return token;
}

Token readToken(QStringView text, qsizetype at, bool final)
{
    Token token;
    const QChar c = text[at];
    // The answer is shown as rendered markdown, which decodes character references and
    // backslash escapes and drops emphasis marks: they cannot hide the secret either.
    if (c == QLatin1Char('&')) {
        if (auto decoded = decodedToken(text, at, final, characterReference))
            return *decoded;
    }
    if (c == QLatin1Char('\\')) {
        if (at + 1 >= text.size() && !final) {
            token.incomplete = true;
            token.end = text.size();
            return token;
        }
        if (at + 1 < text.size() && isAsciiPunctuation(text[at + 1])) {
            token.end = at + 2;
            appendFolded(text[at + 1].unicode(), token.units);
            return token;
        }
    }
    token.markup = c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~') || c == QLatin1Char('`');
    if (c == QLatin1Char('%')) {
        if (auto decoded = decodedToken(text, at, final, percentEscape))
            return *decoded;
    }
    if (c.isHighSurrogate()) {
        if (at + 1 >= text.size() && !final) {
            token.incomplete = true;
            token.end = text.size();
            return token;
        }
        if (at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            token.end = at + 2;
            appendFolded(QChar::surrogateToUcs4(c, text[at + 1]), token.units);
            return token;
        }
    }
    token.end = at + 1;
    if (c.isSurrogate())
        token.units.append(c); // a lone half stays what it is
    else
        appendFolded(c.unicode(), token.units);
    return token;
}

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        count += c.isLowSurrogate() ? 0 : 1;
    return count;
}

} // namespace

SecretScrubber::SecretScrubber(const QString &secret)
{
    const QString trimmed = secret.trimmed();
    if (characterCount(trimmed) < shortestSecret)
        return;
    for (qsizetype at = 0; at < trimmed.size();) {
        const Token token = readToken(trimmed, at, true);
        for (const QChar unit : token.units)
            m_folded.append(unit);
        at = token.end;
    }
    // What is compared must be as long: a "key" of escapes that folds to a few letters
    // would mask those letters everywhere.
    if (characterCount(m_folded) < shortestSecret)
        m_folded.clear();
}

SecretScrubber::Match SecretScrubber::advance(QStringView text, qsizetype &at, qsizetype &keyUnits, bool final) const
{
    while (keyUnits < m_folded.size()) {
        if (at >= text.size())
            return final ? Match::None : Match::Partial;
        const Token token = readToken(text, at, final);
        if (token.incomplete)
            return Match::Partial;
        // A mark the renderer drops, inside the secret: "**Secret**Key" shows as one word.
        if (token.markup && keyUnits > 0 && token.units.front() != m_folded[keyUnits]) {
            at = token.end;
            continue;
        }
        for (const QChar unit : token.units) {
            if (keyUnits == m_folded.size())
                break; // the secret ends inside this character: all of it goes
            if (unit != m_folded[keyUnits])
                return Match::None;
            ++keyUnits;
        }
        at = token.end;
    }
    return Match::Full;
}

QString SecretScrubber::Stream::feed(QStringView piece)
{
    if (m_scrubber.isEmpty())
        return piece.toString();
    m_held.append(piece);
    return process(false);
}

QString SecretScrubber::Stream::process(bool final)
{
    const QStringView text(m_held);
    const QChar first = m_scrubber.m_folded.front();
    QString out;
    qsizetype copied = 0; // text before this is in `out`
    qsizetype start = 0;  // always a character's start
    while (start < text.size()) {
        qsizetype at = start;
        qsizetype keyUnits = 0;
        qsizetype next = -1; // where the next character starts, once read
        if (start == 0 && m_matchedKey > 0) {
            // Resume the match held from the last piece instead of reading it again.
            at = m_matchedText;
            keyUnits = m_matchedKey;
        } else {
            const Token token = readToken(text, start, final);
            if (token.incomplete) {
                // Cut inside its first character: wait for the rest.
                out.append(text.sliced(copied, start - copied));
                m_held.remove(0, start);
                m_matchedKey = m_matchedText = 0;
                return out;
            }
            if (token.units.isEmpty() || token.units.front() != first) {
                start = token.end;
                continue;
            }
            next = token.end;
        }
        const Match match = m_scrubber.advance(text, at, keyUnits, final);
        if (match == Match::Partial) {
            out.append(text.sliced(copied, start - copied));
            m_held.remove(0, start);
            m_matchedKey = keyUnits;
            m_matchedText = at - start;
            return out;
        }
        m_matchedKey = m_matchedText = 0;
        if (match == Match::Full) {
            out.append(text.sliced(copied, start - copied));
            out.append(mask);
            copied = start = at;
        } else {
            start = next >= 0 ? next : readToken(text, start, final).end;
        }
    }
    out.append(text.sliced(copied));
    m_held.clear();
    return out;
}

QString SecretScrubber::Stream::finish()
{
    if (m_scrubber.isEmpty() || m_held.isEmpty())
        return std::exchange(m_held, QString());
    // What was held is read once more as the end of the text: an escape or a match cut
    // short there is over.
    return process(true);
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
