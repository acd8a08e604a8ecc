/*
 * Keeps one process-wide set of refusal texts behind a mutex: install replaces the whole set,
 * current returns a copy, so a worker thread never reads a half-replaced set. The text methods
 * fill in the table name, then the second name.
 */
#include "infrastructure/migration/snapshot_messages.h"

#include <QMutex>
#include <QMutexLocker>

namespace tarnu {

namespace {

QMutex &lock()
{
    // Function-local statics are built on first use, so the lock and the English defaults exist
    // before any install.
    static QMutex mutex;
    return mutex;
}

SnapshotMessages &installed()
{
    static SnapshotMessages messages;
    return messages;
}

// Fills `first` and then `second`: what `second` brings in is never searched again.
QString fill(QString text, QLatin1StringView firstName, const QString &first, QLatin1StringView secondName,
             const QString &second)
{
    text.replace(firstName, first);
    // Only the first remaining second placeholder is replaced: "{table} (column {column})" with
    // "notes" and "id" gives "notes (column id)".
    const qsizetype at = text.indexOf(secondName);
    if (at >= 0)
        text.replace(at, secondName.size(), second);
    return text;
}

} // namespace

void SnapshotMessages::install(const SnapshotMessages &messages)
{
    const QMutexLocker locker(&lock());
    installed() = messages;
}

SnapshotMessages SnapshotMessages::current()
{
    const QMutexLocker locker(&lock());
    return installed();
}

QString SnapshotMessages::invalidColumnText(const QString &table, const QString &column) const
{
    return fill(invalidColumn, QLatin1StringView("{table}"), table, QLatin1StringView("{column}"), column);
}

QString SnapshotMessages::invalidValueText(const QString &table, const std::optional<QString> &column) const
{
    // No column name: only the table is filled in, so the sender's member name never reaches the
    // text.
    if (!column)
        return QString(invalidValueUnknownColumn).replace(QLatin1StringView("{table}"), table);
    return fill(invalidValue, QLatin1StringView("{table}"), table, QLatin1StringView("{column}"), *column);
}

QString SnapshotMessages::brokenReferenceText(const QString &table, const QString &parent) const
{
    return fill(brokenReference, QLatin1StringView("{table}"), table, QLatin1StringView("{parent}"), parent);
}

} // namespace tarnu
