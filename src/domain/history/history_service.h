#pragma once

#include "domain/history/i_history_service.h"

#include <optional>

namespace tarnu {

// The calculation history service over HistoryDao. Each instance keeps its own list;
// its own writes mark it stale. A record whose amounts are not finite is refused with
// std::invalid_argument before anything is written.
class HistoryService final : public IHistoryService
{
public:
    // Stored rows that cannot be read are left out (see HistoryDao::loadHistory).
    QList<HistoryRecord> loadHistory() override;
    // How many stored rows the list last loaded left out.
    int unreadableCount() const { return m_unreadable; }
    void addRecord(const HistoryRecord &record) override;
    void deleteRecord(qint64 timestamp) override;
    void clearAll() override;

private:
    std::optional<QList<HistoryRecord>> m_cache;
    bool m_dirty = true;
    int m_unreadable = 0;
};

} // namespace tarnu
