#pragma once

// Writing the rows of an import: many to a statement, with the progress reported as
// they go.

#include "database/app_database.h"
#include "infrastructure/migration/i_data_snapshot_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <unordered_map>

namespace tarnu::snapshot {

// Rows written so far of those an import writes, reported as they go.
struct WriteProgress
{
    SnapshotProgress report;
    qint64 done = 0;
    qint64 total = 0;

    void add(qint64 rows)
    {
        done += rows;
        if (report)
            report(done, total);
    }
};

// Inserts rows into one of the snapshot tables as they come, many to a statement; a
// statement is prepared once for each column list and row count and kept for the rows
// that follow. Only columns the table has are written, their names quoted; every value
// is bound. flush() writes what is still held.
class RowWriter
{
public:
    RowWriter(AppDatabase &tx, const QString &table, WriteProgress *progress);

    // Takes the values over, so that the row's texts are let go of once written.
    void add(const QStringList &columns, QVariantList values);
    void flush();

private:
    static constexpr qsizetype maxRowsPerStatement = 100;
    static constexpr qsizetype maxValuesPerStatement = 30000; // below SQLite's 32766 bound variables
    static constexpr qsizetype maxStatements = 8;

    AppStatement &statementFor(qsizetype rows);

    AppDatabase &m_tx;
    QString m_quotedTable;
    WriteProgress *m_progress;
    QStringList m_known;
    bool m_hasLayout = false;
    QStringList m_rowColumns;
    QList<qsizetype> m_kept;
    QStringList m_names;
    qsizetype m_rowsPerStatement = 1;
    QVariantList m_pending;
    qsizetype m_pendingRows = 0;
    std::unordered_map<QString, std::unique_ptr<AppStatement>> m_statements;
};

} // namespace tarnu::snapshot
