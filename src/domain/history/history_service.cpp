/*
 * Keeps the last history list read through HistoryDao behind a dirty flag. Each write goes to the
 * database first and then marks the list stale, so the next loadHistory reads again and refreshes
 * the unreadable count.
 */
#include "domain/history/history_service.h"

#include "database/dao/history_dao.h"

#include <cmath>
#include <stdexcept>

namespace tarnu {

QList<HistoryRecord> HistoryService::loadHistory()
{
    // A cached answer is handed out as a copy, and m_unreadable keeps the count from the read that
    // filled the cache.
    if (!m_dirty && m_cache)
        return QList<HistoryRecord>(*m_cache);
    // The DAO writes the count of skipped rows into m_unreadable.
    QList<HistoryRecord> records = HistoryDao::loadHistory(&m_unreadable);
    m_cache = records;
    m_dirty = false;
    return records;
}

void HistoryService::addRecord(const HistoryRecord &record)
{
    // A NaN would be stored as NULL and fail every later load of the whole history.
    const bool finite = std::isfinite(record.initialAmount) && std::isfinite(record.contribution) &&
                        std::isfinite(record.rate) && std::isfinite(record.targetAmount) &&
                        std::isfinite(record.totalPrincipal) && std::isfinite(record.totalInterest) &&
                        std::isfinite(record.finalAmount);
    if (!finite)
        throw std::invalid_argument("A calculation's amounts must be finite numbers");
    HistoryDao::addRecord(record);
    // Set only after the DAO call has returned.
    m_dirty = true;
}

void HistoryService::deleteRecord(qint64 timestamp)
{
    HistoryDao::deleteRecord(timestamp);
    m_dirty = true;
}

void HistoryService::clearAll()
{
    HistoryDao::clearAll();
    m_dirty = true;
}

} // namespace tarnu
