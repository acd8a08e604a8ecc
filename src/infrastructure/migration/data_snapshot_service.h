#pragma once

#include "database/app_database.h"
#include "infrastructure/migration/i_data_snapshot_service.h"

#include <QStringList>

#include <functional>

#include <optional>

namespace tarnu {

// Writes the snapshot from the open database and reads it back by merging or
// overwriting. Holds nothing that outlives a call.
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

    OrderedJsonObject exportSnapshot() override;
    QByteArray exportSnapshotJson() override;
    void importSnapshot(const OrderedJsonObject &snapshot, DataImportMode mode) override;
    void importSnapshotJson(const QByteArray &text, DataImportMode mode) override;

    // The import without announcing it: runs on a worker (onWriteThread), reporting the
    // rows written so far from there; the caller then announces it on the UI thread.
    // Both modes read the text twice and keep no rows: the first reading checks it all,
    // the second writes each row as it is read (a merge rewrites its references through
    // maps of ids).
    void writeSnapshotJson(const QByteArray &text, DataImportMode mode, const SnapshotProgress &progress = {});
    // Raises the change counters an import affects.
    static void announceImport();

    // The checks of a document, in order; the first failure throws SnapshotFormatError.
    // Result: each snapshot table (absent ones included) with its rows, every value
    // null, an integer, a real, a text or bytes.
    static TableRows parseSnapshotTables(const OrderedJsonObject &snapshot);
    // The same from the document's text, with the same checks and messages (a
    // malformed text: the reader's message), read token by token.
    static TableRows parseSnapshotText(const QByteArray &text);

    // The one way the merge reads ids, references, timestamps and flags: integers as
    // they are, other finite numbers truncated toward zero, booleans as 1 and 0, a text
    // of an optional sign and decimal digits as that integer, anything else as none.
    static std::optional<qint64> readInteger(const QVariant &value);

    // The merged content of the snapshot tables: the existing rows unchanged, followed
    // by the incoming ones under new ids with their references rewritten.
    static TableRows mergeTables(const TableRows &existing, const TableRows &incoming, qint64 nowMs);

private:
    AppDatabase &database();
    void importTables(TableRows incoming, DataImportMode mode, const SnapshotProgress &progress = {});
    void overwriteFromText(const QByteArray &text, const SnapshotProgress &progress);
    void mergeFromText(const QByteArray &text, const SnapshotProgress &progress);

    AppDatabase *m_database = nullptr;
};

} // namespace tarnu
