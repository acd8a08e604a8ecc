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
    QList<HistoryRecord> loadHistory() override;
    void addRecord(const HistoryRecord &record) override;
    void deleteRecord(qint64 timestamp) override;
    void clearAll() override;

private:
    std::optional<QList<HistoryRecord>> m_cache;
    bool m_dirty = true;
};

} // namespace tarnu
