#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace tarnu {

// A line icon for a category: a glyph of the Material Icons font, drawn by its
// name (the font's ligature) or by its code point.
struct CategoryIconData
{
    Q_GADGET
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(QString glyphName MEMBER glyphName)
    Q_PROPERTY(uint codePoint MEMBER codePoint)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(bool matchTextDirection MEMBER matchTextDirection)

public:
    QString fontFamily;
    QString glyphName;
    uint codePoint = 0;
    // Mirrored in right-to-left text (an arrow that points along the reading direction).
    bool matchTextDirection = false;

    // The glyph as a one-character text in the icon font.
    QString text() const;
    // Whether to draw it mirrored in text of this direction.
    bool mirroredFor(Qt::LayoutDirection direction) const { return matchTextDirection && direction == Qt::RightToLeft; }

    bool operator==(const CategoryIconData &other) const = default;
};

// Font family of the icon glyphs (Debian's fonts-material-design-icons-iconfont).
inline const QString categoryIconFontFamily = QStringLiteral("Material Icons");

// The icon for a category name: the built-in categories by exact name, every other
// name (user categories included) the general category glyph.
CategoryIconData getCategoryIconData(const QString &name);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::CategoryIconData)
