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
class DatabaseHelper
{
public:
    static inline const QString fileName = QStringLiteral("compound_interest.db");

    // The shared database; throws DatabaseError when it cannot be opened.
    static AppDatabase &database();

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
