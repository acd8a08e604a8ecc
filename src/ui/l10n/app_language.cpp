/*
 * Maps each interface language to and from its stored member name, a Qt locale, a file code and a
 * window title. The stored form and fromName both rest on name(), and locale() is built from
 * code(). The strings in those two switches therefore have to stay in step with saved settings and
 * with the asset file names.
 */
#include "ui/l10n/app_language.h"

namespace tarnu::AppLanguageX {

QList<AppLanguage> all()
{
    // This order is the menu order and also the order in which fromName searches.
    return {AppLanguage::simplifiedChinese, AppLanguage::traditionalChinese, AppLanguage::english};
}

QString name(AppLanguage language)
{
    switch (language) {
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("simplifiedChinese");
    case AppLanguage::traditionalChinese:
        return QStringLiteral("traditionalChinese");
    case AppLanguage::english:
        return QStringLiteral("english");
    }
    // Only a value outside the enum's three members reaches here. It is treated as simplified
    // Chinese, the same default that code() and applicationTitle() use.
    return QStringLiteral("simplifiedChinese");
}

QString toString(AppLanguage language)
{
    return QStringLiteral("AppLanguage.") + name(language);
}

std::optional<AppLanguage> fromName(const QString &name)
{
    // The match is exact and case-sensitive, so "English" or "english " gives none.
    for (AppLanguage language : all()) {
        if (AppLanguageX::name(language) == name)
            return language;
    }
    return std::nullopt;
}

std::optional<AppLanguage> fromLocale(const QLocale &locale)
{
    // QLocale already maps outdated codes (iw, in, ...) to their current ones.
    switch (locale.language()) {
    case QLocale::Chinese: {
        // The script is checked before the territory, so Hant-script Chinese from any territory is
        // traditional. Chinese for Singapore, with no Hant script, falls through to simplified.
        if (locale.script() == QLocale::TraditionalHanScript)
            return AppLanguage::traditionalChinese;
        const QLocale::Territory territory = locale.territory();
        if (territory == QLocale::Taiwan || territory == QLocale::HongKong || territory == QLocale::Macao)
            return AppLanguage::traditionalChinese;
        return AppLanguage::simplifiedChinese;
    }
    case QLocale::English:
        return AppLanguage::english;
    default:
        return std::nullopt;
    }
}

QLocale locale(AppLanguage language)
{
    // The locale is built from code(), so traditional Chinese runs in the zh_TW locale.
    return QLocale(code(language));
}

QString code(AppLanguage language)
{
    switch (language) {
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("zh_CN");
    case AppLanguage::traditionalChinese:
        return QStringLiteral("zh_TW");
    case AppLanguage::english:
        return QStringLiteral("en_US");
    }
    return QStringLiteral("zh_CN");
}

QString applicationTitle(AppLanguage language)
{
    switch (language) {
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("Saldrik");
    case AppLanguage::traditionalChinese:
        return QStringLiteral("Brenmoor");
    case AppLanguage::english:
        return QStringLiteral("Quorvell");
    }
    // The title for an out-of-range value matches the simplified Chinese branch.
    return QStringLiteral("Saldrik");
}

} // namespace tarnu::AppLanguageX
