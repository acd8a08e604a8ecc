#include "domain/note/note_plain_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace tarnu {

namespace {

// The searched text keeps JavaScript's regular-expression meaning: \s is spelled out
// (PCRE's own \s would miss U+3000 and U+00A0 without Unicode properties, and with
// them would take U+0085 and miss U+FEFF), \d is ASCII only, and a line starts at the
// beginning of the text or after \n, \r, U+2028 or U+2029.
#define TARNU_WS                                                                                                       \
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"
#define TARNU_LINE_START "(?<![^\\n\\r\\x{2028}\\x{2029}])"

QRegularExpression compiled(const QString &pattern)
{
    QRegularExpression expression(pattern);
    expression.optimize();
    return expression;
}

const QRegularExpression &imagePattern()
{
    static const QRegularExpression expression = compiled(QStringLiteral("!\\[[^\\]]*\\]\\([^)]+\\)"));
    return expression;
}

const QRegularExpression &linkPattern()
{
    static const QRegularExpression expression = compiled(QStringLiteral("\\[([^\\]]+)\\]\\([^)]+\\)"));
    return expression;
}

const QRegularExpression &headingPattern()
{
    static const QRegularExpression expression =
        compiled(QStringLiteral(TARNU_LINE_START TARNU_WS "*#{1,6}" TARNU_WS "+"));
    return expression;
}

const QRegularExpression &bulletPattern()
{
    static const QRegularExpression expression =
        compiled(QStringLiteral(TARNU_LINE_START TARNU_WS "*[-*+]" TARNU_WS "+"));
    return expression;
}

const QRegularExpression &numberedPattern()
{
    static const QRegularExpression expression =
        compiled(QStringLiteral(TARNU_LINE_START TARNU_WS "*[0-9]+\\." TARNU_WS "+"));
    return expression;
}

const QRegularExpression &quotePattern()
{
    static const QRegularExpression expression = compiled(QStringLiteral(TARNU_LINE_START TARNU_WS "*>" TARNU_WS "?"));
    return expression;
}

#undef TARNU_WS
#undef TARNU_LINE_START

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

} // namespace

bool NotePlainText::isWhitespace(char16_t c)
{
    switch (c) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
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

QString NotePlainText::trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text.at(begin).unicode()))
        ++begin;
    while (end > begin && isWhitespace(text.at(end - 1).unicode()))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.mid(begin, end - begin);
}

QString NotePlainText::toLower(const QString &text)
{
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

QString NotePlainText::fromMarkdown(const QString &content)
{
    QString plain = content;
    // Each replacement needs a character its pattern cannot match without; most notes
    // lack several of them, and skipping a pattern that cannot match changes nothing.
    if (plain.contains(QStringLiteral("![")) && plain.contains(QStringLiteral("](")))
        plain.replace(imagePattern(), QStringLiteral(" "));
    if (plain.contains(QStringLiteral("](")))
        plain.replace(linkPattern(), QStringLiteral("\\1"));
    if (plain.contains(QLatin1Char('#')))
        plain.replace(headingPattern(), QString());
    if (plain.contains(QLatin1Char('-')) || plain.contains(QLatin1Char('*')) || plain.contains(QLatin1Char('+')))
        plain.replace(bulletPattern(), QString());
    if (plain.contains(QLatin1Char('.')))
        plain.replace(numberedPattern(), QString());
    if (plain.contains(QLatin1Char('>')))
        plain.replace(quotePattern(), QString());

    // Mark characters become spaces and white space runs one space, in one pass.
    QString collapsed;
    collapsed.reserve(plain.size());
    bool pendingSpace = false;
    for (const QChar c : std::as_const(plain)) {
        const char16_t u = c.unicode();
        if (isWhitespace(u) || isMarkChar(u)) {
            pendingSpace = true;
            continue;
        }
        if (pendingSpace && !collapsed.isEmpty())
            collapsed += QLatin1Char(' ');
        pendingSpace = false;
        collapsed += c;
    }
    return collapsed;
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
