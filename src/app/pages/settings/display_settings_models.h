#pragma once

#include "core/models/display_prefs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class LanguageController;

// The display screen: the font level its entry shows. It loads the stored level when
// the screen opens and again when the font-size screen closes; the theme and language
// entries follow their controllers live.
class DisplaySettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The level's stored name: "small", "standard" or "large".
    Q_PROPERTY(QString fontSize READ fontSize NOTIFY fontSizeChanged)

public:
    explicit DisplaySettingsModel(QObject *parent = nullptr);

    QString fontSize() const { return FontSizeLevelX::name(m_fontSize); }
    FontSizeLevel fontSizeLevel() const { return m_fontSize; }

    // The font-size screen was closed: shows the level it left.
    Q_INVOKABLE void fontSizePageClosed();

signals:
    void fontSizeChanged();

private:
    void reload(bool updatePrefs);

    FontSizeLevel m_fontSize = FontSizeLevel::standard;
};

// The font-size screen: the chosen level, its preview sizes, and the choice, which
// rescales the whole application at once and is stored.
class FontSizePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(double factor READ factor NOTIFY selectedChanged)
    Q_PROPERTY(double previewEffectSize READ previewEffectSize NOTIFY selectedChanged)
    Q_PROPERTY(double previewTitleSize READ previewTitleSize NOTIFY selectedChanged)
    Q_PROPERTY(double previewBodySize READ previewBodySize NOTIFY selectedChanged)
    Q_PROPERTY(double previewCaptionSize READ previewCaptionSize NOTIFY selectedChanged)
    // {level, titleKey, descKey}: small, standard, large.
    Q_PROPERTY(QVariantList options READ options CONSTANT)

public:
    // Starts at the level the display preference service holds.
    explicit FontSizePageModel(QObject *parent = nullptr);

    QString selected() const { return FontSizeLevelX::name(m_selected); }
    FontSizeLevel selectedLevel() const { return m_selected; }
    double factor() const;
    double previewEffectSize() const { return 15 * factor(); }
    double previewTitleSize() const { return 17 * factor(); }
    double previewBodySize() const { return 14 * factor(); }
    double previewCaptionSize() const { return 12 * factor(); }
    QVariantList options() const;

    // Chooses a level by its stored name; other names are ignored.
    Q_INVOKABLE void select(const QString &level);
    void select(FontSizeLevel level);

signals:
    void selectedChanged();

private:
    FontSizeLevel m_selected;
};

// The language screen: the choice marked on it, read from the controller once before
// the screen is first drawn; later changes around the screen leave it alone.
class LanguagePageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The language's member name: "simplifiedChinese", "traditionalChinese", "english".
    Q_PROPERTY(QString selected READ selected NOTIFY selectedChanged)
    // {language, badge, badgeLetters, titleKey, descKey}: the badge is the flag; its
    // letters stand in where no emoji font can draw it.
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(bool flagsDrawable READ flagsDrawable CONSTANT)

public:
    // Follows the process-wide language controller.
    explicit LanguagePageModel(QObject *parent = nullptr);
    explicit LanguagePageModel(LanguageController *controller, QObject *parent = nullptr);

    QString selected() const { return m_selected; }
    QVariantList options() const;
    // Whether an installed font draws flag emoji (a colour emoji font).
    static bool flagsDrawable();

    // Marks a language and makes it the application's; an unknown name is ignored.
    Q_INVOKABLE void select(const QString &language);

signals:
    void selectedChanged();

private:
    QPointer<LanguageController> m_controller;
    QString m_selected;
};

// The theme grid's layout: columns by the width available and the cells' shape.
class ThemeGridLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // 6 from 900 px, 5 from 720, 4 from 560, 3 from 420, else 2.
    Q_INVOKABLE static int columnsFor(double width);
    // Width to height: 0.86 with 4 or more columns, else 0.9.
    Q_INVOKABLE static double aspectRatioFor(int columns);
};

} // namespace tarnu
