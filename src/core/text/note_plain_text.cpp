#include "core/text/note_plain_text.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tarnu {

namespace {

// JavaScript's white space; most characters leave at the first comparison.
inline bool whitespace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0xA0)
        return false;
    switch (c) {
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The markdown reduction keeps the meaning of the JavaScript regular expressions it
// was first written with, but scans by hand: every pattern is anchored on one
// character and has no backtracking that could change its match, so a single pass
// per pattern finds exactly the matches a global replace would. The expressions were
//   image    !\[[^\]]*\]\([^)]+\)           -> " "
//   link     \[([^\]]+)\]\([^)]+\)          -> the link text
//   heading  ^\s*#{1,6}\s+                -> ""   (^ at every line start)
//   bullet   ^\s*[-*+]\s+(\[[ xX]\]\s+)?    -> ""   (with a task box)
//   numbered ^\s*\d+\.\s+(\[[ xX]\]\s+)?    -> ""
//   quote    ^\s*>\s?                     -> ""
// with JavaScript's \s (see isWhitespace), ASCII \d, and a line starting at the
// beginning of the text or after \n, \r, U+2028 or U+2029.

bool isLineTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiPunctuation(char16_t c)
{
    return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`') || (c >= u'{' && c <= u'~');
}

// Whether the character at i has a backslash escape before it (an odd run of them).
bool isEscaped(const char16_t *s, qsizetype i)
{
    qsizetype backslashes = 0;
    while (i - backslashes > 0 && s[i - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// The first occurrence of a character without a backslash escape before it, at or after
// a position that never decreases within one pass, remembered so that a text full of
// "[" without "]" stays linear.
class NextOccurrence
{
public:
    NextOccurrence(const QString &text, char16_t c)
        : m_text(text)
        , m_char(c)
    {}

    // -1 when there is none. Positions must not decrease from one call to the next.
    qsizetype from(qsizetype position)
    {
        // None at or after an earlier position means none later either; one found at
        // or after this position is still the first one from here.
        if (m_found == -1 || m_found >= position)
            return m_found;
        const auto *s = reinterpret_cast<const char16_t *>(m_text.constData());
        m_found = m_text.indexOf(QChar(m_char), position);
        while (m_found >= 0 && isEscaped(s, m_found))
            m_found = m_text.indexOf(QChar(m_char), m_found + 1);
        return m_found;
    }

private:
    const QString &m_text;
    char16_t m_char;
    qsizetype m_found = -2; // not searched yet
};

// Replaces every image "![text](target)" (withText false: by one space) or link
// "[text](target)" (withText true: by its text, which must not be empty). Brackets with
// a backslash before them are text; a target in angle brackets may hold ")", as the
// writer puts one that has parentheses or spaces.
// Written over the text itself: every replacement is shorter than what it replaces, so
// writing stays below the reading, and what is read behind it (the backslashes before
// a bracket) never reaches past the ")" that ended the last replacement.
void replaceBracketed(QString &text, bool image)
{
    const qsizetype length = text.size();
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    NextOccurrence closeBracket(text, u']');
    NextOccurrence closeParen(text, u')');
    NextOccurrence closeAngle(text, u'>');
    char16_t *out = nullptr; // where the text goes on, once something was replaced
    qsizetype copiedUpTo = 0;
    qsizetype i = 0;
    auto keep = [&](qsizetype from, qsizetype count) {
        if (out != s + from)
            std::memmove(out, s + from, size_t(count) * sizeof(char16_t));
        out += count;
    };
    while (i < length) {
        const bool starts =
            (image ? (s[i] == u'!' && i + 1 < length && s[i + 1] == u'[') : s[i] == u'[') && !isEscaped(s, i);
        if (starts) {
            const qsizetype textStart = image ? i + 2 : i + 1;
            const qsizetype bracket = closeBracket.from(textStart);
            const bool textOk = bracket >= 0 && (image || bracket > textStart);
            if (textOk && bracket + 1 < length && s[bracket + 1] == u'(') {
                qsizetype paren = -1;
                if (bracket + 2 < length && s[bracket + 2] == u'<') {
                    const qsizetype angle = closeAngle.from(bracket + 3);
                    if (angle >= 0 && angle + 1 < length && s[angle + 1] == u')')
                        paren = angle + 1;
                }
                if (paren < 0)
                    paren = closeParen.from(bracket + 2);
                if (paren > bracket + 2) {
                    if (!out) {
                        // The first replacement: the text becomes this pass's own.
                        out = reinterpret_cast<char16_t *>(text.data());
                        s = out;
                        out += copiedUpTo;
                    }
                    keep(copiedUpTo, i - copiedUpTo);
                    if (image)
                        *out++ = u' ';
                    else
                        keep(textStart, bracket - textStart);
                    i = paren + 1;
                    copiedUpTo = i;
                    continue;
                }
            }
        }
        ++i;
    }
    if (!out)
        return;
    keep(copiedUpTo, length - copiedUpTo);
    text.truncate(out - s);
}

enum class LineMark { heading, bullet, numbered, quote };

// A list item's task box "[ ]", "[x]" or "[X]" with the white space after it, when one
// starts at i: the position after it, else i.
qsizetype taskMarkEnd(const char16_t *s, qsizetype length, qsizetype i)
{
    if (i + 3 >= length || s[i] != u'[' || (s[i + 1] != u' ' && s[i + 1] != u'x' && s[i + 1] != u'X') ||
        s[i + 2] != u']' || !whitespace(s[i + 3]))
        return i;
    qsizetype end = i + 3;
    while (end < length && whitespace(s[end]))
        ++end;
    return end;
}

// The end of a line-start mark beginning at i, or -1. *blankEnd is set to the end of
// the white space the mark may start with: every line start inside that white space
// leads to the same place, so it gives the same answer.
qsizetype lineMarkEnd(const char16_t *s, qsizetype length, qsizetype i, LineMark mark, qsizetype *blankEnd)
{
    qsizetype p = i;
    while (p < length && whitespace(s[p]))
        ++p;
    *blankEnd = p;
    auto spacesFrom = [&](qsizetype q) {
        while (q < length && whitespace(s[q]))
            ++q;
        return q;
    };
    switch (mark) {
    case LineMark::heading: {
        qsizetype h = p;
        while (h < length && s[h] == u'#')
            ++h;
        const qsizetype hashes = h - p;
        if (hashes < 1 || hashes > 6 || h >= length || !whitespace(s[h]))
            return -1;
        return spacesFrom(h);
    }
    case LineMark::bullet:
        if (p + 1 >= length || (s[p] != u'-' && s[p] != u'*' && s[p] != u'+') || !whitespace(s[p + 1]))
            return -1;
        return taskMarkEnd(s, length, spacesFrom(p + 1));
    case LineMark::numbered: {
        qsizetype d = p;
        while (d < length && isAsciiDigit(s[d]))
            ++d;
        if (d == p || d + 1 >= length || s[d] != u'.' || !whitespace(s[d + 1]))
            return -1;
        return taskMarkEnd(s, length, spacesFrom(d + 1));
    }
    case LineMark::quote:
        if (p >= length || s[p] != u'>')
            return -1;
        return (p + 1 < length && whitespace(s[p + 1])) ? p + 2 : p + 1;
    }
    return -1;
}

// The position after the next line terminator at or after from, or -1.
qsizetype nextLineStart(const char16_t *s, qsizetype length, qsizetype from, bool onlyLineFeeds)
{
    if (onlyLineFeeds) {
        const qsizetype found = QStringView(s + from, length - from).indexOf(QLatin1Char('\n'));
        return found < 0 ? -1 : from + found + 1;
    }
    for (qsizetype i = from; i < length; ++i) {
        if (isLineTerminator(s[i]))
            return i + 1;
    }
    return -1;
}

// Removes every match of the mark at a line start, in place; answers whether any went.
// onlyLineFeeds: the text ends its lines with \n alone, so line starts can be found
// with a fast search. What is kept moves down in the same buffer: it is only ever
// written below where the reading has got to, so nothing is read after it was moved.
bool removeLineMarks(QString &text, LineMark mark, bool onlyLineFeeds)
{
    const qsizetype length = text.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    char16_t *out = nullptr; // the buffer written, from the first match on
    qsizetype written = 0;
    qsizetype copiedUpTo = 0;
    qsizetype i = 0; // always a line start
    auto keepUpTo = [&](qsizetype to) {
        if (written != copiedUpTo)
            std::memmove(out + written, s + copiedUpTo, size_t(to - copiedUpTo) * sizeof(char16_t));
        written += to - copiedUpTo;
    };
    while (i < length) {
        qsizetype blankEnd = i;
        const qsizetype end = lineMarkEnd(s, length, i, mark, &blankEnd);
        if (end >= 0) {
            if (!out) {
                out = reinterpret_cast<char16_t *>(text.data()); // a shared text is copied here
                s = out;
            }
            keepUpTo(i);
            copiedUpTo = end;
            // The match ends at a line start only when it took the line's terminator.
            if (isLineTerminator(s[end - 1])) {
                i = end;
                continue;
            }
            i = end;
        } else {
            // The line starts inside the same white space fail alike: looking at each
            // of them again made a text of blank lines cost their number squared.
            i = blankEnd;
        }
        if (i >= length)
            break;
        i = nextLineStart(s, length, i, onlyLineFeeds);
        if (i < 0)
            break;
    }
    if (!out)
        return false;
    keepUpTo(length);
    text.truncate(written);
    return true;
}

// A table's delimiter row: cells of hyphens with optional colons at their ends,
// between pipes, as in "| --- | :---: |" or "--- | ---".
bool isTableDelimiterRow(QStringView line)
{
    line = line.trimmed();
    if (line.startsWith(u'|'))
        line = line.mid(1);
    if (line.endsWith(u'|'))
        line.chop(1);
    if (line.trimmed().isEmpty())
        return false;
    for (QStringView cell : line.split(u'|')) {
        cell = cell.trimmed();
        if (cell.startsWith(u':'))
            cell = cell.mid(1);
        if (cell.endsWith(u':'))
            cell.chop(1);
        if (cell.isEmpty() || cell.count(u'-') != cell.size())
            return false;
    }
    return true;
}

// Tables as plain text: a header row with a pipe, followed by a delimiter row, then
// the rows up to the first blank line or line without a pipe. The delimiter row goes,
// the cells' pipes become spaces and an escaped pipe "\|" stays as a pipe. Lines are
// split at line feeds; the line structure is kept.
QString dropTableMarkup(const QString &text)
{
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    QString result;
    result.reserve(text.size());
    auto appendCells = [&](QStringView row) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QChar c = row.at(i);
            if (c == u'\\' && i + 1 < row.size() && row.at(i + 1) == u'|') {
                result += u'|';
                ++i;
            } else {
                result += c == u'|' ? QChar(u' ') : c;
            }
        }
    };
    bool changed = false;
    bool inTable = false;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QStringView line = lines.at(k);
        if (k > 0)
            result += u'\n';
        if (inTable && (line.trimmed().isEmpty() || !line.contains(u'|')))
            inTable = false;
        if (inTable) {
            appendCells(line);
        } else if (line.contains(u'|') && k + 1 < lines.size() && isTableDelimiterRow(lines.at(k + 1))) {
            // The header; the delimiter row under it leaves an empty line.
            appendCells(line);
            result += u'\n';
            ++k;
            inTable = true;
            changed = true;
        } else {
            result += line;
        }
    }
    return changed ? result : text;
}

// The character of a reference "&name;", "&#123;" or "&#x1F;" starting at i, with the
// position after it in *end; 0 for none. Only references to white space and to the
// characters markdown writers spell that way are read, so every other character of
// the plain text still stands in the markdown as it is (search relies on that); any
// other numeric reference answers 0 with *end after it, to be kept as it is written.
char16_t characterReference(const char16_t *s, qsizetype length, qsizetype i, qsizetype *end)
{
    qsizetype k = i + 1;
    if (k < length && s[k] == u'#') {
        ++k;
        const bool hex = k < length && (s[k] == u'x' || s[k] == u'X');
        if (hex)
            ++k;
        const qsizetype digitsStart = k;
        quint32 value = 0;
        while (k < length && k - digitsStart < (hex ? 6 : 7)) {
            const char16_t d = s[k];
            int digit = -1;
            if (isAsciiDigit(d))
                digit = d - u'0';
            else if (hex && d >= u'a' && d <= u'f')
                digit = d - u'a' + 10;
            else if (hex && d >= u'A' && d <= u'F')
                digit = d - u'A' + 10;
            if (digit < 0)
                break;
            value = value * (hex ? 16 : 10) + quint32(digit);
            ++k;
        }
        if (k == digitsStart || k >= length || s[k] != u';')
            return 0;
        *end = k + 1;
        return value <= 0xFFFF && whitespace(char16_t(value)) ? char16_t(value) : 0;
    }
    static const struct
    {
        QStringView name;
        char16_t character;
    } names[] = {{u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", 0x00A0}};
    for (const auto &entry : names) {
        const qsizetype stop = k + entry.name.size();
        if (stop < length && s[stop] == u';' && QStringView(s + k, entry.name.size()) == entry.name) {
            *end = stop + 1;
            return entry.character;
        }
    }
    return 0;
}

// The marks of emphasis, strike-through and code.
bool isEmphasisChar(char16_t c)
{
    return c == u'*' || c == u'_' || c == u'~' || c == u'`';
}

// Punctuation and symbols as markdown's flanking rules see them.
bool isPunctuation(char16_t c)
{
    if (c < 0x80)
        return isAsciiPunctuation(c);
    switch (QChar::category(char32_t(c))) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

// Marks that read as a space, besides white space (see NotePlainText::readsAsSpace).
bool isMarkChar(char16_t c)
{
    switch (c) {
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'#':
    case u'>':
    case u'-':
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(const QString &text, qsizetype i, qsizetype *length)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *length = 1;
    return c.unicode();
}

char32_t codePointBefore(const QString &text, qsizetype i, qsizetype *length)
{
    const QChar c = text.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && text.at(i - 2).isHighSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(text.at(i - 2), c);
    }
    *length = 1;
    return c.unicode();
}

bool isCased(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
        return true;
    default:
        return false;
    }
}

bool isCaseIgnorable(char32_t cp)
{
    switch (QChar::category(cp)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    // Word_Break MidLetter, MidNumLet and Single_Quote.
    switch (cp) {
    case 0x0027:
    case 0x002E:
    case 0x003A:
    case 0x00B7:
    case 0x0387:
    case 0x055F:
    case 0x05F4:
    case 0x2018:
    case 0x2019:
    case 0x2024:
    case 0x2027:
    case 0xFE13:
    case 0xFE52:
    case 0xFE55:
    case 0xFF07:
    case 0xFF0E:
    case 0xFF1A:
        return true;
    default:
        return false;
    }
}

// Unicode's Final_Sigma context: a cased letter before (case-ignorables may come in
// between) and no cased letter after.
bool isFinalSigma(const QString &text, qsizetype index)
{
    qsizetype length = 0;
    bool casedBefore = false;
    for (qsizetype i = index; i > 0; i -= length) {
        const char32_t cp = codePointBefore(text, i, &length);
        if (isCaseIgnorable(cp))
            continue;
        casedBefore = isCased(cp);
        break;
    }
    if (!casedBefore)
        return false;
    for (qsizetype i = index + 1; i < text.size(); i += length) {
        const char32_t cp = codePointAt(text, i, &length);
        if (isCaseIgnorable(cp))
            continue;
        return !isCased(cp);
    }
    return true;
}

// No case at all, in the blocks most notes are written in beside ASCII: general
// punctuation, the CJK blocks with kana and Hangul, full-width punctuation and digits.
bool isCommonCaseless(char16_t u)
{
    return (u >= 0x2000 && u <= 0x206F) || (u >= 0x3000 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xFF01 && u <= 0xFF20) || (u >= 0xFF3B && u <= 0xFF40) || (u >= 0xFF5B && u <= 0xFF65);
}

// A text of ASCII and such characters lowered without Qt's look-up of every character,
// which cost more than the rest of tokenising a long note; nothing for any other text.
std::optional<QString> lowerCommonText(const QString &text)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    auto isUpperAscii = [](char16_t u) { return char16_t(u - u'A') < 26; };
    qsizetype i = 0;
    for (; i < size; ++i) {
        const char16_t u = s[i];
        if (u < 0x80 ? isUpperAscii(u) : !isCommonCaseless(u))
            break;
    }
    if (i == size)
        return text;
    if (s[i] >= 0x80)
        return std::nullopt;
    QString lowered(size, Qt::Uninitialized);
    auto *out = reinterpret_cast<char16_t *>(lowered.data());
    std::memcpy(out, s, size_t(i) * sizeof(char16_t));
    for (; i < size; ++i) {
        const char16_t u = s[i];
        if (u >= 0x80 && !isCommonCaseless(u))
            return std::nullopt;
        out[i] = isUpperAscii(u) ? char16_t(u | 0x20) : u;
    }
    return lowered;
}

} // namespace

bool NotePlainText::isWhitespace(char16_t c)
{
    return whitespace(c);
}

QString NotePlainText::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && whitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && whitespace(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

bool NotePlainText::isCaseBreak(char32_t codePoint)
{
    return !isCased(codePoint) && !isCaseIgnorable(codePoint);
}

QString NotePlainText::toLower(const QString &text)
{
    if (std::optional<QString> common = lowerCommonText(text))
        return *std::move(common);
    constexpr char16_t capitalSigma = 0x03A3;
    if (!text.contains(QChar(capitalSigma)))
        return text.toLower();
    // Qt's lower-casing knows no context, so a text with a capital sigma is lowered one
    // code point at a time and each sigma gets its form from its neighbours.
    QString lowered;
    lowered.reserve(text.size());
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); i += length) {
        const char32_t cp = codePointAt(text, i, &length);
        if (cp == capitalSigma)
            lowered += QChar(isFinalSigma(text, i) ? char16_t(0x03C2) : char16_t(0x03C3));
        else
            lowered += text.mid(i, length).toLower();
    }
    return lowered;
}

QString NotePlainText::fromMarkdown(QString content)
{
    // Each pass needs a character its pattern cannot match without; most notes lack
    // several of them, and skipping a pass that cannot match changes nothing. One scan
    // finds out which passes can; a pass only ever removes characters, so what the
    // scan did not see cannot turn up later.
    bool imageStart = false;
    bool linkJoin = false;
    bool hash = false;
    bool bullet = false;
    bool dot = false;
    bool quote = false;
    bool onlyLineFeeds = true;
    bool pipe = false;
    const qsizetype length = content.size();
    const auto *chars = reinterpret_cast<const char16_t *>(content.constData());
    for (qsizetype i = 0; i < length; ++i) {
        switch (chars[i]) {
        case u'!':
            imageStart = imageStart || (i + 1 < length && chars[i + 1] == u'[');
            break;
        case u']':
            linkJoin = linkJoin || (i + 1 < length && chars[i + 1] == u'(');
            break;
        case u'#':
            hash = true;
            break;
        case u'-':
        case u'*':
        case u'+':
            bullet = true;
            break;
        case u'.':
            dot = true;
            break;
        case u'>':
            quote = true;
            break;
        case u'|':
            pipe = true;
            break;
        case u'\r':
        case 0x2028:
        case 0x2029:
            onlyLineFeeds = false;
            break;
        default:
            break;
        }
    }

    // Each pass works on the text itself, or leaves a new one only when it removed
    // something and lets the one before it go at once: a long note is held at most twice.
    QString plain = std::move(content);
    if (pipe)
        plain = dropTableMarkup(plain);
    if (linkJoin && imageStart)
        replaceBracketed(plain, true);
    if (linkJoin)
        replaceBracketed(plain, false);
    if (hash)
        removeLineMarks(plain, LineMark::heading, onlyLineFeeds);
    if (bullet)
        removeLineMarks(plain, LineMark::bullet, onlyLineFeeds);
    if (dot)
        removeLineMarks(plain, LineMark::numbered, onlyLineFeeds);
    if (quote) {
        removeLineMarks(plain, LineMark::quote, onlyLineFeeds);
        // A list inside a quotation, or a quotation inside one: the marks left at a line
        // start after the first round go the same way, up to a nesting no note reaches.
        for (int round = 0; round < maxNesting; ++round) {
            bool changed = false;
            if (bullet)
                changed = removeLineMarks(plain, LineMark::bullet, onlyLineFeeds) || changed;
            if (dot)
                changed = removeLineMarks(plain, LineMark::numbered, onlyLineFeeds) || changed;
            changed = removeLineMarks(plain, LineMark::quote, onlyLineFeeds) || changed;
            if (!changed)
                break;
        }
    }

    // Mark characters become spaces and white space runs one space, in one pass; a
    // character with a backslash before it, or written as a character reference, is the
    // character itself.
    // The result is written over the text itself: no step writes more characters than it
    // has read, so writing stays at or below the reading, and a character just below
    // the reading (all that is read behind it) is either unwritten or written as it was.
    const qsizetype plainLength = plain.size();
    auto *out = reinterpret_cast<char16_t *>(plain.data());
    const char16_t *in = out;
    qsizetype written = 0;
    bool pendingSpace = false;
    for (qsizetype i = 0; i < plainLength; ++i) {
        char16_t c = in[i];
        if (c == u'\\' && i + 1 < plainLength && isAsciiPunctuation(in[i + 1])) {
            c = in[++i];
        } else if (c == u'&') {
            qsizetype end = i;
            const char16_t decoded = characterReference(in, plainLength, i, &end);
            if (decoded) {
                i = end - 1;
                c = decoded;
                if (whitespace(c)) {
                    pendingSpace = true;
                    continue;
                }
            } else if (end > i) {
                // A reference kept as written: its "#" is no mark.
                if (pendingSpace && written > 0)
                    out[written++] = u' ';
                pendingSpace = false;
                for (; i < end; ++i)
                    out[written++] = in[i];
                --i;
                continue;
            }
        } else if (isEmphasisChar(c)) {
            // A run of emphasis or code marks at the edge of a word opens or closes it: it
            // goes without a trace, so "**粗**，" reads "粗，". Elsewhere it parts words.
            qsizetype runEnd = i + 1;
            while (runEnd < plainLength && isEmphasisChar(in[runEnd]))
                ++runEnd;
            const bool beforeSpace = i == 0 || whitespace(in[i - 1]);
            const bool afterSpace = runEnd == plainLength || whitespace(in[runEnd]);
            const bool beforePunct = !beforeSpace && isPunctuation(in[i - 1]);
            const bool afterPunct = !afterSpace && isPunctuation(in[runEnd]);
            const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
            const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
            i = runEnd - 1;
            if (leftFlanking != rightFlanking)
                continue;
            pendingSpace = true;
            continue;
        } else if (NotePlainText::readsAsSpace(c)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && written > 0)
            out[written++] = u' ';
        pendingSpace = false;
        out[written++] = c;
    }
    plain.truncate(written);
    return plain;
}

bool NotePlainText::readsAsSpace(char16_t c)
{
    return whitespace(c) || isMarkChar(c);
}

bool NotePlainText::isSearchText(QStringView text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!readsAsSpace(c))
            continue;
        // Only a single space between two other characters stays as it is.
        if (c != u' ' || i == 0 || i + 1 == size || readsAsSpace(text.at(i + 1).unicode()))
            return false;
    }
    return true;
}

QString NotePlainText::searchText(const QString &text)
{
    if (isSearchText(text))
        return text;
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (readsAsSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += u' ';
        pendingSpace = false;
        out += ch;
    }
    return out;
}

std::pair<qsizetype, qsizetype> NotePlainText::textSpan(const QString &text, qsizetype position, qsizetype length)
{
    // Where the text up to the match's end needs no folding, positions there are the
    // text's own (the caller has usually just folded the whole text once already).
    if (isSearchText(QStringView(text).left(position + std::max<qsizetype>(length, 0)))) {
        const qsizetype start = std::clamp<qsizetype>(position, 0, text.size());
        return {start, std::clamp<qsizetype>(length, 0, text.size() - start)};
    }
    // The walk of searchText, counting what it writes: a space it writes stands for the
    // run of characters it replaces.
    const qsizetype last = position + std::max<qsizetype>(length, 1) - 1;
    qsizetype written = 0;
    qsizetype start = -1;
    qsizetype end = -1;
    // One written unit standing for the text from `from` up to `to`; true at the last.
    auto put = [&](qsizetype from, qsizetype to) {
        if (written == position)
            start = from;
        if (written == last) {
            end = to;
            return true;
        }
        ++written;
        return false;
    };
    qsizetype runStart = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (readsAsSpace(text.at(i).unicode())) {
            if (runStart < 0)
                runStart = i;
            continue;
        }
        if (runStart >= 0 && written > 0 && put(runStart, i))
            break;
        runStart = -1;
        if (put(i, i + 1))
            break;
    }
    if (start < 0)
        return {text.size(), 0};
    return {start, (end < 0 ? text.size() : end) - start};
}

QStringList NotePlainText::spellingsOf(char16_t c)
{
    if (c >= u'a' && c <= u'z') {
        // The Kelvin sign lower-cases to k and the dotted capital I to i with a dot.
        if (c == u'i' || c == u'k')
            return {};
        return {QString(QChar(c)), QString(QChar(char16_t(c - u'a' + u'A')))};
    }
    // These four the plain text may have read from a character reference.
    if (c == u'<' || c == u'>' || c == u'"' || c == u'\'')
        return {};
    if (c > 0x20 && c < 0x7F)
        return (c >= u'A' && c <= u'Z') ? QStringList() : QStringList{QString(QChar(c))};
    const bool caseless = (c >= 0x3001 && c <= 0x30FF)    // CJK punctuation, kana
                          || (c >= 0x3400 && c <= 0x4DBF) // CJK extension A
                          || (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
                          || (c >= 0xAC00 && c <= 0xD7A3) // Hangul syllables
                          || (c >= 0xF900 && c <= 0xFAFF) // CJK compatibility ideographs
                          || (c >= 0xFF01 && c <= 0xFF20) // full-width punctuation and digits
                          || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
    if (caseless)
        return {QString(QChar(c))};
    return {};
}

bool NotePlainText::isNarrowedByWholeText(const QString &loweredQuery)
{
    if (loweredQuery.isEmpty())
        return false;
    for (const QChar c : loweredQuery) {
        // Punctuation may stand escaped in the markdown, or meet a word where a mark
        // between them was dropped.
        if (spellingsOf(c.unicode()).isEmpty() || isPunctuation(c.unicode()))
            return false;
    }
    return true;
}

QList<QStringList> NotePlainText::necessaryCharacters(const QString &loweredQuery)
{
    constexpr qsizetype maxCharacters = 8;
    QList<QStringList> characters;
    QSet<char16_t> seen;
    for (const QChar c : loweredQuery) {
        if (characters.size() == maxCharacters)
            break;
        if (seen.contains(c.unicode()))
            continue;
        seen.insert(c.unicode());
        QStringList spellings = spellingsOf(c.unicode());
        if (!spellings.isEmpty())
            characters.append(std::move(spellings));
    }
    return characters;
}

QString NotePlainText::snippetAroundMatch(const QString &plain, qsizetype matchIndex, qsizetype queryLength)
{
    if (plain.isEmpty())
        return QString();
    const qsizetype length = plain.size();
    // The hit was found in the lower-cased text, which can be longer than the plain
    // text; clamping keeps both ends inside it and the start never past the end.
    const qsizetype start = std::clamp<qsizetype>(matchIndex - 24, 0, length);
    const qsizetype end = std::clamp<qsizetype>(matchIndex + queryLength + 48, 0, length);
    QString snippet;
    if (start > 0)
        snippet += QStringLiteral("...");
    snippet += trimmed(plain.mid(start, end - start));
    if (end < length)
        snippet += QStringLiteral("...");
    return snippet;
}

} // namespace tarnu
