#include "database/database_helper.h"

#include "core/clock.h"
#include "database/database_error.h"
#include "database/database_schema.h"
#include "database/recycle_bin.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <mutex>

namespace tarnu {

namespace {

struct SharedDatabase
{
    std::mutex mutex;
    QString directory;
    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<SqliteAppDatabase> database;
    int openings = 0;
};

SharedDatabase &shared()
{
    static SharedDatabase instance;
    return instance;
}

int userVersion(SqliteConnection &connection)
{
    const auto rows = connection.run(QStringLiteral("PRAGMA user_version"));
    return rows.isEmpty() ? 0 : int(rows.first().values().value(0).toLongLong());
}

} // namespace

std::unique_ptr<SqliteConnection> openAppDatabase(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw DatabaseError(QStringLiteral("cannot create the database folder %1").arg(folder));

    auto connection = std::make_unique<SqliteConnection>();
    connection->open(path);
    try {
        connection->exec(QStringLiteral("PRAGMA foreign_keys = ON"));

        const int version = userVersion(*connection);
        if (version < 0 || version > DatabaseSchema::version) {
            throw DatabaseError(QStringLiteral("%1 has schema version %2, newer than this version of the app "
                                               "understands (%3); the file was left unchanged")
                                    .arg(path)
                                    .arg(version)
                                    .arg(DatabaseSchema::version));
        }
        if (version != DatabaseSchema::version) {
            connection->exec(QStringLiteral("BEGIN EXCLUSIVE"));
            try {
                SqliteAppDatabase db(*connection, false);
                if (version == 0)
                    DatabaseSchema::onCreate(db);
                else
                    DatabaseSchema::onUpgrade(db, version);
                connection->exec(QStringLiteral("PRAGMA user_version = %1").arg(DatabaseSchema::version));
                connection->exec(QStringLiteral("COMMIT"));
            } catch (...) {
                if (connection->inTransaction()) {
                    try {
                        connection->exec(QStringLiteral("ROLLBACK"));
                    } catch (...) {
                    }
                }
                throw;
            }
        }

        connection->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        SqliteAppDatabase db(*connection, false);
        DatabaseSchema::onOpen(db);
    } catch (...) {
        connection->close();
        throw;
    }
    return connection;
}

AppDatabase &DatabaseHelper::database()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    if (state.database)
        return *state.database;

    ++state.openings;
    const QString path = QDir(databasesDirectory()).filePath(fileName);
    // On failure nothing is stored: the next caller opens again from the start.
    auto connection = openAppDatabase(path);
    qDebug().noquote()
        << QStringLiteral("[DatabaseHelper] Opened %1 (schema version %2)").arg(path).arg(DatabaseSchema::version);
    state.connection = std::move(connection);
    state.database = std::make_unique<SqliteAppDatabase>(*state.connection, true);
    return *state.database;
}

QString DatabaseHelper::databasesDirectory()
{
    auto &state = shared();
    if (!state.directory.isEmpty())
        return state.directory;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("databases"));
}

QString DatabaseHelper::databasePath()
{
    return QDir(databasesDirectory()).filePath(fileName);
}

void DatabaseHelper::setDatabasesDirectory(const QString &directory)
{
    close();
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    state.directory = directory;
}

void DatabaseHelper::close()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    state.database.reset();
    state.connection.reset();
}

bool DatabaseHelper::isOpen()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    return state.database != nullptr;
}

int DatabaseHelper::openingCount()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    return state.openings;
}

void DatabaseHelper::purgeExpiredRecycleBinItems(AppDatabase &db)
{
    const qint64 cutoff = RecycleBin::cutoff(Clock::nowMs());
    const QString expired = RecycleBin::expiredCondition();
    const QVariantList args = RecycleBin::expiredArgs(cutoff);

    for (const char *table :
         {"bill_records", "account_books", "bill_categories", "note_records", "note_groups", "plan_records"})
        db.deleteRows(QLatin1String(table), expired, args);

    const auto plans = db.query(QStringLiteral("savings_plan_records"),
                                {.columns = {QStringLiteral("id")}, .where = expired, .whereArgs = args});
    for (const auto &plan : plans)
        db.deleteRows(QStringLiteral("savings_plan_entries"), QStringLiteral("plan_id = ?"),
                      {plan.value(QStringLiteral("id"))});
    db.deleteRows(QStringLiteral("savings_plan_records"), expired, args);

    // Sessions go with their plan through the foreign key.
    db.deleteRows(QStringLiteral("training_plans"), expired, args);
}

} // namespace tarnu
