#pragma once

#include "core/models/history_record.h"

#include <QList>

namespace tarnu {

// The calculator's saved runs: the last list kept behind a dirty flag and handed out
// as copies.
class IHistoryService
{
public:
    virtual ~IHistoryService() = default;

    // Newest first; always a new list.
    virtual QList<HistoryRecord> loadHistory() = 0;
    // A record with a timestamp already stored replaces it.
    virtual void addRecord(const HistoryRecord &record) = 0;
    virtual void deleteRecord(qint64 timestamp) = 0;
    virtual void clearAll() = 0;
};

} // namespace tarnu
