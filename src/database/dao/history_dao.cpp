/*
 * Reads and writes the history_records table through the shared database, with each statement run
 * inside daoGuard under a label naming its method. Loading turns each row into a HistoryRecord and
 * leaves out any row whose conversion throws RecordTypeError. Writing and deleting go straight to
 * single INSERT or DELETE statements, with no soft-delete flag.
 */
#include "database/dao/history_dao.h"

#include "core/models/record_type_error.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "database/unreadable_rows.h"

namespace tarnu {

namespace {
const QString table = QStringLiteral("history_records");
} // namespace

HistoryRecord HistoryDao::rowToRecord(const SqlRow &row)
{
    return HistoryRecord::fromRow(row);
}

SqlRow HistoryDao::recordToRow(const HistoryRecord &record)
{
    return record.toRow();
}

QList<HistoryRecord> HistoryDao::loadHistory(int *unreadable)
{
    return daoGuard("HistoryDao.loadHistory", [&] {
        // Sorted by timestamp descending, so the returned list is newest first; a skipped row
        // leaves no gap and does not change the order of the rest.
        const auto rows = DatabaseHelper::database().query(table, {.orderBy = QStringLiteral("timestamp DESC")});
        QList<HistoryRecord> records;
        records.reserve(rows.size());
        int skipped = 0;
        for (const auto &row : rows) {
            try {
                records.append(rowToRecord(row));
            } catch (const RecordTypeError &error) {
                // Only RecordTypeError is caught here; any other exception leaves the lambda and
                // reaches daoGuard, so the rest of the rows are not read.
                ++skipped;
                logUnreadableRow("HistoryDao.loadHistory",
                                 QStringLiteral("timestamp ") + row.value(QStringLiteral("timestamp")).toString(),
                                 error);
            }
        }
        // The count is written only after every row has been tried.
        if (unreadable)
            *unreadable = skipped;
        return records;
    });
}

void HistoryDao::addRecord(const HistoryRecord &record)
{
    // With the replace conflict algorithm, a row that clashes with an existing key overwrites it
    // instead of making the insert fail.
    daoGuard("HistoryDao.addRecord",
             [&] { DatabaseHelper::database().insert(table, recordToRow(record), AppConflictAlgorithm::replace); });
}

void HistoryDao::deleteRecord(qint64 timestamp)
{
    daoGuard("HistoryDao.deleteRecord",
             [&] { DatabaseHelper::database().deleteRows(table, QStringLiteral("timestamp = ?"), {timestamp}); });
}

void HistoryDao::clearAll()
{
    daoGuard("HistoryDao.clearAll", [&] { DatabaseHelper::database().deleteRows(table); });
}

} // namespace tarnu
