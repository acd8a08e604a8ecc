#pragma once

#include "core/models/history_record.h"

#include <QList>

namespace tarnu {

// The calculator's saved runs in history_records, keyed by their timestamp.
// Entries are deleted outright; they never reach the recycle bin. Stateless.
class HistoryDao
{
public:
    // Newest first. A row that cannot be read is left out (logged once) and counted in
    // `unreadable` when given, so it never hides the others; clearAll still removes it.
    static QList<HistoryRecord> loadHistory(int *unreadable = nullptr);
    // A record with a timestamp already stored replaces that row.
    static void addRecord(const HistoryRecord &record);
    static void deleteRecord(qint64 timestamp);
    static void clearAll();

    HistoryDao() = delete;

private:
    static HistoryRecord rowToRecord(const SqlRow &row);
    static SqlRow recordToRow(const HistoryRecord &record);
};

} // namespace tarnu
