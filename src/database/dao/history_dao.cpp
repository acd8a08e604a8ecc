#include "database/dao/history_dao.h"

#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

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

QList<HistoryRecord> HistoryDao::loadHistory()
{
    return daoGuard("HistoryDao.loadHistory", [&] {
        const auto rows = DatabaseHelper::database().query(table, {.orderBy = QStringLiteral("timestamp DESC")});
        QList<HistoryRecord> records;
        records.reserve(rows.size());
        for (const auto &row : rows)
            records.append(rowToRecord(row));
        return records;
    });
}

void HistoryDao::addRecord(const HistoryRecord &record)
{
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
