#pragma once

#include "ui/editor/note_document.h"

#include <QString>

namespace tarnu {

// Converts between a note's stored markdown and the editor document. Stateless.
class NoteMarkdownCodec
{
public:
    // Reads markdown (CommonMark with the GitHub extensions) into a document. Never
    // fails: when no document can be built, every character comes back as plain lines.
    static NoteDocument markdownToDocument(const QString &markdown);

    // Writes a document as markdown that reads back to the same document (for documents
    // without blank lines, emphasis edges of white space or crossing emphasis ranges).
    // The text is empty when the document holds nothing but blank lines.
    static QString markdownFromDocument(const NoteDocument &document);

    // The document of the text as unformatted lines.
    static NoteDocument plainTextDocument(const QString &text);

    // Nesting below this depth of the markdown keeps its text and loses its structure.
    static constexpr int maxDepth = 64;
};

} // namespace tarnu
