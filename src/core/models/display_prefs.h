#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tarnu {

namespace FontSizeLevels {
Q_NAMESPACE

// Text scale of the whole interface; stored by name.
enum class FontSizeLevel { small, standard, large };
Q_ENUM_NS(FontSizeLevel)

} // namespace FontSizeLevels

using FontSizeLevels::FontSizeLevel;

namespace FontSizeLevelX {

// The member whose name is exactly the text; any other text, or none, is standard.
FontSizeLevel fromName(const std::optional<QString> &name);
// The stored name: "small", "standard" or "large".
QString name(FontSizeLevel level);
// "FontSizeLevel." followed by the name.
QString toString(FontSizeLevel level);

} // namespace FontSizeLevelX

// Holds the font-size level the root view scales text by and tells its listeners
// when it changes.
class DisplayPrefs : public QObject
{
    Q_OBJECT
    Q_PROPERTY(tarnu::FontSizeLevels::FontSizeLevel fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)

public:
    explicit DisplayPrefs(FontSizeLevel fontSize = FontSizeLevel::standard, QObject *parent = nullptr);

    FontSizeLevel fontSize() const { return m_fontSize; }
    // Storing the current level again notifies nobody.
    void setFontSize(FontSizeLevel level);

signals:
    void fontSizeChanged();

private:
    FontSizeLevel m_fontSize;
};

} // namespace tarnu
