#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace tarnu {

// The text rules of note search: what counts as white space, how case is folded, how
// markdown is reduced to plain text and how the snippet around a hit is cut. Positions
// and lengths count UTF-16 code units.
class NotePlainText
{
public:
    // White space as JavaScript's \s and trim() know it: tab, line feed, vertical tab,
    // form feed, carriage return, every space separator (the no-break space U+00A0 and
    // the ideographic space U+3000 among them), U+2028, U+2029 and U+FEFF.
    static bool isWhitespace(char16_t c);
    // Leading and trailing white space removed.
    static QString trimmed(const QString &text);
    // Unicode default lower-casing: full mappings (İ becomes two code units) and a
    // capital sigma at the end of a word becoming the final sigma.
    static QString toLower(const QString &text);
    // Whether a text may be cut after this character and lower-cased a piece at a time
    // with the same result: it is neither cased nor case-ignorable, so no capital
    // sigma's form depends on what lies across it.
    static bool isCaseBreak(char32_t codePoint);

    // The searchable text of a note's markdown: images dropped, links reduced to their
    // text, heading, bullet, numbered-list and quote marks removed at line starts (list
    // and quote marks again after a quote mark, for what nests in quotations), a run of
    // the marks ` * _ ~ dropped where it opens or closes a word (left- or right-flanking
    // only, as markdown's emphasis rules say) and turned into a space elsewhere, the
    // characters # > - turned into spaces, white space runs collapsed to one
    // space, and the ends trimmed; a character with a backslash before it, and the
    // references to white space, &amp; &lt; &gt; &quot; &apos; and &nbsp;, read as
    // the characters they stand for. So snippets read as text, not as markdown.
    // Taken by value: a caller that moves the content in lets a long note be held at
    // most twice while it is reduced.
    static QString fromMarkdown(QString content);
    // How deep list and quote marks are taken off one line start.
    static constexpr int maxNesting = 16;

    // Whether a character reads as a space where search compares texts: white space and
    // the marks ` * _ ~ # > -. The plain text turns such a mark into a space where it
    // stands unescaped (or drops it at the edge of a word, as emphasis); a search reads
    // the query, and the marks the plain text kept as characters, the same way, so that
    // "2026-03-01", "rate_calc()" or "C#" find the note that says it.
    static bool readsAsSpace(char16_t c);
    // The text as search compares it: every character that reads as a space becomes
    // one space, a run of them one, and the ends are trimmed. What a note's plain text
    // is searched as, and a query's content side; a text that needs none of it (most
    // plain texts: their only such characters are single spaces between words) comes
    // back as it is.
    static QString searchText(const QString &text);
    // Whether searchText(text) is the text itself.
    static bool isSearchText(QStringView text);
    // Where a stretch of searchText(text), from position for length code units, lies
    // in the text: the position of its first character and the length up to the end of
    // its last. A stretch outside the search text comes back clamped to the text.
    static std::pair<qsizetype, qsizetype> textSpan(const QString &text, qsizetype position, qsizetype length);

    // Characters every note that matches the lower-cased, trimmed query must hold in
    // its title or in its content, each with all its spellings there: a character
    // the plain text keeps as it is in the markdown, and that no other character
    // lower-cases into (Chinese and Japanese script, digits, ASCII letters but i and k
    // with their capitals, ASCII punctuation but < > " and '). White space and characters with less certain origins are
    // left out, so the list may be empty. At most eight.
    static QList<QStringList> necessaryCharacters(const QString &loweredQuery);
    // Whether every note that matches the query holds it whole in its title or its
    // markdown, ignoring the case of ASCII letters, unless the markdown has a link:
    // true for a query without white space and punctuation made of such characters
    // only (punctuation may stand escaped in the markdown, or meet a word where a mark
    // between them was dropped). Link text joins its neighbours
    // in the plain text ("x[ab](u)y" reads "xaby"); nothing else joins two characters
    // that were apart.
    static bool isNarrowedByWholeText(const QString &loweredQuery);
    // The spellings of one such character, or none when it cannot serve.
    static QStringList spellingsOf(char16_t c);

    // Up to 24 code units before the hit and 48 after its end, trimmed, with "..."
    // where text was cut off; "" for an empty text.
    static QString snippetAroundMatch(const QString &plain, qsizetype matchIndex, qsizetype queryLength);

    NotePlainText() = delete;
};

} // namespace tarnu
