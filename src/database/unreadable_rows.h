#pragma once

#include <QString>

#include <exception>

namespace tarnu {

// A stored row that a list read cannot decode is left out of the list rather than
// failing it, so one bad row never hides the others. It is logged as
// "[<Dao>.<operation>] Skipped an unreadable row (<key>): <error>" the first time this
// process meets it: a screen that reloads its list does not repeat the line. Thread-safe
// (lists load on workers).
void logUnreadableRow(const char *tag, const QString &key, const std::exception &error);

} // namespace tarnu
