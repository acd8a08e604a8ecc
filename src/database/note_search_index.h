#pragma once

#include <QString>

struct sqlite3;

namespace tarnu {

// What the notes' full-text index is made of, registered on every connection (the
// index's triggers, its rebuild and its queries need them wherever notes are
// written or searched):
// - the SQL function note_plain_text(markdown): the searchable plain text of a note,
//   NotePlainText::fromMarkdown;
// - the FTS5 tokenizer "note_bigram": the text lower-cased as search lower-cases it,
//   then every UTF-16 code unit with the one after it as a token, and the unit alone
//   as a token at the same position. A query of one unit is its single token, a longer
//   one the phrase of its overlapping pairs; so a phrase query matches exactly the rows
//   whose lower-cased text contains the query, one or two Chinese characters included.
// The index holds the title and the plain text of the content; changing the plain-text
// rules needs a schema step that rebuilds it.
class NoteSearchIndex
{
public:
    static constexpr const char *tokenizerName = "note_bigram";

    // Registers the function, and the tokenizer when SQLite has FTS5. Never throws.
    static void registerOn(sqlite3 *db);

    // The MATCH expression that finds the rows whose title or plain text contains the
    // lower-cased query: one quoted phrase.
    static QString matchExpression(const QString &loweredQuery);

    NoteSearchIndex() = delete;
};

} // namespace tarnu
