/*
 * Maps the six theme modes to and from the text names they are stored under, lists them in picker
 * order and tells which one is dark. fromName scans all() and compares each member's name(), so it
 * is the inverse of name() for the six members.
 */
#include "ui/theme/app_theme_mode.h"

namespace tarnu::AppThemeModeX {

QList<AppThemeMode> all()
{
    return {AppThemeMode::lightWhite,  AppThemeMode::darkBlack, AppThemeMode::lightBlue,
            AppThemeMode::lightPurple, AppThemeMode::eyeCare,   AppThemeMode::almondYellow};
}

QString name(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::lightWhite:
        return QStringLiteral("lightWhite");
    case AppThemeMode::darkBlack:
        return QStringLiteral("darkBlack");
    case AppThemeMode::lightBlue:
        return QStringLiteral("lightBlue");
    case AppThemeMode::lightPurple:
        return QStringLiteral("lightPurple");
    case AppThemeMode::eyeCare:
        return QStringLiteral("eyeCare");
    case AppThemeMode::almondYellow:
        return QStringLiteral("almondYellow");
    }
    // Reached only for a value outside the six enumerators, such as an integer cast to the enum;
    // it then reads as lightWhite.
    return QStringLiteral("lightWhite");
}

QString toString(AppThemeMode mode)
{
    // For example darkBlack gives "AppThemeMode.darkBlack".
    return QStringLiteral("AppThemeMode.") + name(mode);
}

std::optional<AppThemeMode> fromName(const QString &name)
{
    for (AppThemeMode mode : all()) {
        // Exact, case-sensitive comparison, so "LightWhite" or " lightWhite" give nullopt.
        if (AppThemeModeX::name(mode) == name)
            return mode;
    }
    return std::nullopt;
}

bool isDark(AppThemeMode mode)
{
    return mode == AppThemeMode::darkBlack;
}

} // namespace tarnu::AppThemeModeX
