#pragma once

#include <QString>
#include <QVariantList>

namespace tarnu::RecycleBin {

// Soft-deleted rows are kept this long (30 days) before they are removed for good.
inline constexpr qint64 retentionMs = 2'592'000'000LL;

inline qint64 cutoff(qint64 nowMs)
{
    return nowMs - retentionMs;
}

// A row deleted without a time never expires; one deleted exactly at the cutoff stays.
inline QString expiredCondition()
{
    return QStringLiteral("is_deleted = ? AND deleted_at IS NOT NULL AND deleted_at < ?");
}

inline QVariantList expiredArgs(qint64 cutoffMs)
{
    return {1, cutoffMs};
}

} // namespace tarnu::RecycleBin
