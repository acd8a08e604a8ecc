#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tarnu {

// The six colour themes, stored by member name under "ui.theme_mode". Only darkBlack
// is dark.
enum class AppThemeMode { lightWhite, darkBlack, lightBlue, lightPurple, eyeCare, almondYellow };

namespace AppThemeModeX {

// Every mode, in picker order.
QList<AppThemeMode> all();
// The member name ("lightWhite"); this is what is stored.
QString name(AppThemeMode mode);
// "AppThemeMode." followed by the member name.
QString toString(AppThemeMode mode);
// The member whose name equals the text exactly.
std::optional<AppThemeMode> fromName(const QString &name);
bool isDark(AppThemeMode mode);

} // namespace AppThemeModeX

} // namespace tarnu
