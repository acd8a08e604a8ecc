#pragma once

#include <QString>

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

    // The searchable text of a note's markdown: images dropped, links reduced to their
    // text, heading, bullet, numbered-list and quote marks removed at line starts,
    // the characters ` * _ ~ # > - turned into spaces, white space runs collapsed to one
    // space, and the ends trimmed.
    static QString fromMarkdown(const QString &content);

    // Up to 24 code units before the hit and 48 after its end, trimmed, with "..."
    // where text was cut off; "" for an empty text.
    static QString snippetAroundMatch(const QString &plain, qsizetype matchIndex, qsizetype queryLength);

    NotePlainText() = delete;
};

} // namespace tarnu
