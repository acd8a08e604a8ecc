#pragma once

#include "ui/theme/app_theme_mode.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarnu {

// Where the theme mode's name is kept: "ui.theme_mode" in the preferences store.
struct ThemePersistence
{
    std::function<std::optional<QString>()> loadThemeModeName;
    std::function<void(const QString &)> saveThemeModeName;

    static ThemePersistence preferences();
};

// Loads and saves the theme mode. Never fails: a read error is logged and the default
// used; the answer is cached for the rest of the run.
class ThemeService
{
public:
    static constexpr AppThemeMode defaultMode = AppThemeMode::lightWhite;

    explicit ThemeService(ThemePersistence persistence = ThemePersistence::preferences());

    AppThemeMode loadThemeMode();
    // Caches the mode first, so it stays in effect for this run even when the write fails.
    void saveThemeMode(AppThemeMode mode);

private:
    ThemePersistence m_persistence;
    std::optional<AppThemeMode> m_cached;
};

} // namespace tarnu
