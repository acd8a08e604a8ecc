#pragma once

#include <QString>

#include <memory>

namespace tarnu {

class AppDatabase;
class SqliteConnection;

// Opens a database file: configure, then create or upgrade in one exclusive
// transaction together with the version write, then the repairs and the purge.
// Any failure closes the connection and throws. A file written by a newer schema
// is refused before anything in it changes.
std::unique_ptr<SqliteConnection> openAppDatabase(const QString &path);

// The process-wide access to the one open database. Opened lazily by the first
// caller; concurrent first callers share one opening; a failed opening stores
// nothing, so the next caller tries again.
//
// One writer: the application's thread (without an application object, the first
// thread that asks) holds the one read-write connection. Any other thread gets a
// read-only connection of its own on the same file (WAL: it never blocks the writer
// and reads one consistent snapshot per transaction), opened on first use, closed when
// the thread ends or the main database closes. Workers read inside a ReadScope, so a
// connection is never closed under a running read.
class DatabaseHelper
{
public:
    static inline const QString fileName = QStringLiteral("compound_interest.db");

    // The calling thread's database: the shared one on the writer thread, the thread's
    // read connection elsewhere. Throws DatabaseError when it cannot be opened.
    static AppDatabase &database();

    // Marks a read on a worker thread: while any scope of the thread runs, closing the
    // main database leaves the thread's connection open; the last scope to end closes it.
    class ReadScope
    {
    public:
        ReadScope();
        ~ReadScope();
        ReadScope(const ReadScope &) = delete;
        ReadScope &operator=(const ReadScope &) = delete;
    };

    // Lets a worker thread write: while it lives, database() on this thread answers a
    // read-write connection of its own on the main database's file (the one planned
    // writer off the UI thread: a snapshot import behind a modal screen). Writes on the
    // UI thread meanwhile wait for it (busy time-out). On the writer thread it changes
    // nothing.
    class WriteScope
    {
    public:
        WriteScope();
        ~WriteScope();
        WriteScope(const WriteScope &) = delete;
        WriteScope &operator=(const WriteScope &) = delete;

    private:
        bool m_active = false;
    };

    // Whether database() answers a read connection on the calling thread.
    static bool isReadConnectionThread();
    // Open read connections of worker threads.
    static int openReadConnectionCount();

    // AppDataLocation/databases, unless a folder was set.
    static QString databasesDirectory();
    static QString databasePath();
    // Points the helper at another folder and closes the open database (tests, tools).
    static void setDatabasesDirectory(const QString &directory);
    static void close();
    static bool isOpen();
    // How many openings were started in this process.
    static int openingCount();

    // Removes soft-deleted rows older than the retention period from all eight tables.
    static void purgeExpiredRecycleBinItems(AppDatabase &db);

    DatabaseHelper() = delete;
};

} // namespace tarnu
