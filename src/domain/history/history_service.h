#pragma once

#include "core/models/history_record.h"

#include <QList>

#include <optional>

namespace tarnu {

// The service's interface is a name only: the public members of HistoryService are its
// operations, and nothing calls them through the interface.
class IHistoryService
{
protected:
    ~IHistoryService() = default;
};

// The calculator's saved runs, over HistoryDao: the last list kept behind a dirty
// flag and handed out as copies. Each instance keeps its own list; its own writes
// mark it stale. A record whose amounts are not finite is refused with
// std::invalid_argument before anything is written.
class HistoryService final : public IHistoryService
{
public:
    // Newest first; always a new list. Stored rows that cannot be read are left out
    // (see HistoryDao::loadHistory).
    QList<HistoryRecord> loadHistory();
    // How many stored rows the list last loaded left out.
    int unreadableCount() const { return m_unreadable; }
    // A record with a timestamp already stored replaces it.
    void addRecord(const HistoryRecord &record);
    void deleteRecord(qint64 timestamp);
    void clearAll();

private:
    std::optional<QList<HistoryRecord>> m_cache;
    bool m_dirty = true;
    int m_unreadable = 0;
};

} // namespace tarnu
