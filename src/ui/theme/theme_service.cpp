/*
 * Loads and saves the theme mode as its member name through a pair of injected functions, by
 * default a key in the preferences store. loadThemeMode() turns the stored text back into a mode
 * and caches the answer, including the fallback default, so later calls skip the store.
 * saveThemeMode() updates the cache before writing, and both paths log failures instead of
 * throwing.
 */
#include "ui/theme/theme_service.h"

#include "core/logging.h"
#include "database/dao/preferences_dao.h"

#include <QDebug>

#include <exception>

namespace tarnu {

namespace {
const QString themeModeKey = QStringLiteral("ui.theme_mode");
} // namespace

ThemePersistence ThemePersistence::preferences()
{
    // Both lambdas capture nothing and go through static PreferencesDao calls under the same key.
    return {[] { return PreferencesDao::getString(themeModeKey); },
            [](const QString &name) { PreferencesDao::setString(themeModeKey, name); }};
}

ThemeService::ThemeService(ThemePersistence persistence)
    : m_persistence(std::move(persistence))
{}

AppThemeMode ThemeService::loadThemeMode()
{
    // After the first call the store is not read again, so a value changed behind this service's
    // back goes unseen for the run.
    if (m_cached)
        return *m_cached;
    try {
        // No stored value and an unknown name both fall through to the default, which is cached
        // but not written back.
        if (const auto name = m_persistence.loadThemeModeName()) {
            if (const auto mode = AppThemeModeX::fromName(*name)) {
                m_cached = *mode;
                return *mode;
            }
        }
    } catch (const std::exception &error) {
        // Only exceptions derived from std::exception are caught here.
        qCWarning(lcUi).noquote() << "[ThemeService] Failed to load theme mode:" << error.what();
    }
    m_cached = defaultMode;
    return defaultMode;
}

void ThemeService::saveThemeMode(AppThemeMode mode)
{
    m_cached = mode;
    try {
        m_persistence.saveThemeModeName(AppThemeModeX::name(mode));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "[ThemeService] Failed to save theme mode:" << error.what();
    }
}

} // namespace tarnu
