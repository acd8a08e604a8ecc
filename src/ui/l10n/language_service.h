#pragma once

#include "ui/l10n/app_language.h"

#include <QString>

#include <functional>
#include <optional>

namespace tarnu {

// Where the language's name is kept: "ui.locale" in the preferences store.
struct LanguagePersistence
{
    std::function<std::optional<QString>()> loadLocaleName;
    std::function<void(const QString &)> saveLocaleName;

    static LanguagePersistence preferences();
};

// Loads and saves the interface language. Never fails: a read error is logged and the
// default used; the answer is cached for the rest of the run.
class LanguageService
{
public:
    static constexpr AppLanguage defaultLanguage = AppLanguage::simplifiedChinese;

    explicit LanguageService(LanguagePersistence persistence = LanguagePersistence::preferences());

    AppLanguage loadLanguage();
    // Caches the language first, so it stays in effect for this run even when the write fails.
    void saveLanguage(AppLanguage language);

private:
    LanguagePersistence m_persistence;
    std::optional<AppLanguage> m_cached;
};

} // namespace tarnu
