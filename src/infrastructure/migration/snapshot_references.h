#pragma once

// What an import leaves must hold together the way the app's own data does: every
// reference the screens follow leads to a row or is one the app's own earlier data
// can hold, and the next rows the app adds take ids no stored reference names.

#include "database/app_database.h"

#include <limits>

namespace tarnu::snapshot {

// Runs inside the import's transaction, after its rows are written. Groups from
// `firstImportedGroupId` on are the import's own (an overwrite: all of them); a group
// of those whose parent is not stored moves to the top level, as a restore places it,
// and a loop of groups, which the tree could never show, refuses the import. Then every
// table's next id passes the largest id that a stored reference names, so that a row
// the app adds later never takes over rows left behind by a deleted one.
void settleReferences(AppDatabase &tx, qint64 firstImportedGroupId = std::numeric_limits<qint64>::min());

// The largest id the app has handed out in `table`, or ever will have by the time
// its next row comes: the larger of its largest id and its id counter.
qint64 largestIdTaken(AppDatabase &tx, const QString &table);

// A reminder of a training plan. Training plans never leave their device, and neither
// do their reminders: an import passes over the incoming ones (their plan ids name the
// sender's plans) and keeps the device's own.
bool isTrainingReminder(const SqlRow &row);

// An overwrite's part in that: takes the device's training reminders out of the open
// transaction's table before it is emptied, and puts them back after the incoming rules,
// each under its id or, where an incoming rule took that id, under the next free one.
// Nothing stored names a rule's id; the notifications follow once the import is announced.
class KeptTrainingReminders
{
public:
    explicit KeptTrainingReminders(AppDatabase &tx);
    void restore(AppDatabase &tx);

private:
    SqlRows m_rows;
};

} // namespace tarnu::snapshot
