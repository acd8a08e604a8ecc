#include "database/sqlite_connection.h"

#include "core/utils/large_buffers.h"
#include "database/database_error.h"
#include "database/note_search_index.h"
#include "database/sqlite3_loader.h"

#include <sqlite3.h>

#include <limits>
#include <memory>

namespace tarnu {

namespace {

struct StatementDeleter
{
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Texts and blobs are bound without a copy: their bytes stay in `kept`, which must
// outlive every step of the statement (a large note would otherwise be held twice).
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, QList<QByteArray> &kept)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray &bytes = kept.emplace_back(value.toByteArray());
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
    }
    default: {
        // Text; constData() of an empty array is never null, so "" stays text, not NULL.
        const QByteArray &utf8 = kept.emplace_back(LargeBuffers::utf8(value.toString()));
        // Bound with its terminating zero where no other zero comes first: SQLite then
        // knows the text ends in one and need not copy it to add one whenever a function
        // reads it (the note index reads every note it is given).
        if (utf8.size() < std::numeric_limits<int>::max() && !utf8.contains('\0'))
            return sqlite3_bind_text(stmt, index, utf8.constData(), -1, SQLITE_STATIC);
        return sqlite3_bind_text64(stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_STATIC,
                                   SQLITE_UTF8);
    }
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int index)
{
    switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, index));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, index));
        return QVariant(LargeBuffers::fromUtf8(QByteArrayView(text, sqlite3_column_bytes(stmt, index))));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, index));
        return QVariant(QByteArray(data, sqlite3_column_bytes(stmt, index)));
    }
    default:
        return QVariant();
    }
}

[[noreturn]] void throwSqliteError(sqlite3 *db, const QString &context)
{
    const int code = sqlite3_extended_errcode(db);
    QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (!context.isEmpty())
        message = QStringLiteral("%1 (%2)").arg(message, context);
    throw DatabaseError(code, message);
}

} // namespace

SqliteStatement::SqliteStatement(sqlite3_stmt *stmt, QString sql)
    : m_stmt(stmt)
    , m_sql(std::move(sql))
{}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

void SqliteStatement::run(QVariantList args)
{
    sqlite3 *db = sqlite3_db_handle(m_stmt);
    const int parameterCount = sqlite3_bind_parameter_count(m_stmt);
    if (parameterCount != args.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("statement takes %1 arguments, %2 given (%3)")
                                              .arg(parameterCount)
                                              .arg(args.size())
                                              .arg(m_sql));
    // Declared before the reset below, so that nothing bound outlives its bytes.
    QList<QByteArray> kept;
    // Reset on every way out, so a failed run neither keeps the statement busy (which
    // would hold up the transaction's end) nor leaves old values bound.
    struct Reset
    {
        sqlite3_stmt *stmt;
        ~Reset()
        {
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    } reset{m_stmt};
    for (int i = 0; i < parameterCount; ++i) {
        if (bindValue(m_stmt, i + 1, args.at(i), kept) != SQLITE_OK)
            throwSqliteError(db, m_sql);
    }
    // The values are bound: a text the caller let go of is freed before the run.
    args = QVariantList();
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE)
            return;
        if (rc != SQLITE_ROW)
            throwSqliteError(db, m_sql);
    }
}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::open(const QString &path, Access access)
{
    prepareSqliteMemory();
    close();
    sqlite3 *db = nullptr;
    const int flags = access == Access::readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw DatabaseError(rc, QStringLiteral("cannot open %1: %2").arg(path, message));
    }
    m_db = db;
    m_path = path;
    m_access = access;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    sqlite3_set_authorizer(m_db, &SqliteConnection::authorize, this);
    NoteSearchIndex::registerOn(m_db);
}

void SqliteConnection::setBusyTimeout(int ms)
{
    if (m_db)
        sqlite3_busy_timeout(m_db, ms);
}

void SqliteConnection::close()
{
    if (!m_db)
        return;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_columnCache.clear();
}

int SqliteConnection::authorize(void *self, int action, const char *, const char *, const char *, const char *)
{
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
    case SQLITE_TRANSACTION: // a rollback can undo a schema change
        static_cast<SqliteConnection *>(self)->m_columnCache.clear();
        break;
    default:
        break;
    }
    return SQLITE_OK;
}

void SqliteConnection::throwError(const QString &context) const
{
    throwSqliteError(m_db, context);
}

SqlRows SqliteConnection::run(const QString &sql, const QVariantList &args)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("database is closed"));

    // Declared before the statement, so that nothing bound outlives its bytes.
    QList<QByteArray> kept;
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &raw, nullptr) != SQLITE_OK)
        throwError(sql);
    StatementPtr stmt(raw);
    if (!stmt) // only whitespace or a comment
        return {};

    const int parameterCount = sqlite3_bind_parameter_count(stmt.get());
    if (parameterCount != args.size())
        throw DatabaseError(SQLITE_RANGE, QStringLiteral("statement takes %1 arguments, %2 given (%3)")
                                              .arg(parameterCount)
                                              .arg(args.size())
                                              .arg(sql));
    for (int i = 0; i < parameterCount; ++i) {
        if (bindValue(stmt.get(), i + 1, args.at(i), kept) != SQLITE_OK)
            throwError(sql);
    }

    SqlRows rows;
    QStringList names;
    const int columnCount = sqlite3_column_count(stmt.get());
    for (int i = 0; i < columnCount; ++i)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)));
    // Distinct names (the usual case) are shared by every row; a repeated name keeps
    // its last value, as insert does.
    const bool distinctNames = QStringList(names).removeDuplicates() == 0;

    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            throwError(sql);
        if (distinctNames) {
            QVariantList values;
            values.reserve(columnCount);
            for (int i = 0; i < columnCount; ++i)
                values.append(columnValue(stmt.get(), i));
            rows.append(SqlRow(names, std::move(values)));
            continue;
        }
        SqlRow row;
        for (int i = 0; i < columnCount; ++i)
            row.insert(names.at(i), columnValue(stmt.get(), i));
        rows.append(std::move(row));
    }
    return rows;
}

void SqliteConnection::exec(const QString &sql)
{
    run(sql);
}

std::unique_ptr<SqliteStatement> SqliteConnection::prepare(const QString &sql)
{
    if (!m_db)
        throw DatabaseError(QStringLiteral("database is closed"));
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr) !=
        SQLITE_OK)
        throwError(sql);
    if (!raw) // only whitespace or a comment
        throw DatabaseError(QStringLiteral("no statement to prepare (%1)").arg(sql));
    return std::unique_ptr<SqliteStatement>(new SqliteStatement(raw, sql));
}

qint64 SqliteConnection::lastInsertRowId() const
{
    return m_db ? qint64(sqlite3_last_insert_rowid(m_db)) : 0;
}

int SqliteConnection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool SqliteConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

const QStringList &SqliteConnection::tableColumns(const QString &table)
{
    auto it = m_columnCache.constFind(table);
    if (it != m_columnCache.constEnd())
        return *it;
    QStringList columns;
    // The pragma's argument is a string literal; quote it as one.
    QString literal = table;
    literal.replace(QLatin1Char('\''), QLatin1String("''"));
    for (const auto &row : run(QStringLiteral("PRAGMA table_info('%1')").arg(literal)))
        columns.append(row.value(QStringLiteral("name")).toString());
    return *m_columnCache.insert(table, columns);
}

QString SqliteConnection::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace tarnu
