#pragma once

#include "database/app_database.h"

namespace tarnu {

class SqliteConnection;

// AppDatabase over one SqliteConnection. With a root it begins real transactions;
// without one (schema callbacks, a transaction's action) a transaction runs inline.
class SqliteAppDatabase final : public AppDatabase
{
public:
    SqliteAppDatabase(SqliteConnection &connection, bool hasRoot);

    SqlRows query(const QString &table, const QueryClauses &clauses = {}) override;
    SqlRows rawQuery(const QString &sql, const QVariantList &args = {}) override;
    void execute(const QString &sql) override;
    std::unique_ptr<AppStatement> prepare(const QString &sql) override;
    qint64 insert(const QString &table, const SqlRow &values,
                  std::optional<AppConflictAlgorithm> conflictAlgorithm = std::nullopt) override;
    int update(const QString &table, const SqlRow &values, const QString &where = {},
               const QVariantList &whereArgs = {}) override;
    int deleteRows(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {}) override;
    TableRows exportTables(const QStringList &tables) override;
    void replaceTables(const TableRows &rowsByTable, const QStringList &tables) override;

    bool hasRoot() const { return m_hasRoot; }

protected:
    void runTransaction(const std::function<void(AppDatabase &)> &action) override;

private:
    // Keeps only the entries whose key is a column of the table.
    SqlRow knownColumns(const QString &table, const SqlRow &values);
    void replaceRows(AppDatabase &db, const TableRows &rowsByTable, const QStringList &tables);

    SqliteConnection &m_connection;
    bool m_hasRoot;
};

} // namespace tarnu
