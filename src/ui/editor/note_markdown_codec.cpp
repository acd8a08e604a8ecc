#include "ui/editor/note_markdown_codec.h"

#include "core/logging.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tarnu {

namespace {

// ---------------------------------------------------------------------------------
// Reading: the parser's tree becomes a small element tree named like HTML elements
// (p, h1-h6, blockquote, ul, ol, li, pre, hr, em, strong, del, code, a, img, br,
// input, table, tr, td), which the walk below turns into the document.

struct MdNode
{
    bool isText = false;
    bool blockText = false; // a raw HTML block: never merged with its neighbours
    QString text;           // a text node's text
    QString tag;            // an element's tag
    QString target;         // "href" of a, "src" of img
    QString info;           // a code block's fence info, an image's description
    bool described = false; // an image with a description of its own
    bool checkbox = false;  // input type=checkbox
    bool checked = false;
    std::vector<MdNode> children;
};

MdNode textNode(const QString &text, bool block = false)
{
    MdNode node;
    node.isText = true;
    node.blockText = block;
    node.text = text;
    return node;
}

MdNode element(const QString &tag)
{
    MdNode node;
    node.tag = tag;
    return node;
}

void appendChild(MdNode &parent, MdNode child)
{
    // Neighbouring inline texts form one text node, so "a\nb" is one insert.
    if (child.isText && !child.blockText && !parent.children.empty()) {
        MdNode &last = parent.children.back();
        if (last.isText && !last.blockText) {
            last.text += child.text;
            return;
        }
    }
    parent.children.push_back(std::move(child));
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

QString typeString(cmark_node *node)
{
    const char *name = cmark_node_get_type_string(node);
    return name ? QString::fromLatin1(name) : QString();
}

bool isInline(cmark_node *node)
{
    return (cmark_node_get_type(node) & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

// The plain text of an image's description, as a reader shows it; line breaks inside
// become spaces, as they are drawn. Iterative: a description can nest deeply.
QString imageDescription(cmark_node *image)
{
    QString text;
    cmark_iter *iter = cmark_iter_new(image);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            text += literalOf(node);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return text;
}

struct Converted
{
    std::optional<MdNode> node;
    bool descend = false; // the parser node's children become the element's children
};

Converted convertShallow(cmark_node *node)
{
    Converted result;
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH:
        result.node = element(QStringLiteral("p"));
        result.descend = true;
        return result;
    case CMARK_NODE_HEADING:
        result.node = element(QStringLiteral("h") + QString::number(cmark_node_get_heading_level(node)));
        result.descend = true;
        return result;
    case CMARK_NODE_BLOCK_QUOTE:
        result.node = element(QStringLiteral("blockquote"));
        result.descend = true;
        return result;
    case CMARK_NODE_LIST:
        result.node =
            element(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? QStringLiteral("ol") : QStringLiteral("ul"));
        result.descend = true;
        return result;
    case CMARK_NODE_ITEM:
        result.node = element(QStringLiteral("li"));
        result.descend = true;
        return result;
    case CMARK_NODE_CODE_BLOCK: {
        MdNode pre = element(QStringLiteral("pre"));
        const char *info = cmark_node_get_fence_info(node);
        pre.info = info ? QString::fromUtf8(info) : QString();
        pre.children.push_back(textNode(literalOf(node)));
        result.node = std::move(pre);
        return result;
    }
    case CMARK_NODE_HTML_BLOCK: {
        QString text = literalOf(node);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        result.node = textNode(text, true);
        return result;
    }
    case CMARK_NODE_THEMATIC_BREAK:
        result.node = element(QStringLiteral("hr"));
        return result;
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
        result.node = textNode(literalOf(node));
        return result;
    case CMARK_NODE_SOFTBREAK:
        result.node = textNode(QStringLiteral("\n"));
        return result;
    case CMARK_NODE_LINEBREAK:
        result.node = element(QStringLiteral("br"));
        return result;
    case CMARK_NODE_CODE: {
        MdNode code = element(QStringLiteral("code"));
        code.children.push_back(textNode(literalOf(node)));
        result.node = std::move(code);
        return result;
    }
    case CMARK_NODE_EMPH:
        result.node = element(QStringLiteral("em"));
        result.descend = true;
        return result;
    case CMARK_NODE_STRONG:
        result.node = element(QStringLiteral("strong"));
        result.descend = true;
        return result;
    case CMARK_NODE_LINK: {
        MdNode link = element(QStringLiteral("a"));
        const char *url = cmark_node_get_url(node);
        link.target = url ? QString::fromUtf8(url) : QString();
        result.node = std::move(link);
        result.descend = true;
        return result;
    }
    case CMARK_NODE_IMAGE: {
        // The description is kept as the plain text of the image's children.
        MdNode image = element(QStringLiteral("img"));
        const char *url = cmark_node_get_url(node);
        image.target = url ? QString::fromUtf8(url) : QString();
        image.info = imageDescription(node);
        // "image" is what the writer puts for an image without a description.
        image.described = image.info != QLatin1String("image");
        result.node = std::move(image);
        return result;
    }
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        result.node = textNode(QStringLiteral("[^") + literalOf(node) + QStringLiteral("]"));
        return result;
    case CMARK_NODE_FOOTNOTE_DEFINITION:
        result.node = element(QStringLiteral("footnote"));
        result.descend = true;
        return result;
    default:
        break;
    }
    const QString type = typeString(node);
    if (type == QLatin1String("strikethrough"))
        result.node = element(QStringLiteral("del"));
    else if (type == QLatin1String("table"))
        result.node = element(QStringLiteral("table"));
    else if (type == QLatin1String("table_row") || type == QLatin1String("table_header"))
        result.node = element(QStringLiteral("tr"));
    else if (type == QLatin1String("table_cell"))
        result.node = element(QStringLiteral("td"));
    else
        result.node = element(isInline(node) ? QStringLiteral("span") : QStringLiteral("div"));
    result.descend = true;
    return result;
}

bool isTaskItem(cmark_node *node)
{
    return cmark_node_get_type(node) == CMARK_NODE_ITEM && typeString(node) == QLatin1String("tasklist");
}

// Whether a task item is ticked, read from its own marker in the source: the parser's
// answer also turns on at a "[x]" anywhere later in the item's first line.
bool tickedInSource(cmark_node *item, const QList<QByteArrayView> &sourceLines)
{
    const int line = cmark_node_get_start_line(item);
    const int column = cmark_node_get_start_column(item);
    if (line >= 1 && line <= sourceLines.size() && column >= 1) {
        const QByteArrayView text = sourceLines.at(line - 1);
        qsizetype i = column - 1;
        if (i < text.size() && (text[i] == '-' || text[i] == '*' || text[i] == '+')) {
            ++i;
        } else {
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
            if (i < text.size() && (text[i] == '.' || text[i] == ')'))
                ++i;
        }
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i + 2 < text.size() && text[i] == '[' && text[i + 2] == ']')
            return text[i + 1] == 'x' || text[i + 1] == 'X';
    }
    return cmark_gfm_extensions_get_tasklist_item_checked(item);
}

// The first paragraph of an item that holds only a box ("[ ]" or "[x]") with white space
// after it in the source: the item is an empty task. The task extension takes that form
// itself except where it does not reach (inside a quotation); a box that ends its line
// without white space stays the text it is. Null when the item is no such task.
cmark_node *emptyTaskBox(cmark_node *item, const QList<QByteArrayView> &sourceLines)
{
    if (cmark_node_get_type(item) != CMARK_NODE_ITEM || isTaskItem(item))
        return nullptr;
    cmark_node *paragraph = cmark_node_first_child(item);
    if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH)
        return nullptr;
    cmark_node *text = cmark_node_first_child(paragraph);
    if (!text || cmark_node_get_type(text) != CMARK_NODE_TEXT || cmark_node_next(text))
        return nullptr;
    const QString box = literalOf(text).toLower();
    if (box != QLatin1String("[ ]") && box != QLatin1String("[x]"))
        return nullptr;
    const int line = cmark_node_get_end_line(text);
    const int after = cmark_node_get_end_column(text); // the column of "]", counted from 1
    if (line < 1 || line > sourceLines.size() || after < 1)
        return nullptr;
    const QByteArrayView source = sourceLines.at(line - 1);
    if (after > source.size() || source[after - 1] != ']')
        return nullptr;
    return after < source.size() && (source[after] == ' ' || source[after] == '\t') ? paragraph : nullptr;
}

MdNode checkboxFor(cmark_node *item, const QList<QByteArrayView> &sourceLines)
{
    MdNode input = element(QStringLiteral("input"));
    input.checkbox = true;
    input.checked = tickedInSource(item, sourceLines);
    return input;
}

cmark_node *parseMarkdown(const QByteArray &utf8);
MdNode convertTree(cmark_node *document, const QList<QByteArrayView> &sourceLines);

QList<QByteArrayView> sourceLinesOf(const QByteArray &utf8)
{
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start <= utf8.size();) {
        qsizetype end = utf8.indexOf('\n', start);
        if (end < 0)
            end = utf8.size();
        lines.append(QByteArrayView(utf8).sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The cells of a table row's source line, split at pipes without a backslash before
// them, the leading and trailing pipe taken off. What stands before the first pipe
// (quotation marks, indentation) is at most the first cell, which the parser has.
QList<QByteArray> rowCells(QByteArrayView row)
{
    qsizetype start = 0;
    while (start < row.size() && (row[start] == ' ' || row[start] == '\t' || row[start] == '>'))
        ++start;
    row = row.sliced(start).trimmed();
    if (row.startsWith('|'))
        row = row.sliced(1);
    QList<QByteArray> cells;
    QByteArray cell;
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
            cell += "\\|";
            ++i;
        } else if (row[i] == '|') {
            cells.append(std::exchange(cell, QByteArray()));
        } else {
            cell += row[i];
        }
    }
    if (!cell.trimmed().isEmpty())
        cells.append(cell);
    return cells;
}

// The cells of a row beyond the header's columns: the parser drops them, the row's source
// still has them. Each is read as the cell of a table of its own, so its inline markdown
// reads as it would in place. (The parser's column of a row is off when its table
// interrupted a paragraph: the whole line is read.)
std::vector<MdNode> extraCells(cmark_node *row, const QList<QByteArrayView> &sourceLines)
{
    std::vector<MdNode> cells;
    const int line = cmark_node_get_start_line(row);
    if (line < 1 || line > sourceLines.size())
        return cells;
    qsizetype parsed = 0;
    for (cmark_node *cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell))
        ++parsed;
    QList<QByteArray> pieces = rowCells(sourceLines.at(line - 1));
    while (pieces.size() > parsed && pieces.last().trimmed().isEmpty())
        pieces.removeLast();
    for (qsizetype i = parsed; i < pieces.size(); ++i) {
        const QByteArray table = "|x|\n|-|\n|" + pieces.at(i) + '|';
        MdNode td = element(QStringLiteral("td"));
        if (cmark_node *document = parseMarkdown(table)) {
            MdNode root = convertTree(document, sourceLinesOf(table));
            cmark_node_free(document);
            // #document > table > [header row, row] > td
            if (root.children.size() == 1 && root.children.front().children.size() == 2 &&
                root.children.front().children.back().children.size() == 1)
                td = std::move(root.children.front().children.back().children.front());
        }
        cells.push_back(std::move(td));
    }
    return cells;
}

// The text of a subtree that lies too deep to keep its structure.
void collectText(cmark_node *node, QString &text)
{
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
    case CMARK_NODE_CODE:
    case CMARK_NODE_HTML_INLINE:
        text += literalOf(node);
        return;
    case CMARK_NODE_CODE_BLOCK:
    case CMARK_NODE_HTML_BLOCK:
        text += literalOf(node);
        return;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        text += QLatin1Char('\n');
        return;
    default:
        return;
    }
}

// The words of a link as the reader took them from the source, escapes resolved.
QString linkText(cmark_node *link)
{
    QString text;
    for (cmark_node *child = cmark_node_first_child(link); child; child = cmark_node_next(child))
        collectText(child, text);
    return text;
}

// Whether an address the autolinker made into a link was written with "\@" in the
// source: the writer's way of keeping an address text, which the autolinker, looking
// at the text after escapes, does not see. Whatever scheme the autolinker gave the link
// ("mailto:", "xmpp:", or one written before the address), the link's words are
// compared with the source around each "\@", backslashes left out.
bool isEscapedAddress(cmark_node *link, const QString &words, const QList<QByteArrayView> &sourceLines)
{
    if (cmark_node_get_start_line(link) != 0)
        return false;
    const QByteArray address = words.toUtf8();
    const qsizetype at = address.indexOf('@');
    cmark_node *block = cmark_node_parent(link);
    while (block && cmark_node_get_start_line(block) == 0)
        block = cmark_node_parent(block);
    if (at < 0 || !block)
        return false;
    const int first = std::max(1, cmark_node_get_start_line(block));
    const int last = std::min(int(sourceLines.size()), cmark_node_get_end_line(block));
    for (int line = first; line <= last; ++line) {
        const QByteArrayView text = sourceLines.at(line - 1);
        for (qsizetype i = text.indexOf("\\@"); i >= 0; i = text.indexOf("\\@", i + 2)) {
            // The characters on both sides, backslashes left out, must be the address's.
            qsizetype k = i + 2;
            qsizetype matched = at + 1;
            while (k < text.size() && matched < address.size()) {
                if (text[k] == '\\') {
                    ++k;
                    continue;
                }
                if (text[k] != address[matched])
                    break;
                ++k;
                ++matched;
            }
            if (matched != address.size())
                continue;
            k = i - 1;
            matched = at - 1;
            while (k >= 0 && matched >= 0) {
                if (text[k] == '\\') {
                    --k;
                    continue;
                }
                if (text[k] != address[matched])
                    break;
                --k;
                --matched;
            }
            if (matched < 0)
                return true;
        }
    }
    return false;
}

// Builds the element tree without recursion: nesting beyond the depth limit is flattened
// into the text of the element at the limit.
MdNode convertTree(cmark_node *document, const QList<QByteArrayView> &sourceLines)
{
    MdNode root = element(QStringLiteral("#document"));
    std::vector<MdNode *> stack{&root};
    int collapsedLevels = 0;
    bool collapsedInline = false;
    QString collapsedText;
    cmark_node *pendingTaskParagraph = nullptr;
    std::optional<MdNode> pendingCheckbox;
    cmark_node *emptyTaskParagraph = nullptr; // the box of an empty task item: not its text

    cmark_node *node = cmark_node_first_child(document);
    while (node) {
        bool descend = false;
        if (node == emptyTaskParagraph) {
            emptyTaskParagraph = nullptr;
        } else if (collapsedLevels > 0) {
            collectText(node, collapsedText);
            if (cmark_node_first_child(node) && cmark_node_get_type(node) != CMARK_NODE_IMAGE) {
                descend = true;
                ++collapsedLevels;
            }
        } else {
            Converted converted;
            // Only a link the autolinker made (it has no place in the source) can be one.
            const QString words = cmark_node_get_type(node) == CMARK_NODE_LINK && cmark_node_get_start_line(node) == 0
                                      ? linkText(node)
                                      : QString();
            if (!words.isEmpty() && isEscapedAddress(node, words, sourceLines)) {
                // The words the link was made of, not its target: an address written
                // with its scheme ("mailto:x\@y.z") keeps the scheme.
                converted.node = textNode(words);
            } else {
                converted = convertShallow(node);
            }
            const bool hasChildren = converted.descend && cmark_node_first_child(node);
            if (hasChildren && stack.size() >= size_t(NoteMarkdownCodec::maxDepth)) {
                // Too deep: keep the words, drop the structure.
                collapsedLevels = 1;
                collapsedInline = isInline(node);
                collapsedText.clear();
                descend = true;
            } else if (converted.node) {
                MdNode &parent = *stack.back();
                if (node == pendingTaskParagraph && pendingCheckbox) {
                    converted.node->children.insert(converted.node->children.begin(), std::move(*pendingCheckbox));
                    pendingCheckbox.reset();
                    pendingTaskParagraph = nullptr;
                }
                const bool wasText = converted.node->isText;
                appendChild(parent, std::move(*converted.node));
                if (hasChildren && !wasText) {
                    stack.push_back(&parent.children.back());
                    descend = true;
                    if (isTaskItem(node)) {
                        // The checkbox leads the item's first paragraph, or the item itself.
                        cmark_node *first = cmark_node_first_child(node);
                        if (cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH) {
                            pendingTaskParagraph = first;
                            pendingCheckbox = checkboxFor(node, sourceLines);
                        } else {
                            stack.back()->children.push_back(checkboxFor(node, sourceLines));
                        }
                    } else if (cmark_node *box = emptyTaskBox(node, sourceLines)) {
                        emptyTaskParagraph = box;
                        stack.back()->children.push_back(checkboxFor(node, sourceLines));
                    }
                } else if (isTaskItem(node)) {
                    stack.back()->children.back().children.push_back(checkboxFor(node, sourceLines));
                }
            }
        }
        if (descend) {
            node = cmark_node_first_child(node);
            continue;
        }
        // Leave the node and every ancestor that has no next sibling.
        for (;;) {
            if (cmark_node *next = cmark_node_next(node)) {
                node = next;
                break;
            }
            node = cmark_node_parent(node);
            if (!node || node == document) {
                node = nullptr;
                break;
            }
            if (collapsedLevels > 0) {
                if (!isInline(node) && !collapsedText.endsWith(QLatin1Char('\n')))
                    collapsedText += QLatin1Char('\n');
                if (--collapsedLevels == 0) {
                    while (collapsedText.endsWith(QLatin1Char('\n')))
                        collapsedText.chop(1);
                    MdNode &parent = *stack.back();
                    if (collapsedInline) {
                        appendChild(parent, textNode(collapsedText));
                    } else {
                        MdNode block = element(parent.tag == QLatin1String("ul") || parent.tag == QLatin1String("ol")
                                                   ? QStringLiteral("li")
                                                   : QStringLiteral("p"));
                        block.children.push_back(textNode(collapsedText));
                        parent.children.push_back(std::move(block));
                    }
                }
            } else {
                if (typeString(node) == QLatin1String("table_row")) {
                    for (MdNode &cell : extraCells(node, sourceLines))
                        stack.back()->children.push_back(std::move(cell));
                }
                stack.pop_back();
            }
        }
    }
    return root;
}

// ---------------------------------------------------------------------------------
// The walk from the element tree to the document.

class EditorOpBuilder
{
public:
    void addText(const QString &text, const NoteAttributes &attributes = {})
    {
        if (!text.isEmpty())
            m_ops.append(NoteOp::textOp(text, attributes));
    }
    void addNewline(const NoteAttributes &attributes = {})
    {
        m_ops.append(NoteOp::textOp(QStringLiteral("\n"), attributes));
    }
    void addImage(const QString &source, const std::optional<QString> &alt)
    {
        if (!source.isEmpty())
            m_ops.append(NoteOp::imageOp(source, alt));
    }
    NoteDocument finish()
    {
        if (m_ops.isEmpty() || m_ops.last().isImage() || !m_ops.last().text.endsWith(QLatin1Char('\n')))
            addNewline();
        return std::move(m_ops);
    }

private:
    NoteDocument m_ops;
};

class DocumentWalker
{
public:
    explicit DocumentWalker(EditorOpBuilder &builder)
        : m_builder(builder)
    {}

    void appendBlock(const MdNode &node, const NoteAttributes &blockAttributes)
    {
        if (node.isText) {
            m_builder.addText(node.text);
            m_builder.addNewline(blockAttributes);
            return;
        }
        const QString &tag = node.tag;
        if (tag.size() == 2 && tag.at(0) == QLatin1Char('h') && tag.at(1) >= QLatin1Char('1') &&
            tag.at(1) <= QLatin1Char('6')) {
            appendInlineChildren(node, {});
            NoteAttributes line = blockAttributes;
            line.header = tag.at(1).digitValue();
            m_builder.addNewline(line);
        } else if (tag == QLatin1String("p")) {
            appendInlineChildren(node, {});
            m_builder.addNewline(blockAttributes);
        } else if (tag == QLatin1String("blockquote")) {
            NoteAttributes inner = blockAttributes;
            inner.blockquote = true;
            for (const MdNode &child : node.children)
                appendBlock(child, inner);
        } else if (tag == QLatin1String("pre")) {
            appendCodeBlock(node);
        } else if (tag == QLatin1String("ul")) {
            appendList(node, blockAttributes, QStringLiteral("bullet"), 0);
        } else if (tag == QLatin1String("ol")) {
            appendList(node, blockAttributes, QStringLiteral("ordered"), 0);
        } else if (tag == QLatin1String("hr")) {
            m_builder.addText(QStringLiteral("---"));
            m_builder.addNewline(blockAttributes);
        } else if (tag == QLatin1String("table")) {
            // One line per row with the cells apart, so the next save keeps the words apart.
            for (const MdNode &row : node.children) {
                if (row.isText || row.tag != QLatin1String("tr"))
                    continue;
                bool first = true;
                for (const MdNode &cell : row.children) {
                    if (!first)
                        m_builder.addText(QStringLiteral(" | "));
                    first = false;
                    appendInlineChildren(cell, {});
                }
                m_builder.addNewline(blockAttributes);
            }
        } else if (hasBlockChildren(node)) {
            // A footnote or an unknown container: its blocks keep their lines.
            for (const MdNode &child : node.children)
                appendBlock(child, blockAttributes);
        } else {
            appendInlineChildren(node, {});
            m_builder.addNewline(blockAttributes);
        }
    }

private:
    static bool isBlock(const MdNode &node)
    {
        if (node.isText)
            return node.blockText;
        static const QStringList blockTags = {
            QStringLiteral("p"),     QStringLiteral("h1"),       QStringLiteral("h2"),  QStringLiteral("h3"),
            QStringLiteral("h4"),    QStringLiteral("h5"),       QStringLiteral("h6"),  QStringLiteral("blockquote"),
            QStringLiteral("pre"),   QStringLiteral("ul"),       QStringLiteral("ol"),  QStringLiteral("hr"),
            QStringLiteral("table"), QStringLiteral("footnote"), QStringLiteral("div"), QStringLiteral("li")};
        return blockTags.contains(node.tag);
    }

    static bool hasBlockChildren(const MdNode &node)
    {
        return std::any_of(node.children.cbegin(), node.children.cend(), [](const MdNode &c) { return isBlock(c); });
    }

    void appendList(const MdNode &list, const NoteAttributes &blockAttributes, const QString &kind, int indent)
    {
        for (const MdNode &child : list.children) {
            if (!child.isText && child.tag == QLatin1String("li"))
                appendListItem(child, blockAttributes, kind, indent);
        }
    }

    void appendListItem(const MdNode &item, const NoteAttributes &blockAttributes, const QString &kind, int indent)
    {
        NoteAttributes line = blockAttributes;
        const QString task = taskListKind(item);
        line.list = task.isEmpty() ? kind : task;
        line.indent = indent > 0 ? indent : 0;
        // The parser misses task items inside a quotation: there "[ ] " or "[x] " before
        // the item's words is its checkbox, as it is everywhere else.
        if (blockAttributes.blockquote && !task.isEmpty() && !findCheckbox(item))
            m_skipCharacters = quotedTaskMarkerLength(item);
        // The item's line holds its leading inline content and its first paragraph.
        const std::vector<MdNode> &children = item.children;
        size_t i = 0;
        bool tookParagraph = false;
        for (; i < children.size(); ++i) {
            const MdNode &child = children[i];
            if (!child.isText && child.tag == QLatin1String("input"))
                continue;
            if (!child.isText && child.tag == QLatin1String("p") && !tookParagraph) {
                tookParagraph = true;
                appendInlineChildren(child, {});
                continue;
            }
            if (isBlock(child))
                break;
            appendInlineNode(child, {});
        }
        m_builder.addNewline(line);
        // Every later block (code, table, quotation, further paragraphs, HTML) becomes lines
        // of its own with its own attributes, so nothing is glued into the item's line.
        bool inlineLine = false;
        for (; i < children.size(); ++i) {
            const MdNode &child = children[i];
            if (!child.isText && child.tag == QLatin1String("input"))
                continue;
            if (!isBlock(child)) {
                appendInlineNode(child, {});
                inlineLine = true;
                continue;
            }
            if (inlineLine) {
                m_builder.addNewline(blockAttributes);
                inlineLine = false;
            }
            if (child.tag == QLatin1String("ul") || child.tag == QLatin1String("ol"))
                appendList(child, blockAttributes,
                           child.tag == QLatin1String("ol") ? QStringLiteral("ordered") : QStringLiteral("bullet"),
                           indent + 1);
            else
                appendBlock(child, blockAttributes);
        }
        if (inlineLine)
            m_builder.addNewline(blockAttributes);
    }

    static const MdNode *findCheckbox(const MdNode &node)
    {
        for (const MdNode &child : node.children) {
            if (child.isText || child.tag == QLatin1String("ul") || child.tag == QLatin1String("ol"))
                continue;
            if (child.tag == QLatin1String("input") && child.checkbox)
                return &child;
            if (const MdNode *found = findCheckbox(child))
                return found;
        }
        return nullptr;
    }

    // Whether a link has anything to show: text or an image.
    static bool hasContent(const MdNode &node)
    {
        for (const MdNode &child : node.children) {
            if (child.isText ? !child.text.isEmpty() : (child.tag == QLatin1String("img") || hasContent(child)))
                return true;
        }
        return false;
    }

    static void textContent(const MdNode &node, QString &text)
    {
        if (node.isText) {
            text += node.text;
            return;
        }
        for (const MdNode &child : node.children)
            textContent(child, text);
    }

    // The length of "[ ] " or "[x] " (with the white space around it) that leads the text
    // of the item's first paragraph and is followed by words; 0 when there is none.
    static qsizetype quotedTaskMarkerLength(const MdNode &item)
    {
        const MdNode *paragraph = nullptr;
        for (const MdNode &child : item.children) {
            if (!child.isText && child.tag == QLatin1String("p") && !child.children.empty())
                paragraph = &child;
            break;
        }
        if (!paragraph || !paragraph->children.front().isText)
            return 0;
        const MdNode *first = &paragraph->children.front();
        const QString &text = first->text;
        qsizetype i = 0;
        while (i < text.size() && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
        const QString marker = text.mid(i, 3).toLower();
        if (marker != QLatin1String("[ ]") && marker != QLatin1String("[x]"))
            return 0;
        qsizetype end = i + 3;
        if (end >= text.size() || (text.at(end) != QLatin1Char(' ') && text.at(end) != QLatin1Char('\t')))
            return 0;
        while (end < text.size() && (text.at(end) == QLatin1Char(' ') || text.at(end) == QLatin1Char('\t')))
            ++end;
        return end < text.size() || paragraph->children.size() > 1 ? end : 0;
    }

    static QString taskListKind(const MdNode &item)
    {
        if (const MdNode *checkbox = findCheckbox(item))
            return checkbox->checked ? QStringLiteral("checked") : QStringLiteral("unchecked");
        QString text;
        textContent(item, text);
        qsizetype start = 0;
        while (start < text.size() && text.at(start).isSpace())
            ++start;
        const QString head = text.mid(start, 3).toLower();
        if (head == QLatin1String("[x]"))
            return QStringLiteral("checked");
        if (head == QLatin1String("[ ]"))
            return QStringLiteral("unchecked");
        return QString();
    }

    void appendCodeBlock(const MdNode &pre)
    {
        QString text;
        textContent(pre, text);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        NoteAttributes codeLine;
        codeLine.codeBlock = true;
        codeLine.language = pre.info;
        const QStringList pieces = text.split(QLatin1Char('\n'));
        for (const QString &piece : pieces) {
            m_builder.addText(piece);
            m_builder.addNewline(codeLine);
        }
    }

    void appendInlineNode(const MdNode &node, const NoteAttributes &attributes)
    {
        if (node.isText) {
            if (m_skipCharacters > 0) {
                const qsizetype skip = std::min(m_skipCharacters, node.text.size());
                m_skipCharacters = 0;
                m_builder.addText(node.text.mid(skip), attributes);
                return;
            }
            m_builder.addText(node.text, attributes);
            return;
        }
        const QString &tag = node.tag;
        NoteAttributes inner = attributes;
        if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
            inner.bold = true;
        } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
            inner.italic = true;
        } else if (tag == QLatin1String("del") || tag == QLatin1String("s")) {
            inner.strike = true;
        } else if (tag == QLatin1String("code")) {
            inner.code = true;
        } else if (tag == QLatin1String("a")) {
            inner.link = node.target;
            if (!hasContent(node)) {
                // A link without words shows its address: the address stays in the note.
                m_builder.addText(node.target, inner);
                return;
            }
        } else if (tag == QLatin1String("img")) {
            m_builder.addImage(node.target, node.described ? std::optional<QString>(node.info) : std::nullopt);
            return;
        } else if (tag == QLatin1String("br")) {
            m_builder.addText(QStringLiteral("\n"), attributes);
            return;
        } else if (tag == QLatin1String("input")) {
            return;
        }
        appendInlineChildren(node, inner);
    }

    void appendInlineChildren(const MdNode &node, const NoteAttributes &attributes)
    {
        for (const MdNode &child : node.children)
            appendInlineNode(child, attributes);
    }

    EditorOpBuilder &m_builder;
    qsizetype m_skipCharacters = 0; // of the next text: a task marker the parser left in
};

cmark_node *parseMarkdown(const QByteArray &utf8)
{
    static std::once_flag registered;
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    const int options = CMARK_OPT_FOOTNOTES;
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(options), cmark_parser_free);
    if (!parser)
        return nullptr;
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser.get(), extension);
        else
            qCWarning(lcUi).noquote() << "[NoteMarkdownCodec.markdownToDocument] Missing extension:" << name;
    }
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    return cmark_parser_finish(parser.get());
}

// ---------------------------------------------------------------------------------
// Writing.

bool isWhiteSpace(QChar c)
{
    return c.isSpace();
}

// Text of a line that must read back as text: markup characters get a backslash.
QString escapeText(const QString &text, bool atLineStart)
{
    QString out;
    out.reserve(text.size() + 8);
    qsizetype i = 0;
    if (atLineStart && !text.isEmpty()) {
        const QChar first = text.at(0);
        if (first == QLatin1Char(' ')) {
            // Leading spaces are stripped on reading, and four make a code block.
            out += QStringLiteral("&#32;");
            i = 1;
        } else if (first == QLatin1Char('\t')) {
            out += QStringLiteral("&#9;");
            i = 1;
        } else if (first == QLatin1Char('#') || first == QLatin1Char('>') || first == QLatin1Char('-') ||
                   first == QLatin1Char('+')) {
            out += QLatin1Char('\\');
            out += first;
            i = 1;
        } else if (first.isDigit() && first.unicode() < 128) {
            qsizetype digits = 0;
            while (digits < text.size() && text.at(digits).unicode() < 128 && text.at(digits).isDigit())
                ++digits;
            if (digits < text.size() && (text.at(digits) == QLatin1Char('.') || text.at(digits) == QLatin1Char(')'))) {
                out += text.left(digits);
                out += QLatin1Char('\\');
                out += text.at(digits);
                i = digits + 1;
            }
        }
    }
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Addresses in plain text would come back as links: a backslash inside keeps
        // them text ("https\://", "www\.", "a\@b").
        if ((c == QLatin1Char(':') && text.mid(i + 1, 2) == QLatin1String("//")) || c == QLatin1Char('@') ||
            (c == QLatin1Char('.') && i >= 3 &&
             text.mid(i - 3, 3).compare(QLatin1String("www"), Qt::CaseInsensitive) == 0)) {
            out += QLatin1Char('\\');
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case '\\':
        case '*':
        case '_':
        case '[':
        case ']':
        case '`':
        case '~':
        case '<':
        case '&':
            out += QLatin1Char('\\');
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

QString escapeUrl(const QString &target)
{
    QString out;
    bool angle = false;
    for (const QChar c : target) {
        switch (c.unicode()) {
        case '\\':
        case '<':
        case '>':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '(':
        case ')':
            angle = true;
            out += c;
            break;
        default:
            if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
                angle = true;
            out += c;
            break;
        }
    }
    return angle ? QLatin1Char('<') + out + QLatin1Char('>') : out;
}

qsizetype longestRun(const QString &text, QChar of)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == of ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

qsizetype longestBacktickRun(const QString &text)
{
    return longestRun(text, QLatin1Char('`'));
}

// A code block's language as the fence's info string: the reader takes backslash
// escapes and entities there, and trims it.
QString fenceInfo(const QString &language)
{
    QString out;
    for (const QChar c : language) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('&'))
            out += QLatin1Char('\\');
        out += c == QLatin1Char('\n') || c == QLatin1Char('\r') ? QChar(QLatin1Char(' ')) : c;
    }
    return out.trimmed();
}

QString codeSpan(const QString &text)
{
    const QString fence(longestBacktickRun(text) + 1, QLatin1Char('`'));
    bool allSpaces = true;
    for (const QChar c : text)
        allSpaces = allSpaces && c == QLatin1Char(' ');
    // A reader strips one space from both ends of a span that starts and ends with one.
    const bool pad = text.startsWith(QLatin1Char('`')) || text.endsWith(QLatin1Char('`')) ||
                     (!allSpaces && text.startsWith(QLatin1Char(' ')) && text.endsWith(QLatin1Char(' ')));
    const QString padding = pad ? QStringLiteral(" ") : QString();
    return fence + padding + text + padding + fence;
}

enum class Mark { Link, Strike, Italic, Bold };

struct OpenMark
{
    Mark mark;
    QString target;
    QChar delimiter = QLatin1Char('*'); // of emphasis: "*" or "_"

    bool sameAs(const OpenMark &other) const { return mark == other.mark && target == other.target; }
};

// The marks of a piece, outermost first when their ranges end together.
QList<OpenMark> marksOf(const NoteAttributes &attributes)
{
    QList<OpenMark> marks;
    if (attributes.link)
        marks.append({Mark::Link, *attributes.link});
    if (attributes.strike)
        marks.append({Mark::Strike, {}});
    if (attributes.italic)
        marks.append({Mark::Italic, {}});
    if (attributes.bold)
        marks.append({Mark::Bold, {}});
    return marks;
}

struct Chunk
{
    QString text;
    QString image;
    NoteAttributes attributes;
    bool space = false; // white space only, not code
    QString alt;        // of an image that has a description
    bool described = false;
};

// Cuts runs into white-space and other pieces; white space at the edge of a mark's range
// loses that mark ("**a **" is no emphasis), and equal neighbours join again.
QList<Chunk> chunksOf(const QList<NoteRun> &runs)
{
    QList<Chunk> pieces;
    for (const NoteRun &run : runs) {
        if (run.isImage()) {
            pieces.append({QString(), run.image, {}, false, run.alt.value_or(QString()), run.alt.has_value()});
            continue;
        }
        if (run.attributes.code) {
            pieces.append({run.text, QString(), run.attributes, false});
            continue;
        }
        qsizetype start = 0;
        while (start < run.text.size()) {
            const bool space = isWhiteSpace(run.text.at(start));
            qsizetype end = start;
            while (end < run.text.size() && isWhiteSpace(run.text.at(end)) == space)
                ++end;
            pieces.append({run.text.mid(start, end - start), QString(), run.attributes, space});
            start = end;
        }
    }
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].space)
            continue;
        const Chunk *left = nullptr;
        const Chunk *right = nullptr;
        for (qsizetype j = i - 1; j >= 0 && !left; --j)
            if (!pieces[j].space)
                left = &pieces[j];
        for (qsizetype j = i + 1; j < pieces.size() && !right; ++j)
            if (!pieces[j].space)
                right = &pieces[j];
        NoteAttributes &a = pieces[i].attributes;
        a.bold = a.bold && left && right && left->attributes.bold && right->attributes.bold;
        a.italic = a.italic && left && right && left->attributes.italic && right->attributes.italic;
        a.strike = a.strike && left && right && left->attributes.strike && right->attributes.strike;
    }
    QList<Chunk> merged;
    for (Chunk &piece : pieces) {
        if (!merged.isEmpty() && piece.image.isEmpty() && merged.last().image.isEmpty() && !piece.attributes.code &&
            !merged.last().attributes.code && merged.last().attributes == piece.attributes) {
            merged.last().text += piece.text;
            merged.last().space = merged.last().space && piece.space;
            continue;
        }
        merged.append(std::move(piece));
    }
    return merged;
}

QString closer(const OpenMark &mark)
{
    switch (mark.mark) {
    case Mark::Link:
        return QStringLiteral("](") + escapeUrl(mark.target) + QLatin1Char(')');
    case Mark::Strike:
        return QStringLiteral("~~");
    case Mark::Italic:
        return QString(mark.delimiter);
    case Mark::Bold:
        return QString(2, mark.delimiter);
    }
    return QString();
}

QString opener(const OpenMark &mark)
{
    return mark.mark == Mark::Link ? QStringLiteral("[") : closer(mark);
}

bool containsMark(const QList<OpenMark> &marks, const OpenMark &mark)
{
    return std::any_of(marks.cbegin(), marks.cend(), [&mark](const OpenMark &m) { return m.sameAs(mark); });
}

enum class EmphasisStyle {
    Nested,    // marks nest by how far they reach, all with "*"
    Alternate, // as Nested, but an opening run that would touch a closing "*" run uses "_"
    Dropped,   // bold, italic and strike left out: the words stay, their look goes
};

// Punctuation and white space as the reader's flanking rules see them.
bool isMarkdownPunctuation(QChar c)
{
    return (c.unicode() < 128 && std::ispunct(c.unicode())) || c.isPunct();
}

// One run of emphasis delimiters written at a piece boundary.
struct DelimiterRun
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool closing = false;
    bool opening = false;
};

// Whether the reader takes the run as written: an opening run must be left-flanking only,
// a closing run right-flanking only; a run that does both is left to the rule of three.
bool readsAsWritten(const QString &out, const DelimiterRun &run)
{
    if (run.closing && run.opening)
        return false;
    const QChar before = run.start > 0 ? out.at(run.start - 1) : QChar(QLatin1Char(' '));
    const QChar after = run.end < out.size() ? out.at(run.end) : QChar(QLatin1Char(' '));
    const bool left =
        !after.isSpace() && (!isMarkdownPunctuation(after) || before.isSpace() || isMarkdownPunctuation(before));
    const bool right =
        !before.isSpace() && (!isMarkdownPunctuation(before) || after.isSpace() || isMarkdownPunctuation(after));
    return run.opening ? left && !right : right && !left;
}

QString renderChunks(const QList<Chunk> &chunks, EmphasisStyle style, bool *risky)
{
    QString out;
    QList<OpenMark> open;
    QList<DelimiterRun> runs;
    // Appends a mark's delimiter, keeping track of the runs of emphasis delimiters.
    auto write = [&](const OpenMark &mark, bool opening) {
        const QString text = opening ? opener(mark) : closer(mark);
        if (mark.mark != Mark::Link) {
            if (runs.isEmpty() || runs.last().end != out.size())
                runs.append({out.size(), out.size(), false, false});
            runs.last().end = out.size() + text.size();
            (opening ? runs.last().opening : runs.last().closing) = true;
        }
        out += text;
    };
    for (qsizetype c = 0; c < chunks.size(); ++c) {
        const Chunk &chunk = chunks[c];
        const QList<OpenMark> wanted = chunk.image.isEmpty() ? marksOf(chunk.attributes) : QList<OpenMark>();
        qsizetype keep = 0;
        while (keep < open.size() && containsMark(wanted, open[keep]))
            ++keep;
        while (open.size() > keep)
            write(open.takeLast(), false);
        // New marks open outermost first by how many pieces they span, so a mark that ends
        // sooner sits inside and closes without closing the others ("***a*b**").
        QList<std::pair<qsizetype, OpenMark>> starting;
        for (const OpenMark &mark : wanted) {
            if (containsMark(open, mark))
                continue;
            qsizetype reach = 1;
            while (c + reach < chunks.size() && chunks[c + reach].image.isEmpty() &&
                   containsMark(marksOf(chunks[c + reach].attributes), mark))
                ++reach;
            starting.append({reach, mark});
        }
        std::stable_sort(starting.begin(), starting.end(),
                         [](const auto &x, const auto &y) { return x.first > y.first; });
        for (auto &[reach, mark] : starting) {
            if (mark.mark == Mark::Link && out.endsWith(QLatin1Char('!')))
                out.insert(out.size() - 1, QLatin1Char('\\')); // "![" would start an image
            if (style == EmphasisStyle::Alternate && (mark.mark == Mark::Italic || mark.mark == Mark::Bold) &&
                out.endsWith(QLatin1Char('*')))
                mark.delimiter = QLatin1Char('_');
            write(mark, true);
            open.append(mark);
        }
        if (!chunk.image.isEmpty()) {
            if (out.endsWith(QLatin1Char('!')))
                out.insert(out.size() - 1, QLatin1Char('\\'));
            // An image inserted in the editor has no description and is written as before.
            QString alt = chunk.described ? chunk.alt : QStringLiteral("image");
            alt.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += QStringLiteral("![") + escapeText(alt, false) + QStringLiteral("](") + escapeUrl(chunk.image) +
                   QLatin1Char(')');
        } else if (chunk.attributes.code) {
            out += codeSpan(chunk.text);
        } else {
            out += escapeText(chunk.text, out.isEmpty());
        }
    }
    while (!open.isEmpty())
        write(open.takeLast(), false);
    if (risky) {
        for (const DelimiterRun &run : std::as_const(runs))
            *risky = *risky || !readsAsWritten(out, run);
    }
    // Trailing white space is stripped on reading: keep the last one as a reference.
    if (out.endsWith(QLatin1Char(' '))) {
        out.chop(1);
        out += QStringLiteral("&#32;");
    } else if (out.endsWith(QLatin1Char('\t'))) {
        out.chop(1);
        out += QStringLiteral("&#9;");
    }
    return out;
}

QList<NoteRun> runsOfChunks(const QList<Chunk> &chunks)
{
    QList<NoteRun> runs;
    for (const Chunk &chunk : chunks)
        runs.append(NoteRun{chunk.text, chunk.image, chunk.image.isEmpty() ? chunk.attributes : NoteAttributes(),
                            chunk.described ? std::optional<QString>(chunk.alt) : std::nullopt});
    return runs;
}

bool readsBackAs(const QString &inlineText, const QList<Chunk> &chunks);

// The text of a line's runs. A mark shared by neighbouring runs stays open across them.
// Where the reader's emphasis rules could take the delimiters otherwise, the line is read
// back; when neither nesting reads back as written, the emphasis is left out rather than
// letting stray "*" into the text.
QString renderInline(const QList<NoteRun> &runs)
{
    const QList<Chunk> chunks = chunksOf(runs);
    bool risky = false;
    const QString nested = renderChunks(chunks, EmphasisStyle::Nested, &risky);
    if (!risky || readsBackAs(nested, chunks))
        return nested;
    const QString alternate = renderChunks(chunks, EmphasisStyle::Alternate, nullptr);
    if (readsBackAs(alternate, chunks))
        return alternate;
    QList<NoteRun> plain = runsOfChunks(chunks);
    for (NoteRun &run : plain) {
        run.attributes.bold = false;
        run.attributes.italic = false;
        run.attributes.strike = false;
    }
    return renderChunks(chunksOf(plain), EmphasisStyle::Dropped, nullptr);
}

QString renderHeading(int level, const QList<NoteRun> &runs)
{
    QString text = renderInline(runs);
    // A closing run of "#" after a space would be taken for the heading's end marker.
    qsizetype hashes = text.size();
    while (hashes > 0 && text.at(hashes - 1) == QLatin1Char('#'))
        --hashes;
    if (hashes < text.size() &&
        (hashes == 0 || text.at(hashes - 1) == QLatin1Char(' ') || text.at(hashes - 1) == QLatin1Char('\t')))
        text.insert(text.size() - 1, QLatin1Char('\\'));
    const QString marker(level, QLatin1Char('#'));
    return text.isEmpty() ? marker : marker + QLatin1Char(' ') + text;
}

// The kind a list line reads back as: an item whose words begin with "[x]" or "[ ]" is
// a task item whatever its marker, so such a line is written as one. An empty task keeps
// the space after its box ("- [ ] "), which makes it read back as an empty task rather
// than as the text "[ ]".
QString writtenKind(const NoteLine &line)
{
    const QString &kind = line.attributes.list;
    if (kind == QLatin1String("checked") || kind == QLatin1String("unchecked"))
        return kind;
    const QString head = line.plainText().trimmed().left(3).toLower();
    if (head == QLatin1String("[x]"))
        return QStringLiteral("checked");
    if (head == QLatin1String("[ ]"))
        return QStringLiteral("unchecked");
    return kind;
}

QString listMarker(const QString &kind)
{
    if (kind == QLatin1String("ordered"))
        return QStringLiteral("1. ");
    if (kind == QLatin1String("checked"))
        return QStringLiteral("- [x] ");
    if (kind == QLatin1String("unchecked"))
        return QStringLiteral("- [ ] ");
    return QStringLiteral("- ");
}

// How far the content of a list line stands from its marker's start: where nested lists go.
int contentWidth(const QString &kind)
{
    return kind == QLatin1String("ordered") ? 3 : 2;
}

QString renderLine(const NoteLine &line)
{
    if (line.attributes.header >= 1 && line.attributes.header <= 6)
        return renderHeading(line.attributes.header, line.runs);
    return renderInline(line.runs);
}

bool isListLine(const NoteLine &line)
{
    return !line.attributes.list.isEmpty() && !line.attributes.codeBlock;
}

bool isQuoteLine(const NoteLine &line)
{
    return line.attributes.blockquote && !line.attributes.codeBlock && line.attributes.list.isEmpty();
}

bool readsBackAs(const QString &inlineText, const QList<Chunk> &chunks)
{
    NoteLine expected;
    expected.runs = runsOfChunks(chunks);
    const QList<NoteLine> wanted = NoteDocuments::lines(NoteDocuments::fromLines({expected}));
    const QList<NoteLine> back = NoteDocuments::lines(NoteMarkdownCodec::markdownToDocument(inlineText));
    return back.size() == 1 && wanted.size() == 1 && back.first().runs == wanted.first().runs;
}

// A plain line with a "|" in it: a table row, or text written like one.
bool isTableLikeLine(const NoteLine &line)
{
    return line.attributes.lineOnly().isEmpty() && !line.isBlank() && line.plainText().contains(QLatin1Char('|'));
}

// A line of a paragraph after its first: it must neither end the paragraph nor turn the
// lines above into a heading or a table.
QString renderContinuedLine(const NoteLine &line, bool continued)
{
    QString text = renderInline(line.runs);
    if (continued && text.startsWith(QLatin1Char('=')))
        text.prepend(QLatin1Char('\\')); // "===" under a line makes it a heading
    // A row of only "|", ":", "-" and spaces under another line would make the two a table.
    bool delimiterRow = text.contains(QLatin1Char('-'));
    for (const QChar c : std::as_const(text))
        delimiterRow = delimiterRow && QStringLiteral("|:- \t\\").contains(c);
    if (delimiterRow) {
        text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
        if (text.startsWith(QLatin1Char(':')))
            text.prepend(QLatin1Char('\\'));
    }
    return text;
}

} // namespace

NoteDocument NoteMarkdownCodec::plainTextDocument(const QString &text)
{
    QString body = text;
    if (!body.endsWith(QLatin1Char('\n')))
        body += QLatin1Char('\n');
    return {NoteOp::textOp(body)};
}

NoteDocument NoteMarkdownCodec::markdownToDocument(const QString &markdown)
{
    if (markdown.trimmed().isEmpty())
        return plainTextDocument(QString());
    const QByteArray utf8 = markdown.toUtf8();
    cmark_node *parsed = parseMarkdown(utf8);
    if (!parsed) {
        qCWarning(lcUi).noquote() << "[NoteMarkdownCodec.markdownToDocument] Failed: the parser answered nothing";
        return plainTextDocument(markdown);
    }
    const QList<QByteArrayView> sourceLines = sourceLinesOf(utf8);
    MdNode root = convertTree(parsed, sourceLines);
    cmark_node_free(parsed);
    EditorOpBuilder builder;
    DocumentWalker walker(builder);
    for (const MdNode &child : root.children)
        walker.appendBlock(child, {});
    return builder.finish();
}

QString NoteMarkdownCodec::markdownFromDocument(const NoteDocument &document)
{
    // Blank lines outside code blocks, and empty items that would start a list, are never
    // written, so they are taken out first: blocks of one kind on both sides of one join
    // now as they would on reading.
    QList<NoteLine> lines;
    for (const NoteLine &line : NoteDocuments::lines(document)) {
        if (line.isBlank() && !line.attributes.codeBlock &&
            (line.attributes.list.isEmpty() || lines.isEmpty() || !isListLine(lines.last()) ||
             lines.last().attributes.blockquote != line.attributes.blockquote))
            continue;
        lines.append(line);
    }
    QStringList blocks;
    qsizetype i = 0;
    while (i < lines.size()) {
        const NoteLine &line = lines[i];
        if (line.attributes.codeBlock) {
            // Code blocks come first so that their empty lines stay. Lines of another
            // language start a block of their own.
            const QString &language = line.attributes.language;
            // Backticks in the info string need a fence of tildes.
            const QChar fenceChar = language.contains(QLatin1Char('`')) ? QLatin1Char('~') : QLatin1Char('`');
            qsizetype end = i;
            qsizetype fence = 3;
            QStringList texts;
            while (end < lines.size() && lines[end].attributes.codeBlock &&
                   lines[end].attributes.language == language) {
                texts.append(lines[end].plainText());
                fence = std::max(fence, longestRun(texts.last(), fenceChar) + 1);
                ++end;
            }
            const QString marker(fence, fenceChar);
            // An info string that starts with the fence's character would lengthen the
            // fence (and then no closing fence ends it): a space keeps them apart.
            QString info = fenceInfo(language);
            if (info.startsWith(fenceChar))
                info.prepend(QLatin1Char(' '));
            blocks.append(marker + info + QLatin1Char('\n') + texts.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                          marker);
            i = end;
            continue;
        }
        if (line.isBlank()) {
            ++i;
            continue;
        }
        if (isListLine(line)) {
            // A list inside a quotation stays inside it: its lines carry "> ".
            const bool quoted = line.attributes.blockquote;
            QStringList rendered;
            QList<int> widths; // content width of the last marker at each level
            int previous = -1;
            while (i < lines.size() && isListLine(lines[i]) && lines[i].attributes.blockquote == quoted) {
                const NoteLine &item = lines[i];
                // Deeper than one step under the line before reads as lazy text.
                const int level = std::min(std::max(item.attributes.indent, 0), previous + 1);
                if (level > previous && item.isBlank()) {
                    // An empty item cannot start a nested list: it would read as the text
                    // of the line above. It holds no words, so it is left out.
                    ++i;
                    continue;
                }
                widths.resize(level);
                int prefix = 0;
                for (const int width : widths)
                    prefix += width;
                const QString kind = writtenKind(item);
                widths.append(contentWidth(kind));
                previous = level;
                QString text;
                if (item.attributes.header >= 1 && item.attributes.header <= 6)
                    text = renderLine(item);
                else
                    text = QString(prefix, QLatin1Char(' ')) + listMarker(kind) + renderInline(item.runs);
                rendered.append(quoted ? QStringLiteral("> ") + text : text);
                ++i;
            }
            blocks.append(rendered.join(QLatin1Char('\n')));
            continue;
        }
        if (isTableLikeLine(line)) {
            // Rows of a table (or text that looks like one) stay one line each, without
            // empty lines between them: one paragraph whose line ends are kept.
            QStringList rendered;
            while (i < lines.size() && isTableLikeLine(lines[i])) {
                rendered.append(renderContinuedLine(lines[i], !rendered.isEmpty()));
                ++i;
            }
            blocks.append(rendered.join(QLatin1Char('\n')));
            continue;
        }
        if (isQuoteLine(line)) {
            QStringList rendered;
            while (i < lines.size() && isQuoteLine(lines[i])) {
                if (lines[i].isBlank()) {
                    ++i; // an empty quotation line would read back as nothing
                    continue;
                }
                const QString text = renderLine(lines[i]);
                rendered.append(text.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + text);
                ++i;
            }
            // A ">" line between keeps every quotation line a paragraph of its own.
            blocks.append(rendered.join(QStringLiteral("\n>\n")));
            continue;
        }
        blocks.append(renderLine(line));
        ++i;
    }
    QStringList kept;
    for (const QString &block : blocks)
        if (!block.trimmed().isEmpty())
            kept.append(block);
    return kept.join(QStringLiteral("\n\n"));
}

} // namespace tarnu
