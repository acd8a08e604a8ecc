/*
 * Reads and writes the interface language as its name through a pair of functions; preferences()
 * binds both to one key of PreferencesDao. loadLanguage() consults the store at most once per
 * service and answers from m_cached afterwards, and saveLanguage() updates that cache as well as
 * the store.
 */
#include "ui/l10n/language_service.h"

#include "core/logging.h"
#include "database/dao/preferences_dao.h"

#include <QDebug>

#include <exception>

namespace tarnu {

namespace {
// The one preferences key both functions of preferences() use.
const QString localeKey = QStringLiteral("ui.locale");
} // namespace

LanguagePersistence LanguagePersistence::preferences()
{
    return {[] { return PreferencesDao::getString(localeKey); },
            [](const QString &name) { PreferencesDao::setString(localeKey, name); }};
}

LanguageService::LanguageService(LanguagePersistence persistence)
    : m_persistence(std::move(persistence))
{}

AppLanguage LanguageService::loadLanguage()
{
    // Once cached, the store is not read again by this service, so a value written there by other
    // code is not seen this run.
    if (m_cached)
        return *m_cached;
    try {
        // No stored name (an empty optional) and a name fromName does not know both fall through
        // to the default, which is then cached like a stored answer.
        if (const auto name = m_persistence.loadLocaleName()) {
            if (const auto language = AppLanguageX::fromName(*name)) {
                m_cached = *language;
                return *language;
            }
        }
    } catch (const std::exception &error) {
        // A failed read is logged and treated like a missing name: the default is cached and
        // returned.
        qCWarning(lcUi).noquote() << "[LanguageService] Failed to load language:" << error.what();
    }
    m_cached = defaultLanguage;
    return defaultLanguage;
}

void LanguageService::saveLanguage(AppLanguage language)
{
    m_cached = language;
    try {
        m_persistence.saveLocaleName(AppLanguageX::name(language));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "[LanguageService] Failed to save language:" << error.what();
    }
}

} // namespace tarnu
