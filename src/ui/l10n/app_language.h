#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace tarnu {

// The language of the user interface, stored by member name under "ui.locale".
enum class AppLanguage { simplifiedChinese, traditionalChinese, english };

namespace AppLanguageX {

// Every language, in menu order.
QList<AppLanguage> all();
// The member name ("simplifiedChinese"); this is what is stored.
QString name(AppLanguage language);
// "AppLanguage." followed by the member name.
QString toString(AppLanguage language);
// The member whose name equals the text exactly.
std::optional<AppLanguage> fromName(const QString &name);
// Chinese in the Hant script or from TW, HK or MO is traditional, other Chinese is
// simplified, any English is English; every other language gives none.
std::optional<AppLanguage> fromLocale(const QLocale &locale);
// The locale the application runs in for the language: zh_CN, zh_TW, en_US.
QLocale locale(AppLanguage language);
// The code in the names of the text and legal files: "zh_CN", "zh_TW", "en_US".
QString code(AppLanguage language);
// The application's title in that language.
QString applicationTitle(AppLanguage language);

} // namespace AppLanguageX

} // namespace tarnu
