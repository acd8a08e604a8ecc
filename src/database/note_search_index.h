#pragma once

#include <QString>

struct sqlite3;

namespace tarnu {

// What the notes' full-text index is made of, registered on every connection (the
// index's triggers, its rebuild and its queries need them wherever notes are
// written or searched):
// - the SQL function note_plain_text(markdown): the searchable plain text of a note,
//   NotePlainText::fromMarkdown;
// - the FTS5 tokenizer "note_bigram": the text lower-cased as search lower-cases it and
//   read as search reads it (NotePlainText::searchText: marks and white space runs
//   become one space), then every UTF-16 code unit with the one after it as a token, and
//   the last unit alone. A query of one unit is that unit as a prefix (the pairs it
//   opens, and the text's last unit), a longer one the phrase of its overlapping pairs;
//   so the match expression finds exactly the rows whose search text contains the
//   query's, one or two Chinese characters included.
// - the FTS5 functions note_title_hit(note_fts, query) and note_snippet(note_fts,
//   length), for the rows of a query: whether the lower-cased title holds the
//   lower-cased query as typed (the index finds a row by its title's search text, which
//   may lack the query's marks), and the snippet of NotePlainText::snippetAroundMatch
//   around the content phrase's first place in the plain text (length: that phrase's
//   length in UTF-16 code units) as a blob of UTF-16 code units in the machine's byte
//   order, NULL when the plain text does not hold it. Each token's position is its code
//   unit's index in the search text of the lower-cased text, which
//   NotePlainText::textSpan takes back to the lower-cased text, so the place is the one
//   a search in the lower-cased plain text finds first.
// The index holds the title and the plain text of the content; changing the plain-text
// or search-text rules needs a schema step that rebuilds it.
class NoteSearchIndex
{
public:
    static constexpr const char *tokenizerName = "note_bigram";

    // Registers the function, and the tokenizer and the two FTS5 functions when SQLite
    // has FTS5. Never throws.
    static void registerOn(sqlite3 *db);

    // The MATCH expression that finds the rows whose title or plain text, read as search
    // reads them, contains the search text of the lower-cased query (the caller's, see
    // NotePlainText::searchText; it must not be empty): one quoted phrase, a prefix when
    // it is one unit.
    static QString matchExpression(const QString &searchQuery);

    NoteSearchIndex() = delete;
};

} // namespace tarnu
