#pragma once

#include "ui/editor/note_document.h"

#include <QColor>
#include <QSize>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>

class QTextBlock;
class QTextCursor;
class QTextDocument;
class QTextList;

namespace tarnu {

// How the editor draws what the attributes say.
struct NoteEditorStyle
{
    QColor link = QColor(0x3b, 0x82, 0xf6);
    QColor codeBackground = QColor(127, 127, 127, 48);
    QColor quote = QColor(127, 127, 127);
    int imageWidth = 600; // images wider than this are scaled down to it
};

// Loads an editor document into a QTextDocument and exports it back. The document's
// attributes live in user properties of the block and character formats; fonts, sizes,
// colours and list markers are derived from them, and export reads only those
// properties, so nothing of the look leaks into the stored markdown.
class NoteTextDocumentAdapter
{
public:
    enum Property {
        HeaderProperty = QTextFormat::UserProperty + 1,
        ListProperty,
        IndentProperty,
        CodeBlockProperty,
        BlockquoteProperty,
        CodeLanguageProperty, // not shown: carried for the markdown
        BoldProperty = QTextFormat::UserProperty + 10,
        ItalicProperty,
        StrikeProperty,
        CodeProperty,
        LinkProperty,
        ImageSourceProperty,
        ImageAltProperty, // the image's description; absent when it has none
    };

    using Style = NoteEditorStyle;

    // Replaces the text document's content with the document, in one edit that the undo
    // stack does not hold. Local images are read and scaled; remote ones are never
    // fetched and show a placeholder.
    static void load(QTextDocument *target, const NoteDocument &document, const Style &style = {});

    // The document held by the text document, in normal form. Blocks unchanged since the
    // last export are not read again.
    static NoteDocument exportDocument(const QTextDocument *source);
    // One block's lines, in normal form: lines never span blocks, so a document's normal
    // form is that of its blocks one after the other.
    static NoteDocument exportBlock(const QTextBlock &block);

    // The block format of a line with these attributes (list membership aside).
    static QTextBlockFormat blockFormat(const NoteAttributes &line, const Style &style = {});
    // The character format of text with these inline attributes on a line with these
    // line attributes.
    static QTextCharFormat charFormat(const NoteAttributes &inlineAttributes, const NoteAttributes &line,
                                      const Style &style = {});
    // The size a picture of this size is decoded at: no wider than maxWidth and at most
    // maxImagePixels in all, aspect kept; invalid for an unknown or empty size.
    static QSize shownImageSize(const QSize &size, int maxWidth);
    static constexpr qint64 maxImagePixels = 4'000'000;

    // Inserts an image at the cursor, its picture made from the source as load() does.
    static void insertImage(QTextCursor &cursor, const QString &source, const Style &style = {});

    // Gives a block new line attributes: its block format and the look of its text
    // follow; list membership is settled by relist(). Part of the caller's edit.
    static void setLineAttributes(const QTextBlock &block, const NoteAttributes &line, const Style &style = {});
    // Gives the range [start, end) of one block new inline attributes.
    static void setInlineAttributes(QTextDocument *target, int start, int end, const NoteAttributes &inlineAttributes,
                                    const Style &style = {});
    // Puts every list line into the list object of its run and level (and no other line
    // into any), changing only blocks that are wrong. Linear in the number of blocks.
    static void relist(QTextDocument *target);

    static NoteAttributes lineAttributes(const QTextBlockFormat &format);
    static NoteAttributes inlineAttributes(const QTextCharFormat &format);

    // The resource name scheme of the pictures (never fetched by the text item).
    static inline const QString imageScheme = QStringLiteral("note-image");
};

// Loads an editor document into a text document a slice of lines at a time, as load()
// does at once: a large note's build, and the layout of what each slice adds, then
// spread over several frames. Nothing else may change the text document until the last
// slice is in; its undo stack is off meanwhile.
class NoteTextDocumentLoader
{
public:
    NoteTextDocumentLoader(QTextDocument *target, const NoteDocument &document, const NoteEditorStyle &style = {});

    // Appends up to `count` more lines in one edit; answers whether all are in.
    bool loadLines(qsizetype count);
    bool done() const { return m_next >= m_lines.size(); }

private:
    void finish();

    QTextDocument *m_target;
    QList<NoteLine> m_lines;
    NoteEditorStyle m_style;
    qsizetype m_next = 0;
    // The list open at each level of the current run of list lines.
    QList<QTextList *> m_lists;
    QList<bool> m_orderedAt;
};

} // namespace tarnu
