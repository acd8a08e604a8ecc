#include "chat_markdown.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace tarnu::ChatMarkdown {

QString withoutImages(const QString &markdown)
{
    // ![alt](target "title") and ![alt][ref]: only the alt text stays.
    static const QRegularExpression inlineImage(
        QStringLiteral("!\\[((?:[^\\]\\\\]|\\\\.)*)\\]\\((?:[^()]|\\([^)]*\\))*\\)"));
    static const QRegularExpression referenceImage(QStringLiteral("!\\[((?:[^\\]\\\\]|\\\\.)*)\\]\\[[^\\]]*\\]"));
    if (!markdown.contains(QLatin1String("![")))
        return markdown;
    QString result = markdown;
    result.replace(inlineImage, QStringLiteral("\\1"));
    result.replace(referenceImage, QStringLiteral("\\1"));
    // What is left of "![" cannot start an image any more.
    result.replace(QLatin1String("!["), QLatin1String("!\\["));
    return result;
}

QString toRichText(const QString &markdown, int pixelSize, const QColor &codeColor, const QColor &panelColor)
{
    QTextDocument document;
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, pixelSize));
    document.setDefaultFont(font);
    document.setMarkdown(withoutImages(markdown), QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                                  QTextDocument::MarkdownNoHTML));
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const bool codeBlock = format.hasProperty(QTextFormat::BlockCodeFence) ||
                               format.hasProperty(QTextFormat::BlockCodeLanguage) ||
                               block.charFormat().fontFixedPitch();
        const bool quote = format.hasProperty(QTextFormat::BlockQuoteLevel);
        if (codeBlock || quote) {
            QTextBlockFormat panel;
            panel.setBackground(panelColor);
            if (quote)
                panel.setLeftMargin(12);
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
