/*
 * Maps a NoteDocument into a QTextDocument and reads it back. Each line becomes a block whose
 * block and character formats carry custom properties for every attribute, alongside the visible
 * formatting those attributes imply. lineAttributes and inlineAttributes rebuild attributes from
 * those properties alone. NoteTextDocumentLoader fills the target in slices: its constructor turns
 * undo off and clears the target, each loadLines call appends lines and list memberships, and
 * finish runs once the last line is in. Export walks the blocks and caches each block's result on
 * the block as user data, redoing only blocks whose text or format indices changed.
 */
#include "ui/editor/note_text_document_adapter.h"

#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <limits>

namespace tarnu {

namespace {

// QTextDocument holds U+FFFC in the text at each inline object, such as an image. Export drops it
// from text runs and counts it in image fragments.
const QChar objectReplacement(0xfffc);
// The in-block line break QTextDocument uses; export turns it into '\n'.
const QChar lineSeparator(0x2028);

QImage placeholderImage(int width)
{
    // The width is clamped to 48..240 and the height is 9/16 of it, truncated. A width of 0 gives
    // 48x27, and 1000 gives 240x135.
    const int w = std::max(48, std::min(width, 240));
    const int h = w * 9 / 16;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(127, 127, 127, 40));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(127, 127, 127, 160), 2));
    painter.drawRect(QRectF(1, 1, w - 2, h - 2));
    // A small mountain and sun: the usual picture sign.
    painter.setBrush(QColor(127, 127, 127, 120));
    painter.setPen(Qt::NoPen);
    const QPointF peak[3] = {QPointF(w * 0.2, h * 0.75), QPointF(w * 0.45, h * 0.35), QPointF(w * 0.7, h * 0.75)};
    painter.drawPolygon(peak, 3);
    painter.drawEllipse(QPointF(w * 0.7, h * 0.3), h * 0.08, h * 0.08);
    return image;
}

// Only local files named by an absolute path (or a file URL) are read: a relative path
// would depend on the folder the program was started from, and a web address is never
// fetched from the editor. The picture is decoded at the size it is shown, within a
// pixel cap, so a huge file costs no more memory than what the screen draws.
QImage pictureFor(const QString &source, int maxWidth)
{
    const QUrl url(source);
    const QString scheme = url.scheme().toLower();
    QString path;
    if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    else if (QFileInfo(source).isAbsolute())
        path = source;
    QImage image;
    // A path taken from a file URL is checked for being absolute too, and it must name an existing
    // regular file.
    if (!path.isEmpty() && QFileInfo(path).isAbsolute() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        // The size comes from the file header. shownImageSize returns an invalid size for an
        // unreadable or empty image, which skips the read and leads to the placeholder.
        const QSize size = reader.size();
        const QSize shown = NoteTextDocumentAdapter::shownImageSize(size, maxWidth);
        if (shown.isValid()) {
            // The reader scales only when the shown size differs, so an image within both caps is
            // decoded at its own size.
            if (shown != size)
                reader.setScaledSize(shown);
            image = reader.read();
        }
    }
    // The image is null when the source is not a local absolute file, the size was unusable, or
    // decoding failed. The placeholder then stands in at the display width.
    if (image.isNull())
        return placeholderImage(maxWidth);
    // Readers hand back the file's own pixel format (1 bit, a palette, grey, 16 bits a
    // channel). The software scene graph keeps a text item's picture in that format and
    // paints a 1-bit one as a mask in the painter's pen: hand every picture over as 8-bit
    // RGB, which both scene graphs draw as it is, keeping its alpha where it has one.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// The counter is shared by every document and thread. Pre-increment makes the first name end in
// ":1", and each call returns a new name.
QString nextImageName()
{
    static std::atomic<quint64> counter{0};
    return NoteTextDocumentAdapter::imageScheme + QLatin1Char(':') + QString::number(++counter);
}

// Each insertion registers its own resource under a fresh name, even for a repeated source. The
// width and height are the decoded picture's, so layout uses that size. The original source and
// alt are kept as properties, so export writes the source rather than the generated name. Alt is
// set only when given, so export can tell a missing alt from an empty one.
QTextImageFormat imageFormat(QTextDocument *document, const QString &source, int maxWidth,
                             const std::optional<QString> &alt = std::nullopt)
{
    const QImage picture = pictureFor(source, maxWidth);
    const QString name = nextImageName();
    document->addResource(QTextDocument::ImageResource, QUrl(name), QVariant(picture));
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(picture.width());
    format.setHeight(picture.height());
    format.setProperty(NoteTextDocumentAdapter::ImageSourceProperty, source);
    if (alt)
        format.setProperty(NoteTextDocumentAdapter::ImageAltProperty, *alt);
    return format;
}

// Qt list indents start at 1, so line indent 0 becomes 1. relist relies on this when it compares a
// list's indent with level + 1. "ordered" gives decimal numbers, and every other list kind gives
// discs.
QTextListFormat listFormat(const NoteAttributes &line)
{
    QTextListFormat format;
    format.setStyle(line.list == QLatin1String("ordered") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    format.setIndent(line.indent + 1);
    return format;
}

} // namespace

// Every attribute is written as a custom property so lineAttributes can read it back exactly. The
// margins, marker and background are only for display.
QTextBlockFormat NoteTextDocumentAdapter::blockFormat(const NoteAttributes &line, const Style &style)
{
    QTextBlockFormat format;
    if (line.header > 0) {
        format.setProperty(HeaderProperty, line.header);
        format.setHeadingLevel(line.header);
        format.setTopMargin(6);
        format.setBottomMargin(2);
    }
    if (!line.list.isEmpty()) {
        format.setProperty(ListProperty, line.list);
        if (line.list == QLatin1String("checked"))
            format.setMarker(QTextBlockFormat::MarkerType::Checked);
        else if (line.list == QLatin1String("unchecked"))
            format.setMarker(QTextBlockFormat::MarkerType::Unchecked);
    }
    if (line.indent > 0)
        format.setProperty(IndentProperty, line.indent);
    if (line.codeBlock) {
        format.setProperty(CodeBlockProperty, true);
        if (!line.language.isEmpty())
            format.setProperty(CodeLanguageProperty, line.language);
        format.setBackground(style.codeBackground);
        format.setNonBreakableLines(true);
    }
    if (line.blockquote) {
        format.setProperty(BlockquoteProperty, true);
        format.setLeftMargin(16);
    }
    // Non-list, non-code lines get a bottom margin of at least 6. A header outside a list goes
    // from 2 to 6, while a header inside a list keeps 2.
    if (line.list.isEmpty() && !line.codeBlock)
        format.setBottomMargin(std::max(format.bottomMargin(), 6.0));
    return format;
}

QTextCharFormat NoteTextDocumentAdapter::charFormat(const NoteAttributes &inlineAttributes, const NoteAttributes &line,
                                                    const Style &style)
{
    QTextCharFormat format;
    if (line.header > 0) {
        // Relative sizes follow the editor's font, and with it the text scale.
        static constexpr int adjustment[] = {0, 3, 2, 1, 0, 0, -1};
        // The clamp keeps the index within 1..6: level 1 gives +3, 2 gives +2, 3 gives +1, 4 and 5
        // give 0, and 6 gives -1. Header text is bold only visually: BoldProperty is not set, so
        // export does not mark it bold.
        format.setProperty(QTextFormat::FontSizeAdjustment, adjustment[std::clamp(line.header, 1, 6)]);
        format.setFontWeight(QFont::Bold);
    }
    // Code-block lines get the monospace font without CodeProperty, so their runs export without
    // inline code.
    if (line.codeBlock || inlineAttributes.code) {
        format.setFontFamilies({QStringLiteral("monospace")});
        format.setFontFixedPitch(true);
    }
    if (line.blockquote)
        format.setForeground(style.quote);
    // The text item draws no block backgrounds: code lines carry theirs on the text.
    if (line.codeBlock)
        format.setBackground(style.codeBackground);
    // Only the custom properties below are read back by inlineAttributes; the font settings are
    // for display.
    if (inlineAttributes.bold) {
        format.setProperty(BoldProperty, true);
        format.setFontWeight(QFont::Bold);
    }
    if (inlineAttributes.italic) {
        format.setProperty(ItalicProperty, true);
        format.setFontItalic(true);
    }
    if (inlineAttributes.strike) {
        format.setProperty(StrikeProperty, true);
        format.setFontStrikeOut(true);
        format.setForeground(style.quote); // also dimmed: not every text item draws the line
    }
    if (inlineAttributes.code) {
        format.setProperty(CodeProperty, true);
        format.setBackground(style.codeBackground);
    }
    // A strike or quote colour set earlier is replaced by the link colour here.
    if (inlineAttributes.link) {
        format.setProperty(LinkProperty, *inlineAttributes.link);
        format.setAnchor(true);
        format.setAnchorHref(*inlineAttributes.link);
        format.setFontUnderline(true);
        format.setForeground(style.link);
    }
    return format;
}

// Only custom properties are read. The header is clamped to 0..6, a negative indent becomes 0, and
// a language is read only on code blocks.
NoteAttributes NoteTextDocumentAdapter::lineAttributes(const QTextBlockFormat &format)
{
    NoteAttributes line;
    if (format.hasProperty(HeaderProperty))
        line.header = std::clamp(format.intProperty(HeaderProperty), 0, 6);
    if (format.hasProperty(ListProperty)) {
        line.list = format.stringProperty(ListProperty);
        // The text item ticks a box clicked right on it by itself, changing only the
        // marker: the marker, which is what is drawn, says whether a task is done.
        if (line.list == QLatin1String("checked") || line.list == QLatin1String("unchecked")) {
            if (format.marker() == QTextBlockFormat::MarkerType::Checked)
                line.list = QStringLiteral("checked");
            else if (format.marker() == QTextBlockFormat::MarkerType::Unchecked)
                line.list = QStringLiteral("unchecked");
        }
    }
    if (format.hasProperty(IndentProperty))
        line.indent = std::max(0, format.intProperty(IndentProperty));
    line.codeBlock = format.boolProperty(CodeBlockProperty);
    if (line.codeBlock)
        line.language = format.stringProperty(CodeLanguageProperty);
    line.blockquote = format.boolProperty(BlockquoteProperty);
    return line;
}

// A missing property reads as false. link is set only when the property exists, so an empty href
// stays distinct from no link.
NoteAttributes NoteTextDocumentAdapter::inlineAttributes(const QTextCharFormat &format)
{
    NoteAttributes run;
    run.bold = format.boolProperty(BoldProperty);
    run.italic = format.boolProperty(ItalicProperty);
    run.strike = format.boolProperty(StrikeProperty);
    run.code = format.boolProperty(CodeProperty);
    if (format.hasProperty(LinkProperty))
        run.link = format.stringProperty(LinkProperty);
    return run;
}

// The width cap applies first, then the pixel cap. 4000x3000 with maxWidth 800 gives a scale of
// 0.2 and 800x600, if 480000 is within maxImagePixels. A scale of 1 or more returns the size
// unchanged, so images are never enlarged. A maxWidth of 0 or less means no width cap.
QSize NoteTextDocumentAdapter::shownImageSize(const QSize &size, int maxWidth)
{
    if (!size.isValid() || size.isEmpty())
        return {};
    double scale = 1.0;
    if (maxWidth > 0 && size.width() > maxWidth)
        scale = double(maxWidth) / size.width();
    // Computed in double so that width times height cannot overflow int.
    const double pixels = double(size.width()) * size.height() * scale * scale;
    // Area grows with the square of the scale, hence the square root.
    if (pixels > double(maxImagePixels))
        scale *= std::sqrt(double(maxImagePixels) / pixels);
    if (scale >= 1.0)
        return size;
    // Truncation with a floor of 1: 1000x1 at maxWidth 100 gives 100x1.
    return QSize(std::max(1, int(size.width() * scale)), std::max(1, int(size.height() * scale)));
}

// An empty source, or a cursor without a document, inserts nothing; no alt is stored.
void NoteTextDocumentAdapter::insertImage(QTextCursor &cursor, const QString &source, const Style &style)
{
    if (source.isEmpty() || !cursor.document())
        return;
    cursor.insertImage(imageFormat(cursor.document(), source, style.imageWidth));
}

// Loads every line in one slice, so finish runs before this returns.
void NoteTextDocumentAdapter::load(QTextDocument *target, const NoteDocument &document, const Style &style)
{
    NoteTextDocumentLoader loader(target, document, style);
    loader.loadLines(std::numeric_limits<qsizetype>::max());
}

namespace {
const NoteDocument &exportedOperations(QTextBlock block);
} // namespace

// The lines are taken once. When done() already holds, the loader finishes at once.
NoteTextDocumentLoader::NoteTextDocumentLoader(QTextDocument *target, const NoteDocument &document,
                                               const NoteEditorStyle &style)
    : m_target(target)
    , m_lines(NoteDocuments::lines(document))
    , m_style(style)
{
    // Undo stays off until finish, which runs only once loadLines has loaded the last line. A
    // caller that stops early leaves undo off. Turning it off keeps the load out of the undo
    // history.
    m_target->setUndoRedoEnabled(false);
    m_target->clear();
    if (done())
        finish();
}

// Marking the document unmodified keeps the loaded text from counting as an edit.
void NoteTextDocumentLoader::finish()
{
    m_target->setUndoRedoEnabled(true);
    m_target->setModified(false);
}

// Appends up to count lines and returns true once all are in. With 250 lines and count 100, the
// calls return false, false, then true. m_lists and m_orderedAt persist between calls, so a list
// that spans two slices keeps one numbering.
bool NoteTextDocumentLoader::loadLines(qsizetype count)
{
    if (done())
        return true;
    using Adapter = NoteTextDocumentAdapter;
    // Each line is a block of its own: the first goes into the empty block there is.
    const int firstBlock = m_next == 0 ? 0 : m_target->blockCount();
    QTextCursor cursor(m_target);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // Taking the minimum first keeps m_next + count from overflowing when load passes the largest
    // qsizetype.
    const qsizetype end = m_next + std::min(count, m_lines.size() - m_next);
    for (; m_next < end; ++m_next) {
        const NoteLine &line = m_lines.at(m_next);
        const NoteAttributes &attributes = line.attributes;
        QTextBlockFormat format = Adapter::blockFormat(attributes, m_style);
        QTextList *list = nullptr;
        if (!attributes.list.isEmpty()) {
            const int level = std::max(0, attributes.indent);
            const bool ordered = attributes.list == QLatin1String("ordered");
            // Returning to a shallower level drops the deeper lists, so a later deeper item starts
            // a fresh list.
            if (m_lists.size() > level + 1) {
                m_lists.resize(level + 1);
                m_orderedAt.resize(level + 1);
            }
            // A list is reused only at the same level and of the same kind, so a bullet line after
            // an ordered one starts a new list. The object index in the format joins the new block
            // to that list.
            if (m_lists.size() == level + 1 && m_lists[level] && m_orderedAt[level] == ordered) {
                list = m_lists[level];
                format.setObjectIndex(list->objectIndex());
            }
        } else {
            // A non-list line ends every open list, so numbering restarts after it.
            m_lists.clear();
            m_orderedAt.clear();
        }
        const QTextCharFormat blockChars = Adapter::charFormat({}, attributes, m_style);
        // The first line takes the empty block that clear() leaves, so no stray empty block
        // remains at the top.
        if (m_next == 0) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(blockChars);
        } else {
            cursor.insertBlock(format, blockChars);
        }
        // Skipped levels are padded with null: indent 2 directly under indent 0 leaves level 1
        // empty.
        if (!attributes.list.isEmpty() && !list) {
            const int level = std::max(0, attributes.indent);
            list = cursor.createList(listFormat(attributes));
            while (m_lists.size() <= level) {
                m_lists.append(nullptr);
                m_orderedAt.append(false);
            }
            m_lists[level] = list;
            m_orderedAt[level] = attributes.list == QLatin1String("ordered");
        }
        for (const NoteRun &run : line.runs) {
            if (run.isImage())
                cursor.insertImage(imageFormat(m_target, run.image, m_style.imageWidth, run.alt));
            else
                cursor.insertText(run.text, Adapter::charFormat(run.attributes, attributes, m_style));
        }
    }
    cursor.endEditBlock();
    // What the first save copies out is read while the slice is at hand: a save after
    // opening then costs what one after an edit does.
    for (QTextBlock block = m_target->findBlockByNumber(firstBlock); block.isValid(); block = block.next())
        (void)exportedOperations(block);
    if (!done())
        return false;
    finish();
    return true;
}

// Character formats carry looks taken from the line (header size, code font, quote colour), so
// changing a line recomputes them. Each text fragment's inline attributes are read first and then
// re-applied under the new line attributes. Image fragments are left out, so their image formats
// stay.
void NoteTextDocumentAdapter::setLineAttributes(const QTextBlock &block, const NoteAttributes &line, const Style &style)
{
    struct Piece
    {
        int start;
        int end;
        NoteAttributes attributes;
    };
    QList<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid() && !fragment.charFormat().isImageFormat())
            pieces.append({fragment.position(), fragment.position() + fragment.length(),
                           inlineAttributes(fragment.charFormat())});
    }
    QTextBlockFormat format = blockFormat(line, style);
    // Keeps the block in its current list; relist regroups lists.
    format.setObjectIndex(block.blockFormat().objectIndex());
    QTextCursor cursor(block);
    cursor.setBlockFormat(format);
    cursor.setBlockCharFormat(charFormat({}, line, style));
    for (const Piece &piece : pieces) {
        cursor.setPosition(piece.start);
        cursor.setPosition(piece.end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(charFormat(piece.attributes, line, style));
    }
}

// The range is clipped to the block holding start, excluding its separator. For a block at 10 with
// length 6, start 12 and end 30 format 12..15. The given attributes replace those already in the
// range rather than adding to them.
void NoteTextDocumentAdapter::setInlineAttributes(QTextDocument *target, int start, int end,
                                                  const NoteAttributes &inlineAttributes, const Style &style)
{
    const QTextBlock block = target->findBlock(start);
    if (!block.isValid() || end <= start)
        return;
    const NoteAttributes line = lineAttributes(block.blockFormat());
    QTextCursor cursor(target);
    cursor.setPosition(start);
    cursor.setPosition(std::min(end, block.position() + block.length() - 1), QTextCursor::KeepAnchor);
    cursor.setCharFormat(charFormat(inlineAttributes, line, style));
}

// Regroups lists after edits, using the loader's rules: consecutive list lines at the same level
// and of the same kind share a list, and a non-list line ends all lists and loses any list
// membership.
void NoteTextDocumentAdapter::relist(QTextDocument *target)
{
    QList<QTextList *> lists;
    QList<bool> orderedAt;
    QSet<QTextList *> used;
    for (QTextBlock block = target->begin(); block.isValid(); block = block.next()) {
        const NoteAttributes line = lineAttributes(block.blockFormat());
        QTextList *current = block.textList();
        if (line.list.isEmpty()) {
            lists.clear();
            orderedAt.clear();
            if (current) {
                QTextBlockFormat format = block.blockFormat();
                format.setObjectIndex(-1);
                QTextCursor(block).setBlockFormat(format);
            }
            continue;
        }
        const int level = std::max(0, line.indent);
        const bool ordered = line.list == QLatin1String("ordered");
        if (lists.size() > level + 1) {
            lists.resize(level + 1);
            orderedAt.resize(level + 1);
        }
        while (lists.size() <= level) {
            lists.append(nullptr);
            orderedAt.append(false);
        }
        // An open list at this level of the same kind takes precedence.
        QTextList *wanted = lists[level] && orderedAt[level] == ordered ? lists[level] : nullptr;
        // Otherwise the block keeps its own list if it matches indent and kind and no earlier
        // group claimed it. used makes the part after a break get a new list instead of rejoining
        // the one before.
        if (!wanted && current && !used.contains(current) && current->format().indent() == level + 1 &&
            (current->format().style() == QTextListFormat::ListDecimal) == ordered)
            wanted = current;
        if (!wanted) {
            QTextCursor cursor(block);
            wanted = cursor.createList(listFormat(line));
        } else if (wanted != current) {
            QTextBlockFormat format = block.blockFormat();
            format.setObjectIndex(wanted->objectIndex());
            QTextCursor(block).setBlockFormat(format);
        }
        used.insert(wanted);
        lists[level] = wanted;
        orderedAt[level] = ordered;
    }
}

namespace {

// What a block was exported as, kept on the block: the autosave copies a large note out
// on the UI thread, and between two saves only a few blocks change. The block's text and
// the indices of its formats say whether it still holds what was exported (format
// indices name one format each for the document's life; clear() drops the blocks).
struct ExportedBlock final : QTextBlockUserData
{
    QString text;
    QList<int> formats; // the block format, then each fragment's character format and length
    // Returned by reference while the block holds this data; exportDocument copies it at once.
    NoteDocument operations;
};

// Format index 3 with fragments (5, length 4) and (7, length 2) gives [3, 5, 4, 7, 2]. Lengths
// tell apart the same text and formats split at different points.
QList<int> formatsOf(const QTextBlock &block)
{
    QList<int> formats{block.blockFormatIndex()};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid())
            formats << fragment.charFormatIndex() << fragment.length();
    }
    return formats;
}

// The export is redone when there is no ExportedBlock, when the block's text differs, or when its
// format list differs. Other user data types fail the cast and are replaced. The block takes
// ownership of the new data.
const NoteDocument &exportedOperations(QTextBlock block)
{
    QString text = block.text();
    QList<int> formats = formatsOf(block);
    auto *exported = dynamic_cast<ExportedBlock *>(block.userData());
    if (!exported || exported->text != text || exported->formats != formats) {
        exported = new ExportedBlock;
        exported->text = std::move(text);
        exported->formats = std::move(formats);
        exported->operations = NoteTextDocumentAdapter::exportBlock(block);
        block.setUserData(exported);
    }
    return exported->operations;
}

} // namespace

// Every block contributes its runs followed by a newline operation carrying its line attributes.
NoteDocument NoteTextDocumentAdapter::exportDocument(const QTextDocument *source)
{
    NoteDocument document;
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next())
        document.append(exportedOperations(block));
    return document;
}

// A text fragment gives one text operation. An image fragment gives one image operation per
// U+FFFC, since adjacent images with the same format can share a fragment. Images without a source
// are dropped.
NoteDocument NoteTextDocumentAdapter::exportBlock(const QTextBlock &block)
{
    NoteDocument document;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        QString text = fragment.text();
        if (format.isImageFormat()) {
            const QString image = format.stringProperty(ImageSourceProperty);
            std::optional<QString> alt;
            if (format.hasProperty(ImageAltProperty))
                alt = format.stringProperty(ImageAltProperty);
            for (const QChar c : text) {
                if (c == objectReplacement && !image.isEmpty())
                    document.append(NoteOp::imageOp(image, alt));
            }
            continue;
        }
        // A soft break becomes a newline inside the run's text.
        text.replace(lineSeparator, QLatin1Char('\n'));
        text.remove(objectReplacement);
        if (!text.isEmpty())
            document.append(NoteOp::textOp(text, inlineAttributes(format)));
    }
    document.append(NoteOp::textOp(QStringLiteral("\n"), lineAttributes(block.blockFormat())));
    return NoteDocuments::normalized(document);
}

} // namespace tarnu
