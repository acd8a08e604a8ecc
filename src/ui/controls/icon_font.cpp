#include "ui/controls/icon_font.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>

namespace tarnu {

bool IconFont::hasGlyph(const QString &name)
{
    if (name.isEmpty())
        return false;
    QFont font(family);
    font.setPixelSize(24);
    if (QFontInfo(font).family() != family)
        return false;
    // A known name shapes to one square glyph; an unknown one to a row of letters.
    return QFontMetricsF(font).horizontalAdvance(name) <= 24.5;
}

} // namespace tarnu
