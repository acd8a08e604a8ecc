/*
 * Backs the display settings screens: the font-size entry and screen, the language screen and the
 * theme grid's sizing. Font levels go two ways: the display preference service stores them, and
 * the live preference record reached through the scope does the rescaling. DisplaySettingsModel
 * rereads the stored level when it is built and when the font-size screen reports its close, while
 * FontSizePageModel pushes and stores every choice. Language choices go to the language
 * controller, and the grid layout is plain arithmetic on the width.
 */
#include "app/pages/settings/display_settings_models.h"

#include "domain/display/display_prefs_service.h"
#include "ui/controls/display_prefs_scope.h"
#include "ui/l10n/language_controller.h"

#include <QFontDatabase>

#include <algorithm>

namespace tarnu {

DisplaySettingsModel::DisplaySettingsModel(QObject *parent)
    : QObject(parent)
{
    // Builds from the stored level and also pushes it into the live preference record, so the
    // scale in force matches storage when the screen opens.
    reload(true);
}

void DisplaySettingsModel::fontSizePageClosed()
{
    // Only refreshes the shown level; the font-size screen has already pushed its choice into the
    // live record, so it is not pushed again here.
    reload(false);
}

void DisplaySettingsModel::reload(bool updatePrefs)
{
    // Storage is read first so that the cached level below reflects what is stored now, not what
    // was cached earlier.
    DisplayPrefsService::load();
    const FontSizeLevel level = DisplayPrefsService::fontSizeCached();
    // When the scope yields no preference record, the push is skipped and only the shown level
    // updates.
    if (updatePrefs) {
        // The record notifies only when the level changes.
        if (DisplayPrefs *prefs = DisplayPrefsScope::maybePrefs())
            prefs->setFontSize(level);
    }
    // The signal fires only on an actual change; m_fontSize starts at standard, so a stored
    // standard level at construction emits nothing.
    if (level == m_fontSize)
        return;
    m_fontSize = level;
    emit fontSizeChanged();
}

// Unlike DisplaySettingsModel::reload, this does not call load() first, so it starts at whatever
// level the service last cached.
FontSizePageModel::FontSizePageModel(QObject *parent)
    : QObject(parent)
    , m_selected(DisplayPrefsService::fontSizeCached())
{}

double FontSizePageModel::factor() const
{
    // The factor comes from the scope's level-to-scale mapping, so the preview sizes multiply the
    // same factor the application uses.
    return DisplayPrefsScope::textScaleOf(m_selected);
}

QVariantList FontSizePageModel::options() const
{
    // Each option carries the level's stored name, which select accepts, and the catalogue keys of
    // its title and description rather than text.
    const auto option = [](const char *level, const char *title, const char *desc) {
        return QVariantMap{{QStringLiteral("level"), QString::fromLatin1(level)},
                           {QStringLiteral("titleKey"), QString::fromLatin1(title)},
                           {QStringLiteral("descKey"), QString::fromLatin1(desc)}};
    };
    return {option("small", "fontSmall", "fontSmallDesc"), option("standard", "fontStandard", "fontStandardDesc"),
            option("large", "fontLarge", "fontLargeDesc")};
}

void FontSizePageModel::select(const QString &level)
{
    // Matching against every level's stored name means an unknown string finds no candidate and
    // leaves the loop with nothing changed, pushed or saved.
    for (FontSizeLevel candidate : {FontSizeLevel::small, FontSizeLevel::standard, FontSizeLevel::large}) {
        if (FontSizeLevelX::name(candidate) == level) {
            select(candidate);
            return;
        }
    }
}

void FontSizePageModel::select(FontSizeLevel level)
{
    // Only the signal is gated on a change; the push and the store below run on every call, even
    // for the same level.
    if (level != m_selected) {
        m_selected = level;
        emit selectedChanged();
    }
    // The whole application rescales at once; the record notifies only on a change.
    if (DisplayPrefs *prefs = DisplayPrefsScope::maybePrefs())
        prefs->setFontSize(level);
    // Stored even when it is the same level again; a failed store is only logged.
    DisplayPrefsService::saveFontSize(level);
}

// Uses the process-wide controller; if that is null, the mark starts at the service's default
// language and choices change only the mark.
LanguagePageModel::LanguagePageModel(QObject *parent)
    : LanguagePageModel(LanguageController::instance(), parent)
{}

LanguagePageModel::LanguagePageModel(LanguageController *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_selected(AppLanguageX::name(controller ? controller->language() : LanguageService::defaultLanguage))
{}

QVariantList LanguagePageModel::options() const
{
    // Each option keeps the member name that select accepts, the flag badge, its letters for fonts
    // without flags, and the catalogue keys.
    const auto option = [](AppLanguage language, const QString &badge, const char *title, const char *desc) {
        // A flag is two regional indicator symbols, one per letter of the region.
        QString letters;
        // Each code point is mapped by its offset from the first regional indicator symbol, so
        // that symbol gives 'A', the next 'B', and so on.
        for (const char32_t symbol : badge.toUcs4())
            letters.append(QChar(char16_t(u'A' + (symbol - 0x1F1E6))));
        return QVariantMap{{QStringLiteral("language"), AppLanguageX::name(language)},
                           {QStringLiteral("badge"), badge},
                           {QStringLiteral("badgeLetters"), letters},
                           {QStringLiteral("titleKey"), QString::fromLatin1(title)},
                           {QStringLiteral("descKey"), QString::fromLatin1(desc)}};
    };
    return {option(AppLanguage::simplifiedChinese, QStringLiteral("🇨🇳"), "langSimplifiedChinese",
                   "langSimplifiedChineseDesc"),
            option(AppLanguage::traditionalChinese, QStringLiteral("🇹🇼"), "langTraditionalChinese",
                   "langTraditionalChineseDesc"),
            option(AppLanguage::english, QStringLiteral("🇺🇸"), "langEnglish", "langEnglishDesc")};
}

bool LanguagePageModel::flagsDrawable()
{
    // A name test only: any family whose name contains "Emoji" in any letter case counts, and no
    // glyph is checked.
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.cbegin(), families.cend(), [](const QString &family) {
        return family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive);
    });
}

void LanguagePageModel::select(const QString &language)
{
    // An unknown name returns before anything changes, so the mark and the application language
    // stay as they were.
    const auto member = AppLanguageX::fromName(language);
    if (!member)
        return;
    if (language != m_selected) {
        m_selected = language;
        emit selectedChanged();
    }
    // The controller is set even when the mark was already this language; once the controller is
    // destroyed the QPointer is null and only the mark changes.
    if (m_controller)
        m_controller->setLanguage(*member);
}

int ThemeGridLayout::columnsFor(double width)
{
    // Thresholds are checked from the widest down and each is inclusive: 720 gives 5 columns,
    // 719.5 gives 4, and anything under 420, zero and negatives included, gives 2.
    if (width >= 900)
        return 6;
    if (width >= 720)
        return 5;
    if (width >= 560)
        return 4;
    if (width >= 420)
        return 3;
    return 2;
}

double ThemeGridLayout::aspectRatioFor(int columns)
{
    // With 4 or more columns the cells are 0.86 of their height wide, e.g. at a width of 560 px or
    // more.
    return columns >= 4 ? 0.86 : 0.9;
}

} // namespace tarnu
