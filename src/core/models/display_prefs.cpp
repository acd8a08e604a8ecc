/*
 * Maps font-size levels to and from their stored names through one table, and holds the current
 * level in a QObject that signals only when the level really changes.
 */
#include "core/models/display_prefs.h"

#include <array>

namespace tarnu {

namespace {

struct LevelName
{
    FontSizeLevel level;
    const char *name;
};

// Both lookups scan this table, so a level without an entry here reads and writes as standard.
constexpr std::array<LevelName, 3> levelNames{{
    {FontSizeLevel::small, "small"},
    {FontSizeLevel::standard, "standard"},
    {FontSizeLevel::large, "large"},
}};

} // namespace

FontSizeLevel FontSizeLevelX::fromName(const std::optional<QString> &name)
{
    if (name) {
        for (const auto &entry : levelNames) {
            // Matching is exact and case-sensitive: "Large" or " large" falls back to standard.
            if (*name == QLatin1String(entry.name))
                return entry.level;
        }
    }
    return FontSizeLevel::standard;
}

QString FontSizeLevelX::name(FontSizeLevel level)
{
    for (const auto &entry : levelNames) {
        if (entry.level == level)
            return QString::fromLatin1(entry.name);
    }
    // Reached only for a value outside the table, such as one cast from an out-of-range integer.
    return QStringLiteral("standard");
}

QString FontSizeLevelX::toString(FontSizeLevel level)
{
    return QStringLiteral("FontSizeLevel.") + name(level);
}

DisplayPrefs::DisplayPrefs(FontSizeLevel fontSize, QObject *parent)
    : QObject(parent)
    , m_fontSize(fontSize)
{}

void DisplayPrefs::setFontSize(FontSizeLevel level)
{
    if (level == m_fontSize)
        return;
    m_fontSize = level;
    emit fontSizeChanged();
}

} // namespace tarnu
