#pragma once

#include "database/app_database.h"
#include "infrastructure/migration/i_data_snapshot_service.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tarnu {

// An import stopped on request before its commit: its transaction was rolled back, so
// every table is as it was.
class SnapshotImportCancelled : public std::runtime_error
{
public:
    SnapshotImportCancelled()
        : std::runtime_error("snapshot import cancelled")
    {}
};

// Lets the UI thread stop an import that runs on a worker. The import looks at it
// between batches of rows; once it has begun its commit a cancel is refused, as the
// commit itself cannot be undone half-way.
class SnapshotImportControl
{
public:
    // True when the import will stop (rolled back) or already has; false when its commit
    // has begun and it will finish.
    bool cancel()
    {
        int expected = running;
        return m_state.compare_exchange_strong(expected, cancelled) || expected == cancelled;
    }
    bool isCancelled() const { return m_state.load() == cancelled; }
    bool isCommitting() const { return m_state.load() == committing; }

    // The import's side: throws SnapshotImportCancelled once a cancel was asked for.
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw SnapshotImportCancelled();
    }
    // The import's side, as the last step before its commit: from here on cancel() is
    // refused. Throws when a cancel came first. Runs onCommitting (on the import's thread).
    void enterCommit()
    {
        int expected = running;
        if (!m_state.compare_exchange_strong(expected, committing) && expected == cancelled)
            throw SnapshotImportCancelled();
        if (onCommitting)
            onCommitting();
    }

    // Set before the import starts.
    std::function<void()> onCommitting;

    // Tests only (none in the app): called on the import's thread after each batch of
    // rows has been written and reported, so a test can hold an import mid-way until it
    // has cancelled it. The cancel is seen at the next batch or at the commit.
    using BatchHook = std::function<void(qint64 done, qint64 total)>;
    static void setBatchHook(BatchHook hook);
    static BatchHook batchHook();

private:
    enum : int { running, cancelled, committing };
    std::atomic<int> m_state{running};
};

// Writes the snapshot from the open database and reads it back by merging or
// overwriting. Holds nothing that outlives a call. The reading of the text, the checks
// of its rows, the merge rules and the row writes live in the snapshot_* files beside
// this one.
class DataSnapshotService final : public IDataSnapshotService
{
public:
    static inline const QString snapshotType = QStringLiteral("Tarnu_database_snapshot");
    static constexpr int snapshotVersion = 1;

    // The snapshot tables in their fixed order: export writes them in it, overwrite
    // empties them in reverse and refills them in it. Training plans and sessions,
    // model configurations and the full-text index are not part of a snapshot.
    static const QStringList &tables();

    // Works on the shared database (DatabaseHelper::database()).
    DataSnapshotService() = default;
    // Works on the given database (a second file, tools).
    explicit DataSnapshotService(AppDatabase &database)
        : m_database(&database)
    {}

    QByteArray exportSnapshotJson() override;
    void importSnapshotJson(const QByteArray &text, DataImportMode mode) override;

    // The import without announcing it: runs on a worker (onWriteThread), reporting the
    // rows written so far from there; the caller then announces it on the UI thread.
    // Both modes read the text twice and keep no rows: the first reading checks it all,
    // the second writes each row as it is read (a merge rewrites its references through
    // maps of ids). With a control, a cancel from another thread stops it between two
    // batches of rows and rolls it back (SnapshotImportCancelled) until its commit begins.
    void writeSnapshotJson(const QByteArray &text, DataImportMode mode, const SnapshotProgress &progress = {},
                           SnapshotImportControl *control = nullptr);
    // Raises the change counters an import affects.
    static void announceImport();

    // The one way the merge reads ids, references, timestamps and flags: integers as
    // they are, other finite numbers truncated toward zero, booleans as 1 and 0, a text
    // of an optional sign and decimal digits as that integer, anything else as none.
    static std::optional<qint64> readInteger(const QVariant &value);

private:
    AppDatabase &database();
    void overwriteFromText(const QByteArray &text, const SnapshotProgress &progress,
                           const std::function<void()> &beforeCommit);
    void mergeFromText(const QByteArray &text, const SnapshotProgress &progress,
                       const std::function<void()> &beforeCommit);

    AppDatabase *m_database = nullptr;
};

} // namespace tarnu
