/*
 * Turns a theme's colour tokens into what the standard controls draw with. themeDataOf maps a
 * token set, or the token set of a mode, onto AppThemeData roles. AppThemeData then yields a QFont
 * with CJK fallback families and a QPalette for controls that have no colours of their own.
 */
#include "ui/theme/app_theme.h"

namespace tarnu {

namespace {

QColor withOpacity(QColor color, double opacity)
{
    // This replaces the colour's alpha outright instead of scaling it, so 0.45 means alpha 0.45
    // whatever the token's own alpha is.
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

QFont AppThemeData::font() const
{
    QFont result;
    // Families are tried in this order, so a missing theme family falls back to the CJK families.
    result.setFamilies({fontFamily, QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"),
                        QStringLiteral("Noto Sans")});
    return result;
}

QPalette AppThemeData::palette() const
{
    QPalette result;
    const auto set = [&result](QPalette::ColorRole role, const QColor &color) {
        // This sets the role in every colour group at once, including Disabled.
        result.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, pageBackground);
    set(QPalette::WindowText, textColor);
    set(QPalette::Base, appBarBackground);
    set(QPalette::AlternateBase, pageBackground);
    set(QPalette::Text, textColor);
    set(QPalette::Button, appBarBackground);
    set(QPalette::ButtonText, textColor);
    set(QPalette::BrightText, onPrimary);
    set(QPalette::Highlight, primary);
    set(QPalette::HighlightedText, onPrimary);
    set(QPalette::Link, primary);
    set(QPalette::ToolTipBase, appBarBackground);
    set(QPalette::ToolTipText, textColor);
    set(QPalette::PlaceholderText, withOpacity(textColor, 0.45));
    set(QPalette::Mid, dividerColor);
    // The Disabled overrides must come after the All-group calls, since a later All call would
    // overwrite them.
    result.setColor(QPalette::Disabled, QPalette::Text, withOpacity(textColor, 0.38));
    result.setColor(QPalette::Disabled, QPalette::WindowText, withOpacity(textColor, 0.38));
    result.setColor(QPalette::Disabled, QPalette::ButtonText, withOpacity(textColor, 0.38));
    return result;
}

namespace AppTheme {

AppThemeData themeDataOf(AppThemeMode mode)
{
    return themeDataOf(AppThemeTokens::of(mode), AppThemeModeX::isDark(mode));
}

AppThemeData themeDataOf(const AppThemeTokens &tokens, bool dark)
{
    AppThemeData data;
    data.dark = dark;
    data.primary = tokens.primary;
    // In dark themes, text on the primary colour takes the background colour; in light themes it
    // is white.
    data.onPrimary = dark ? tokens.background : QColor(Qt::white);
    data.secondary = tokens.accent;
    data.surface = tokens.background;
    data.onSurface = tokens.text;
    data.pageBackground = tokens.background;
    data.appBarBackground = tokens.surface;
    data.appBarForeground = tokens.text;
    data.appBarIcon = withOpacity(tokens.text, 0.6);
    data.textColor = tokens.text;
    data.iconColor = tokens.text;
    // The dividers take the dark shadow colour at alpha 0.3.
    data.dividerColor = withOpacity(tokens.shadowDark, 0.3);
    data.fontFamily = fontFamily;
    return data;
}

} // namespace AppTheme

} // namespace tarnu
