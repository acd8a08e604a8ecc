/*
 * Helpers that turn chat answers into Qt rich text. splitBlocks cuts markdown into top-level
 * blocks, using the start lines that the cmark-gfm parser reports. toRichText renders markdown
 * through QTextDocument: it reduces images to their alt text and recolours code, quotes, links and
 * tables. isOpenableLink accepts only http and https links that have a host. ChatAnswerBlocks
 * feeds each block back into toRichText, with the answer's reference definitions appended.
 */
#include "chat_markdown.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <memory>
#include <mutex>

namespace tarnu::ChatMarkdown {

// Rendering keeps image alt text but never an image, so nothing is loaded from a target.
QString withoutImages(const QString &markdown)
{
    // ![alt](target "title") and ![alt][ref]: only the alt text stays.
    static const QRegularExpression inlineImage(
        QStringLiteral("!\\[((?:[^\\]\\\\]|\\\\.)*)\\]\\((?:[^()]|\\([^)]*\\))*\\)"));
    static const QRegularExpression referenceImage(QStringLiteral("!\\[((?:[^\\]\\\\]|\\\\.)*)\\]\\[[^\\]]*\\]"));
    // Text without "![" is returned as it is, without running either expression.
    if (!markdown.contains(QLatin1String("![")))
        return markdown;
    QString result = markdown;
    // Capture 1 is the alt text with its escapes kept. For example, ![a cat](x.png "t") becomes "a
    // cat". The target may contain one level of parentheses.
    result.replace(inlineImage, QStringLiteral("\\1"));
    result.replace(referenceImage, QStringLiteral("\\1"));
    // What is left of "![" cannot start an image any more.
    result.replace(QLatin1String("!["), QLatin1String("!\\["));
    return result;
}

namespace {

QColor mix(const QColor &a, const QColor &b, double share)
{
    // Blends per channel and drops alpha, so the result is opaque. share 0 gives a, 1 gives b, and
    // mix(black, white, 0.35) gives a grey at 0.35.
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// Tables read as one grid: single collapsed borders, room around the cell text and a
// bold header row (the importer leaves the first header cell plain).
void styleTables(QTextFrame *frame, const QColor &codeColor, const QColor &panelColor)
{
    const QList<QTextFrame *> children = frame->childFrames();
    for (QTextFrame *child : children) {
        if (auto *table = qobject_cast<QTextTable *>(child)) {
            QTextTableFormat format = table->format();
            format.setBorderCollapse(true);
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            // The border is the panel colour pulled 35% toward the code colour, so it stays
            // visible on the panel without being as strong as the accent.
            format.setBorderBrush(mix(panelColor, codeColor, 0.35));
            format.setCellSpacing(0);
            format.setCellPadding(6);
            table->setFormat(format);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            for (int column = 0; column < table->columns(); ++column) {
                // Row 0 is treated as the header row: its cells get the panel background, and
                // their whole text is selected and made bold.
                QTextTableCell cell = table->cellAt(0, column);
                QTextCharFormat cellFormat = cell.format();
                cellFormat.setBackground(panelColor);
                cell.setFormat(cellFormat);
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                cursor.mergeCharFormat(bold);
            }
        }
        // Recursing into every child frame also reaches tables that are nested in other frames.
        styleTables(child, codeColor, panelColor);
    }
}

cmark_node *parseBlocks(const QByteArray &utf8)
{
    static std::once_flag registered;
    // call_once registers the extensions a single time, even when several threads render at once.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                       cmark_parser_free);
    // On failure splitBlocks sees no document and falls back to one block for the whole text.
    if (!parser)
        return nullptr;
    // A table is one block only when the parser knows tables.
    if (cmark_syntax_extension *table = cmark_find_syntax_extension("table"))
        cmark_parser_attach_syntax_extension(parser.get(), table);
    cmark_parser_feed(parser.get(), utf8.constData(), size_t(utf8.size()));
    // The caller owns the returned document node; the parser itself is freed by unique_ptr on
    // return.
    return cmark_parser_finish(parser.get());
}

QString joinedLines(const QStringList &lines, int from, int to)
{
    QString text;
    for (int i = from; i < to; ++i) {
        // Joins lines from..to-1 with "\n", so the range is half-open.
        if (i > from)
            text += QLatin1Char('\n');
        text += lines.at(i);
    }
    // Trailing blank space changes nothing shown, and would re-render a block for
    // every newline that streams in.
    qsizetype end = text.size();
    // For example, "para\n\n" becomes "para".
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

MarkdownBlocks splitBlocks(const QString &markdown)
{
    MarkdownBlocks result;
    QString text = markdown;
    // CRLF and bare CR are normalised first, so that cmark's line numbers match the indices of the
    // split lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));

    // Matches a link reference definition: up to three spaces, [label]:, then something that is
    // not a space. The contains check spares the expression for most lines.
    static const QRegularExpression referenceLine(QStringLiteral("^ {0,3}\\[[^\\]]+\\]:\\s*\\S"));
    QStringList references;
    for (const QString &line : lines) {
        if (line.contains(QLatin1String("]:")) && referenceLine.match(line).hasMatch())
            references << line;
    }
    result.references = references.join(QLatin1Char('\n'));

    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(parseBlocks(text.toUtf8()), cmark_node_free);
    QList<int> starts;
    if (document) {
        for (cmark_node *node = cmark_node_first_child(document.get()); node; node = cmark_node_next(node)) {
            // A document that opens with a table shows an empty line above it: a table
            // stays in the block before it.
            if (!starts.isEmpty() && qstrcmp(cmark_node_get_type_string(node), "table") == 0)
                continue;
            // cmark lines are 1-based. A start is kept only when it is in range and beyond the
            // previous one, so blocks never overlap or go backwards.
            const int start = cmark_node_get_start_line(node) - 1;
            if (start >= 0 && start < lines.size() && (starts.isEmpty() || start > starts.last()))
                starts << start;
        }
    }
    // When there is no document or no usable start, the whole text is one block, or none if it is
    // blank.
    if (starts.isEmpty()) {
        const QString whole = joinedLines(lines, 0, int(lines.size()));
        if (!whole.trimmed().isEmpty())
            result.blocks << whole;
        return result;
    }
    // Lines before the first block (blank, or reference definitions) belong to it.
    starts[0] = 0;
    for (int i = 0; i < starts.size(); ++i) {
        const int end = i + 1 < starts.size() ? starts.at(i + 1) : int(lines.size());
        const QString block = joinedLines(lines, starts.at(i), end);
        // A block made only of blank lines is dropped.
        if (!block.trimmed().isEmpty())
            result.blocks << block;
    }
    return result;
}

QString toRichText(const QString &markdown, int pixelSize, const QColor &codeColor, const QColor &panelColor)
{
    QTextDocument document;
    QFont font = QGuiApplication::font();
    // A pixel size of zero or less is raised to 1, so the font stays valid.
    font.setPixelSize(qMax(1, pixelSize));
    document.setDefaultFont(font);
    // GitHub dialect, with raw HTML left uninterpreted.
    document.setMarkdown(withoutImages(markdown), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                                  QTextDocument::MarkdownNoHTML));
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        // A code block is recognised by a fence or language property, or by a fixed-pitch
        // character format.
        const bool codeBlock = format.hasProperty(QTextFormat::BlockCodeFence) ||
                               format.hasProperty(QTextFormat::BlockCodeLanguage) ||
                               block.charFormat().fontFixedPitch();
        const bool quote = format.hasProperty(QTextFormat::BlockQuoteLevel);
        if (codeBlock || quote) {
            QTextBlockFormat panel;
            panel.setBackground(panelColor);
            // Quotes also get a left margin of 12 on top of the panel background.
            if (quote)
                panel.setLeftMargin(12);
            // Merging at the block's position applies the panel format to this block only.
            cursor.setPosition(block.position());
            cursor.mergeBlockFormat(panel);
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Inline code and links take the accent colour (the default link blue is
            // unreadable on dark themes).
            if (!fragment.isValid() || !(fragment.charFormat().fontFixedPitch() || fragment.charFormat().isAnchor()))
                continue;
            QTextCharFormat code;
            code.setForeground(codeColor);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(code);
        }
    }
    // Tables are styled after the pass over the blocks, as frames under the root frame.
    styleTables(document.rootFrame(), codeColor, panelColor);
    return document.toHtml();
}

bool isOpenableLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace tarnu::ChatMarkdown
