/*
 * Implements AppDatabase over one SqliteConnection by building SQL text and handing the bound
 * arguments to that connection. Table and column names from SqlRow values are quoted, while where,
 * orderBy and column-list strings are pasted in as given. Writes drop any value whose name is not
 * a column of the table. An instance built with hasRoot true opens transactions itself, and the
 * action gets a second instance over the same connection without root, so nested calls join the
 * open transaction.
 */
#include "database/sqlite_app_database.h"

#include "database/database_error.h"
#include "database/sqlite_connection.h"

#include <algorithm>
#include <ranges>

namespace tarnu {

namespace {
QString q(const QString &identifier)
{
    return SqliteConnection::quoteIdentifier(identifier);
}

// Adapts a prepared SqliteStatement to AppStatement; the wrapper owns the statement, so it lives
// as long as the returned object.
class SqliteAppStatement final : public AppStatement
{
public:
    explicit SqliteAppStatement(std::unique_ptr<SqliteStatement> statement)
        : m_statement(std::move(statement))
    {}
    void run(QVariantList args) override { m_statement->run(std::move(args)); }

private:
    std::unique_ptr<SqliteStatement> m_statement;
};
} // namespace

SqliteAppDatabase::SqliteAppDatabase(SqliteConnection &connection, bool hasRoot)
    : m_connection(connection)
    , m_hasRoot(hasRoot)
{}

// Columns default to *, the where text keeps its ? placeholders bound from whereArgs, and LIMIT is
// added only when limit holds a value, so a limit of 0 still yields LIMIT 0.
SqlRows SqliteAppDatabase::query(const QString &table, const QueryClauses &clauses)
{
    QString sql = QStringLiteral("SELECT ");
    sql += clauses.columns.isEmpty() ? QStringLiteral("*") : clauses.columns.join(QStringLiteral(", "));
    sql += QStringLiteral(" FROM ") + q(table);
    if (!clauses.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + clauses.where;
    if (!clauses.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + clauses.orderBy;
    if (clauses.limit)
        sql += QStringLiteral(" LIMIT %1").arg(*clauses.limit);
    return m_connection.run(sql, clauses.whereArgs);
}

SqlRows SqliteAppDatabase::rawQuery(const QString &sql, const QVariantList &args)
{
    return m_connection.run(sql, args);
}

void SqliteAppDatabase::execute(const QString &sql)
{
    m_connection.exec(sql);
}

std::unique_ptr<AppStatement> SqliteAppDatabase::prepare(const QString &sql)
{
    return std::make_unique<SqliteAppStatement>(m_connection.prepare(sql));
}

// Keeps each value whose name is one of the table's columns, in the given order; an empty column
// list is read as a missing table and throws. Example: values {id, title, extra} on a table with
// columns id and title give {id, title}.
SqlRow SqliteAppDatabase::knownColumns(const QString &table, const SqlRow &values)
{
    const QStringList &columns = m_connection.tableColumns(table);
    if (columns.isEmpty())
        throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    SqlRow kept;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (columns.contains(values.columns().at(i)))
            kept.insert(values.columns().at(i), values.values().at(i));
    }
    return kept;
}

qint64 SqliteAppDatabase::insert(const QString &table, const SqlRow &values,
                                 std::optional<AppConflictAlgorithm> conflictAlgorithm)
{
    const SqlRow row = knownColumns(table, values);
    QString sql = conflictAlgorithm == AppConflictAlgorithm::replace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                                     : QStringLiteral("INSERT INTO ");
    sql += q(table);
    // When no value matches a column, the row is inserted with defaults only; the answer is the
    // rowid of the row just inserted.
    if (row.isEmpty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList names;
        for (const auto &column : row.columns())
            names.append(q(column));
        sql += QStringLiteral(" (%1) VALUES (%2)")
                   .arg(names.join(QStringLiteral(", ")),
                        QStringList(row.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    }
    m_connection.run(sql, row.values());
    return m_connection.lastInsertRowId();
}

// The SET values are bound before whereArgs, matching their placeholder order in the text; an
// empty where updates every row, and the answer is the count of rows changed.
int SqliteAppDatabase::update(const QString &table, const SqlRow &values, const QString &where,
                              const QVariantList &whereArgs)
{
    const SqlRow row = knownColumns(table, values);
    if (row.isEmpty())
        throw DatabaseError(QStringLiteral("update of %1 sets no known column").arg(table));
    QStringList assignments;
    for (const auto &column : row.columns())
        assignments.append(q(column) + QStringLiteral(" = ?"));
    QString sql = QStringLiteral("UPDATE %1 SET %2").arg(q(table), assignments.join(QStringLiteral(", ")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    m_connection.run(sql, row.values() + whereArgs);
    return m_connection.changes();
}

int SqliteAppDatabase::deleteRows(const QString &table, const QString &where, const QVariantList &whereArgs)
{
    QString sql = QStringLiteral("DELETE FROM ") + q(table);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    m_connection.run(sql, whereArgs);
    return m_connection.changes();
}

TableRows SqliteAppDatabase::exportTables(const QStringList &tables)
{
    TableRows result;
    for (const auto &table : tables)
        result.insert(table, m_connection.run(QStringLiteral("SELECT * FROM ") + q(table)));
    return result;
}

// Tables are emptied in reverse of the given order and then filled in that order, so a table
// listed after the ones it refers to is cleared first and filled last.
void SqliteAppDatabase::replaceRows(AppDatabase &db, const TableRows &rowsByTable, const QStringList &tables)
{
    for (const auto &table : std::views::reverse(tables))
        db.deleteRows(table);
    // Consecutive rows with the same known columns share one multi-row statement:
    // preparing a statement per row costs more than writing it (100,000 rows and up).
    constexpr qsizetype maxRowsPerStatement = 100;
    constexpr qsizetype maxValuesPerStatement = 30000; // below SQLite's 32766 bound variables
    for (const auto &table : tables) {
        const SqlRows rows = rowsByTable.value(table);
        qsizetype next = 0;
        while (next < rows.size()) {
            const SqlRow first = knownColumns(table, rows.at(next++));
            // A row with no known column cannot join a multi-row VALUES list, so it goes alone
            // through insert with defaults.
            if (first.isEmpty()) {
                db.insert(table, first, AppConflictAlgorithm::replace);
                continue;
            }
            // Rows per statement are 30000 divided by the column count, held between 1 and 100.
            // For example, 12 columns give 2500, clamped to 100, and 400 columns give 75 rows.
            const qsizetype limit = std::clamp(maxValuesPerStatement / first.size(), qsizetype(1), maxRowsPerStatement);
            QVariantList values = first.values();
            qsizetype count = 1;
            for (; count < limit && next < rows.size(); ++count) {
                const SqlRow row = knownColumns(table, rows.at(next));
                // A row whose known columns differ in set or order ends the batch and opens the
                // next one.
                if (row.columns() != first.columns())
                    break;
                values += row.values();
                ++next;
            }
            QStringList names;
            for (const auto &column : first.columns())
                names.append(q(column));
            const QString tuple = QLatin1Char('(') +
                                  QStringList(first.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                                  QLatin1Char(')');
            db.rawQuery(
                QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES %3")
                    .arg(q(table), names.join(QStringLiteral(", ")), QStringList(count, tuple).join(QLatin1Char(','))),
                values);
        }
    }
}

void SqliteAppDatabase::replaceTables(const TableRows &rowsByTable, const QStringList &tables)
{
    if (!m_hasRoot || m_connection.inTransaction()) {
        // Inside a transaction the foreign-key pragma has no effect; just replace.
        replaceRows(*this, rowsByTable, tables);
        return;
    }
    // Check every table first, so a missing one fails before anything changes.
    for (const auto &table : tables) {
        if (m_connection.tableColumns(table).isEmpty())
            throw DatabaseError(QStringLiteral("no such table: %1").arg(table));
    }
    m_connection.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        transaction([&](AppDatabase &db) { replaceRows(db, rowsByTable, tables); });
    } catch (...) {
        m_connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    m_connection.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

void SqliteAppDatabase::runTransaction(const std::function<void(AppDatabase &)> &action)
{
    if (!m_hasRoot || m_connection.inTransaction()) {
        // Nested: join the transaction already open.
        action(*this);
        return;
    }
    // A read connection's transaction only pins one snapshot for its reads.
    m_connection.exec(m_connection.isReadOnly() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    // The inner instance has no root, so transaction calls made inside the action run directly
    // instead of beginning again.
    SqliteAppDatabase inner(m_connection, false);
    try {
        action(inner);
        m_connection.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT, or an error SQLite already rolled back, may leave no transaction open;
        // ROLLBACK is sent only while one remains.
        if (m_connection.inTransaction()) {
            try {
                m_connection.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The original error is the one worth reporting.
            }
        }
        throw;
    }
}

} // namespace tarnu
