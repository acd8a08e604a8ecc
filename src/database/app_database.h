#pragma once

#include "database/sql_row.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnu {

// Conflict policy of AppDatabase::insert. Without one, a conflicting insert fails.
enum class AppConflictAlgorithm { replace };

// Clauses of AppDatabase::query; designated initialisers read well at call sites:
// db.query("bill_records", {.where = "is_deleted = 0", .orderBy = "created_at DESC"}).
struct QueryClauses
{
    QStringList columns; // all columns when empty
    QString where;       // SQL condition with ? placeholders
    QVariantList whereArgs;
    QString orderBy;
    std::optional<int> limit;
};

// Rows of several tables by table name (exportTables / replaceTables).
using TableRows = QHash<QString, SqlRows>;

// A write statement prepared once and run many times with other values (bulk writes).
// It belongs to the database that prepared it and must not outlive it.
class AppStatement
{
public:
    virtual ~AppStatement() = default;
    // Binds the values, as many as the statement takes, and runs it to its end. The
    // values are let go of once bound (move them in to free a large text early).
    virtual void run(QVariantList args) = 0;
};

// The one interface through which the app touches SQLite. Every call is
// synchronous on the UI thread; errors are thrown as DatabaseError.
//
// Three kinds of instance exist: the shared one from DatabaseHelper::database(),
// which begins real transactions; the one handed to the schema callbacks; and the
// one handed to a transaction's action. The last two run a requested transaction
// inline, inside the transaction already open.
class AppDatabase
{
public:
    virtual ~AppDatabase() = default;

    virtual SqlRows query(const QString &table, const QueryClauses &clauses = {}) = 0;
    virtual SqlRows rawQuery(const QString &sql, const QVariantList &args = {}) = 0;
    virtual void execute(const QString &sql) = 0;
    // A statement to run many times, e.g. a multi-row insert for rows streamed in.
    virtual std::unique_ptr<AppStatement> prepare(const QString &sql) = 0;

    // Columns the table does not have are dropped (row maps can come from imported
    // files); identifiers are quoted and every value is bound. Returns the new row id.
    virtual qint64 insert(const QString &table, const SqlRow &values,
                          std::optional<AppConflictAlgorithm> conflictAlgorithm = std::nullopt) = 0;
    // Returns the number of rows changed.
    virtual int update(const QString &table, const SqlRow &values, const QString &where = {},
                       const QVariantList &whereArgs = {}) = 0;
    // Returns the number of rows removed; every row of the table without a condition.
    virtual int deleteRows(const QString &table, const QString &where = {}, const QVariantList &whereArgs = {}) = 0;

    virtual TableRows exportTables(const QStringList &tables) = 0;
    virtual void replaceTables(const TableRows &rowsByTable, const QStringList &tables) = 0;

    // Runs the action in a transaction: committed when it returns, rolled back when it
    // throws (the error passes on). Inside a transaction it runs inline.
    template<typename Action> auto transaction(Action &&action) -> std::invoke_result_t<Action, AppDatabase &>
    {
        using Result = std::invoke_result_t<Action, AppDatabase &>;
        if constexpr (std::is_void_v<Result>) {
            runTransaction([&](AppDatabase &db) { std::forward<Action>(action)(db); });
        } else {
            std::optional<Result> result;
            runTransaction([&](AppDatabase &db) { result.emplace(std::forward<Action>(action)(db)); });
            return std::move(*result);
        }
    }

protected:
    virtual void runTransaction(const std::function<void(AppDatabase &)> &action) = 0;
};

} // namespace tarnu
