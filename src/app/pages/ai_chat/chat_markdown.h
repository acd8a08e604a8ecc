#pragma once

#include <QColor>
#include <QString>

namespace tarnu {

// Assistant answers as rich text that shows without fetching anything: images become
// their alt text and raw HTML is dropped before the markdown is read.
namespace ChatMarkdown {

QString withoutImages(const QString &markdown);
// GitHub-flavoured markdown to the rich text of a TextEdit: inline code and links
// in codeColor, code blocks and quotations on panelColor, text at pixelSize.
QString toRichText(const QString &markdown, int pixelSize, const QColor &codeColor, const QColor &panelColor);
// Only http and https links with a host open.
bool isOpenableLink(const QString &link);

} // namespace ChatMarkdown

} // namespace tarnu
