#include "database/database_helper.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/utils/owner_only_files.h"
#include "database/database_error.h"
#include "database/database_schema.h"
#include "database/recycle_bin.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

namespace tarnu {

namespace {

// A worker thread's read-only connection. `scopes` counts the read scopes running on
// it: a connection in use is never closed from another thread; it closes itself when
// its last scope ends after the main database was closed.
struct ReadConnection
{
    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<SqliteAppDatabase> database;
    quint64 generation = 0;
    int scopes = 0;
    // A WriteScope's read-write connection, answered instead while it lives.
    std::unique_ptr<SqliteConnection> writeConnection;
    std::unique_ptr<SqliteAppDatabase> writeDatabase;

    void close()
    {
        database.reset();
        connection.reset();
    }
};

struct SharedDatabase
{
    std::mutex mutex;
    QString directory;
    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<SqliteAppDatabase> database;
    int openings = 0;
    // Bumped whenever the main database closes: read connections of an older
    // generation belong to a closed (or another) file.
    quint64 generation = 1;
    // Without an application object, the thread that first asked is the writer.
    std::optional<std::thread::id> writerThread;
    std::unordered_set<ReadConnection *> readers;
};

SharedDatabase &shared()
{
    static SharedDatabase instance;
    return instance;
}

// Each worker thread's read connection, closed and unregistered when the thread ends.
struct ThreadReader
{
    std::unique_ptr<ReadConnection> entry;

    ReadConnection &get()
    {
        if (!entry) {
            entry = std::make_unique<ReadConnection>();
            shared().readers.insert(entry.get());
        }
        return *entry;
    }

    ~ThreadReader()
    {
        if (!entry)
            return;
        auto &state = shared();
        std::lock_guard lock(state.mutex);
        state.readers.erase(entry.get());
        entry->close();
    }
};

ThreadReader &threadReader()
{
    thread_local ThreadReader reader;
    return reader;
}

bool isWriterThread(SharedDatabase &state)
{
    if (const auto *app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    if (!state.writerThread)
        state.writerThread = std::this_thread::get_id();
    return *state.writerThread == std::this_thread::get_id();
}

// Narrows every file of the folder to its owner; a failure is logged, not fatal: the
// user's data stays reachable to the user.
void keepOwnerOnly(const QString &folder, QStringList &narrowed)
{
    QString problem;
    if (!OwnerOnly::restrictEntries(folder, &problem, &narrowed))
        qCWarning(lcDatabase).noquote() << QStringLiteral(
                                               "[DatabaseHelper] Could not make the data files owner-only: ") +
                                               problem;
    for (const QString &entry : std::as_const(narrowed))
        qCDebug(lcDatabase).noquote() << QStringLiteral("[DatabaseHelper] Made owner-only: ") + entry;
    narrowed.clear();
}

// Before the main connection closes: copies the write-ahead log into the database file
// and truncates the log. It does not wait for another program that has the file open (a
// read of its own keeps the log in use; it may go on for minutes, and a quit must stay
// short): what it lets through is copied, the rest stays safe in the log, which the next
// opening reads and the next close copies in. A failure is logged.
void checkpointBeforeClosing(SqliteConnection &connection)
{
    QElapsedTimer waited;
    waited.start();
    try {
        connection.setBusyTimeout(0);
        const auto rows = connection.run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // (busy, log frames, checkpointed frames); busy when another connection held it up.
        const QVariantList values = rows.isEmpty() ? QVariantList() : rows.first().values();
        if (values.value(0).toLongLong() != 0)
            qCWarning(lcDatabase).noquote()
                << QStringLiteral("[DatabaseHelper] Another program has %1 open: the latest changes stay in its "
                                  "write-ahead log until a later quit copies them in (the checkpoint gave up "
                                  "after %2 ms)")
                       .arg(connection.path())
                       .arg(waited.elapsed());
    } catch (const DatabaseError &error) {
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("[DatabaseHelper] The write-ahead log of %1 could not be checkpointed: %2")
                   .arg(connection.path(), error.message());
    }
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
    QString problem;
    QStringList narrowed;
    if (!OwnerOnly::ensureDirectory(folder, &problem, &narrowed)) {
        if (!QFileInfo(folder).isDir())
            throw DatabaseError(QStringLiteral("cannot create the database folder %1 (%2)").arg(folder, problem));
        qCWarning(lcDatabase).noquote() << QStringLiteral(
                                               "[DatabaseHelper] Could not make the data folder owner-only: ") +
                                               problem;
    }
    // Files left readable by others (older versions, another umask) are fixed before
    // they are read again.
    keepOwnerOnly(folder, narrowed);

    auto connection = std::make_unique<SqliteConnection>();
    connection->open(path);
    // SQLite creates a new file with its own default mode (0644), whatever the umask;
    // the folder is already closed to others, and the WAL and shared-memory files that
    // follow take the database's mode.
    keepOwnerOnly(folder, narrowed);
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
        // Readers on worker connections then never block the writer and see one
        // consistent snapshot meanwhile. The mode is kept in the file.
        connection->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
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

namespace {

// Opens the main database when it isn't; the caller holds the mutex.
SqliteAppDatabase &mainDatabase(SharedDatabase &state)
{
    if (state.database)
        return *state.database;

    ++state.openings;
    const QString path = DatabaseHelper::databasePath();
    if (state.directory.isEmpty()) {
        // The app's own data folder holds more than the databases.
        const QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QString problem;
        QStringList narrowed;
        if (!OwnerOnly::ensureDirectory(appData, &problem, &narrowed))
            qCWarning(lcDatabase).noquote()
                << QStringLiteral("[DatabaseHelper] Could not make the data folder owner-only: ") + problem;
        // It sits in a folder named for the organisation, which is ours as well (an
        // earlier start may have left it open); the data home above it is not.
        const QString organisation = QCoreApplication::organizationName();
        const QString outer = QFileInfo(appData).absolutePath();
        const QString ownOuter =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(organisation);
        if (!organisation.isEmpty() && QDir::cleanPath(outer) == QDir::cleanPath(ownOuter) &&
            !OwnerOnly::restrictToOwner(outer, &problem, &narrowed))
            qCWarning(lcDatabase).noquote()
                << QStringLiteral("[DatabaseHelper] Could not make the data folder owner-only: ") + problem;
        for (const QString &entry : std::as_const(narrowed))
            qCDebug(lcDatabase).noquote() << QStringLiteral("[DatabaseHelper] Made owner-only: ") + entry;
    }
    // On failure nothing is stored: the next caller opens again from the start.
    auto connection = openAppDatabase(path);
    qCInfo(lcDatabase).noquote()
        << QStringLiteral("[DatabaseHelper] Opened %1 (schema version %2)").arg(path).arg(DatabaseSchema::version);
    state.connection = std::move(connection);
    state.database = std::make_unique<SqliteAppDatabase>(*state.connection, true);
    return *state.database;
}

// The calling worker thread's read connection, opened on the main database's file
// (which is opened, created or upgraded first); the caller holds the mutex.
SqliteAppDatabase &readDatabase(SharedDatabase &state)
{
    mainDatabase(state);
    ReadConnection &reader = threadReader().get();
    if (reader.writeDatabase)
        return *reader.writeDatabase;
    if (reader.database && reader.generation == state.generation)
        return *reader.database;

    reader.close();
    auto connection = std::make_unique<SqliteConnection>();
    connection->open(state.connection->path(), SqliteConnection::Access::readOnly);
    reader.connection = std::move(connection);
    reader.database = std::make_unique<SqliteAppDatabase>(*reader.connection, true);
    reader.generation = state.generation;
    return *reader.database;
}

} // namespace

AppDatabase &DatabaseHelper::database()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    if (isWriterThread(state))
        return mainDatabase(state);
    return readDatabase(state);
}

bool DatabaseHelper::isReadConnectionThread()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    return !isWriterThread(state);
}

int DatabaseHelper::openReadConnectionCount()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    return int(std::count_if(state.readers.begin(), state.readers.end(),
                             [](const ReadConnection *reader) { return reader->database != nullptr; }));
}

DatabaseHelper::WriteScope::WriteScope()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    if (isWriterThread(state))
        return;
    mainDatabase(state);
    ReadConnection &reader = threadReader().get();
    auto connection = std::make_unique<SqliteConnection>();
    connection->open(state.connection->path());
    connection->exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    reader.writeConnection = std::move(connection);
    reader.writeDatabase = std::make_unique<SqliteAppDatabase>(*reader.writeConnection, true);
    ++reader.scopes;
    m_active = true;
}

DatabaseHelper::WriteScope::~WriteScope()
{
    if (!m_active)
        return;
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    ReadConnection &reader = threadReader().get();
    reader.writeDatabase.reset();
    reader.writeConnection.reset();
    if (--reader.scopes == 0 && reader.generation != state.generation)
        reader.close();
}

DatabaseHelper::ReadScope::ReadScope()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    ++threadReader().get().scopes;
}

DatabaseHelper::ReadScope::~ReadScope()
{
    auto &state = shared();
    std::lock_guard lock(state.mutex);
    ReadConnection &reader = threadReader().get();
    if (--reader.scopes == 0 && reader.generation != state.generation)
        reader.close();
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
    ++state.generation;
    // Idle read connections close now; one in use closes when its read ends.
    bool reading = false;
    for (ReadConnection *reader : state.readers) {
        if (reader->scopes == 0)
            reader->close();
        else
            reading = true;
    }
    // With no reader of ours left the main connection is the file's last (unless another
    // program has it open): the checkpoint moves every commit from the write-ahead log
    // into the file and empties the log, so the file alone holds everything, and closing
    // then removes the log. A read of ours still running would keep the log in use.
    if (state.connection && !reading)
        checkpointBeforeClosing(*state.connection);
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
