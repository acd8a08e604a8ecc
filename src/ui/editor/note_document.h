#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The formatting of one insert of the editor document. Line attributes sit on the "\n"
// that ends a line; inline attributes on text. Unset values are the defaults below, so
// two attribute sets compare equal exactly when they format alike.
struct NoteAttributes
{
    // Line attributes.
    int header = 0; // 1 to 6, 0 for none
    QString list;   // "bullet", "ordered", "checked", "unchecked" or empty for none
    int indent = 0; // nesting level of a list line
    bool codeBlock = false;
    // The info string of a code block's fence ("python"): the editor does not show it,
    // the markdown keeps it. Only on code lines.
    QString language;
    bool blockquote = false;
    // Inline attributes.
    bool bold = false;
    bool italic = false;
    bool strike = false;
    bool code = false;
    std::optional<QString> link;

    bool isEmpty() const { return *this == NoteAttributes(); }
    NoteAttributes lineOnly() const;
    NoteAttributes inlineOnly() const;

    bool operator==(const NoteAttributes &other) const = default;
};

// One insert: a text (which may hold line ends) or an image embed.
struct NoteOp
{
    QString text;
    QString image; // the image's source; set only for an embed
    NoteAttributes attributes;
    // An image's description, as plain text; none for an image inserted in the editor.
    std::optional<QString> alt = std::nullopt;

    bool isImage() const { return !image.isEmpty(); }

    static NoteOp textOp(const QString &text, const NoteAttributes &attributes = {});
    static NoteOp imageOp(const QString &source, const std::optional<QString> &alt = std::nullopt);

    bool operator==(const NoteOp &other) const = default;
};

// The editor document: an ordered list of inserts that always ends with a line end.
using NoteDocument = QList<NoteOp>;

// One line of a document: its pieces (text or image runs, each with inline attributes)
// and the attributes of the line end.
struct NoteRun
{
    QString text;
    QString image;
    NoteAttributes attributes;
    std::optional<QString> alt = std::nullopt; // of an image

    bool isImage() const { return !image.isEmpty(); }
    bool operator==(const NoteRun &other) const = default;
};

struct NoteLine
{
    QList<NoteRun> runs;
    NoteAttributes attributes;

    // No runs, or only text runs of white space.
    bool isBlank() const;
    // The texts of the runs without marks; images contribute nothing.
    QString plainText() const;

    bool operator==(const NoteLine &other) const = default;
};

namespace NoteDocuments {

// Cuts a document into its lines. Attributes of the wrong kind for their place are
// dropped (inline attributes on a line end, line attributes on text, any on an image).
QList<NoteLine> lines(const NoteDocument &document);

// The same document with equal neighbouring runs merged and every line end an insert
// of its own: two documents that format alike have equal normal forms.
NoteDocument normalized(const NoteDocument &document);

// Builds the document back from lines (runs merged as in normalized()).
NoteDocument fromLines(const QList<NoteLine> &lines);

// Reads the JSON form of a document ([{"insert": ..., "attributes": {...}}, ...]).
// Unknown attributes, embeds other than images and malformed entries are dropped;
// "header" counts only as an integral number from 1 to 6, "indent" as a number (its
// integer part), flags only as true, "link" and "list" through their text form;
// "code-block" may also be a text, the block's language; an image's "alt" attribute
// is its description.
NoteDocument fromJson(const QJsonArray &operations);
QJsonArray toJson(const NoteDocument &document);

} // namespace NoteDocuments

} // namespace tarnu
