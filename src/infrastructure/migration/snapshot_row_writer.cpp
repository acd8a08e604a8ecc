#include "infrastructure/migration/snapshot_row_writer.h"

#include "database/sqlite_connection.h"

#include <algorithm>

namespace tarnu::snapshot {

RowWriter::RowWriter(AppDatabase &tx, const QString &table, WriteProgress *progress)
    : m_tx(tx)
    , m_quotedTable(SqliteConnection::quoteIdentifier(table))
    , m_progress(progress)
{
    for (const auto &info : tx.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(m_quotedTable)))
        m_known.append(info.value(QStringLiteral("name")).toString());
}

void RowWriter::add(const QStringList &columns, QVariantList values)
{
    // Which of a row's columns are written is worked out again only when its column
    // list differs from the previous row's, which the rows of a table nearly always share.
    if (!m_hasLayout || columns != m_rowColumns) {
        QStringList names;
        m_kept.clear();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (m_known.contains(columns.at(i))) {
                m_kept.append(i);
                names.append(columns.at(i));
            }
        }
        if (!m_hasLayout || names != m_names) {
            flush();
            m_names = names;
            m_rowsPerStatement = std::clamp(maxValuesPerStatement / std::max(names.size(), qsizetype(1)), qsizetype(1),
                                            maxRowsPerStatement);
            m_pending.reserve(m_rowsPerStatement * names.size());
        }
        m_rowColumns = columns;
        m_hasLayout = true;
    }
    if (m_names.isEmpty()) {
        m_tx.rawQuery(QStringLiteral("INSERT OR REPLACE INTO %1 DEFAULT VALUES").arg(m_quotedTable));
        if (m_progress)
            m_progress->add(1);
        return;
    }
    for (const qsizetype index : std::as_const(m_kept))
        m_pending.append(std::move(values[index]));
    values = QVariantList();
    if (++m_pendingRows == m_rowsPerStatement)
        flush();
}

void RowWriter::flush()
{
    if (m_pendingRows == 0)
        return;
    // Handed over whole: the statement lets go of the values once bound, before it runs.
    statementFor(m_pendingRows).run(std::exchange(m_pending, QVariantList()));
    m_pending.reserve(m_rowsPerStatement * m_names.size());
    if (m_progress)
        m_progress->add(m_pendingRows);
    m_pendingRows = 0;
}

AppStatement &RowWriter::statementFor(qsizetype rows)
{
    QStringList quotedNames;
    for (const auto &name : std::as_const(m_names))
        quotedNames.append(SqliteConnection::quoteIdentifier(name));
    const QString tuple =
        QLatin1Char('(') + QStringList(m_names.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES %3")
                            .arg(m_quotedTable, quotedNames.join(QStringLiteral(", ")),
                                 QStringList(rows, tuple).join(QLatin1Char(',')));
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        // Rows whose column lists keep changing would otherwise keep every statement.
        if (m_statements.size() >= maxStatements)
            m_statements.clear();
        found = m_statements.emplace(sql, m_tx.prepare(sql)).first;
    }
    return *found->second;
}

} // namespace tarnu::snapshot
