#pragma once

// The rules of a merge: the incoming rows go in beside the existing ones under new ids,
// their references rewritten; existing rows are never changed or removed.

#include "database/app_database.h"
#include "infrastructure/migration/snapshot_row_checks.h"
#include "infrastructure/migration/snapshot_row_writer.h"

#include <QHash>
#include <QString>

namespace tarnu::snapshot {

// Merges a checked snapshot text into the database of the open transaction `tx`,
// reading its rows again and writing each row it adds as it is read. Preferences keep
// the existing key; history records move to the next free time; plans, entries, reminder
// rules, reminders, note groups and notes, books, bills, recurring-bill rules,
// conversations and messages take new ids, each distinct incoming id the next one at its
// first appearance (rows without an id are dropped); categories are matched by name,
// icon and kind; recurring-bill runs are keyed by rule and due time. A row whose
// required reference names no incoming row is dropped; an optional one becomes null.
void mergeCheckedSnapshot(AppDatabase &tx, const QHash<QString, CheckedTable> &checked, ColumnRulesCache &rules,
                          WriteProgress &written, qint64 nowMs);

} // namespace tarnu::snapshot
