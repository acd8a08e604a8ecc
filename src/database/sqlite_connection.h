#pragma once

#include "database/sql_row.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnu {

// A statement prepared once and run again and again with other values: bulk writes
// would otherwise spend much of their time preparing the same statement. It must not
// outlive its connection.
class SqliteStatement
{
public:
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // Binds the values (as many as the statement takes), runs the statement to its end
    // and resets it for the next run. Rows it yields are dropped. Throws DatabaseError.
    // The values are let go of once bound: a caller that moves them in frees a large
    // text before the statement runs.
    void run(QVariantList args);

private:
    friend class SqliteConnection;
    SqliteStatement(sqlite3_stmt *stmt, QString sql);

    sqlite3_stmt *m_stmt;
    QString m_sql;
};

// Owns one sqlite3 connection: statement execution with bound values, and a cache
// of table columns (dropped whenever the schema changes).
class SqliteConnection
{
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    enum class Access { readWrite, readOnly };

    // How long a statement waits for a lock another connection holds before it fails
    // with SQLITE_BUSY.
    static constexpr int busyTimeoutMs = 5000;

    // Opens the file: read-write (created when missing), or read-only on an existing
    // file, where any write fails with SQLite's "attempt to write a readonly database".
    // Throws DatabaseError.
    void open(const QString &path, Access access = Access::readWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // How long statements wait for another connection's lock from now on; 0 fails at once.
    void setBusyTimeout(int ms);
    bool isReadOnly() const { return m_access == Access::readOnly; }
    QString path() const { return m_path; }

    // Runs one statement; returns its rows (empty for statements without any).
    SqlRows run(const QString &sql, const QVariantList &args = {});
    // Runs one statement without arguments or rows.
    void exec(const QString &sql);
    // Prepares one statement to be run many times. Throws DatabaseError.
    std::unique_ptr<SqliteStatement> prepare(const QString &sql);

    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // The table's column names from PRAGMA table_info; empty when the table does not exist.
    const QStringList &tableColumns(const QString &table);

    static QString quoteIdentifier(const QString &name);

private:
    static int authorize(void *self, int action, const char *, const char *, const char *, const char *);
    [[noreturn]] void throwError(const QString &context) const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    Access m_access = Access::readWrite;
    QHash<QString, QStringList> m_columnCache;
};

} // namespace tarnu
