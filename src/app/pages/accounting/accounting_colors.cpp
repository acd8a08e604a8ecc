/*
 * Derives the bookkeeping screens' shared colours from a theme controller's shown tokens. Each
 * instance keeps a copy of those tokens, re-reads them on colorsChanged and emits changed only
 * when they differ. The static rules turn any token set into a colour by scaling a token's alpha
 * and, for the fills, blending it over the surface. create builds the QML singleton, parented to
 * the engine.
 */
#include "accounting_colors.h"

#include "ui/styles/neumorphic_styles.h"
#include "ui/theme/theme_controller.h"

#include <QQmlEngine>

namespace tarnu {

namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    // Multiplies the existing alpha rather than replacing it, so a token at alpha 0.5 scaled by
    // 0.22 ends at 0.11.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

AccountingColors::AccountingColors(ThemeController *theme, QObject *parent)
    : QObject(parent)
    , m_theme(theme ? theme : ThemeController::instance())
{
    if (m_theme) {
        m_tokens = m_theme->shownTokens();
        connect(m_theme, &ThemeController::colorsChanged, this, &AccountingColors::follow);
    } else {
        // With no controller at all, the light-white tokens are used and changed is never emitted.
        m_tokens = AppThemeTokens::of(AppThemeMode::lightWhite);
    }
}

void AccountingColors::follow()
{
    // Skipping equal tokens keeps a colorsChanged that leaves the shown colours as they were from
    // re-notifying every bound property.
    if (!m_theme || m_theme->shownTokens() == m_tokens)
        return;
    m_tokens = m_theme->shownTokens();
    emit changed();
}

QColor AccountingColors::expense()
{
    return QColor(0xF4, 0x43, 0x36); // the standard red
}

QColor AccountingColors::income()
{
    return QColor(0x22, 0xC5, 0x5E);
}

QColor AccountingColors::hairline(const AppThemeTokens &tokens)
{
    return withOpacity(tokens.shadowDark, 0.22);
}

QColor AccountingColors::mutedFill(const AppThemeTokens &tokens)
{
    return NeumorphicStyles::alphaBlend(withOpacity(tokens.text, 0.06), tokens.surface);
}

QColor AccountingColors::selectedFill(const AppThemeTokens &tokens)
{
    return NeumorphicStyles::alphaBlend(withOpacity(tokens.primary, 0.14), tokens.surface);
}

QColor AccountingColors::surfaceShadowDark(const AppThemeTokens &tokens)
{
    return withOpacity(tokens.shadowDark, 0.18);
}

QColor AccountingColors::surfaceShadowLight(const AppThemeTokens &tokens)
{
    return withOpacity(tokens.shadowLight, 0.18);
}

AccountingColors *AccountingColors::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    // The same controller QML's `Theme` answers (it makes one when start-up did not).
    ThemeController *theme = ThemeController::create(qmlEngine, jsEngine);
    return new AccountingColors(theme, qmlEngine);
}

} // namespace tarnu
