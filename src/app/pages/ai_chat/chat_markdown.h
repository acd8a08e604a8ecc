#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

namespace tarnu {

// Assistant answers as rich text that shows without fetching anything: images become
// their alt text and raw HTML is dropped before the markdown is read.
namespace ChatMarkdown {

QString withoutImages(const QString &markdown);
// GitHub-flavoured markdown to the rich text of a TextEdit: inline code and links
// in codeColor, code blocks and quotations on panelColor, text at pixelSize.
QString toRichText(const QString &markdown, int pixelSize, const QColor &codeColor, const QColor &panelColor);
// The top-level blocks of a markdown text, each as its own source lines with trailing
// blank space removed, so that a growing answer re-renders only the block that grows.
// Rendering the blocks one by one reads as rendering the whole: references holds the
// link reference definitions of the whole text, to be read with every block.
struct MarkdownBlocks
{
    QStringList blocks;
    QString references;
};
MarkdownBlocks splitBlocks(const QString &markdown);
// Only http and https links with a host open.
bool isOpenableLink(const QString &link);

} // namespace ChatMarkdown

} // namespace tarnu
