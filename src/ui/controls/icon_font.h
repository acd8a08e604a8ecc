#pragma once

#include <QString>

namespace tarnu {

// The Material Icons font the `Icon` component draws with (Debian's
// fonts-material-design-icons-iconfont: the regular set, glyphs by ligature name).
namespace IconFont {

inline const QString family = QStringLiteral("Material Icons");

// Whether the font draws the name as one glyph; a name it does not know would show
// as its letters. Needs a running QGuiApplication.
bool hasGlyph(const QString &name);

} // namespace IconFont

} // namespace tarnu
