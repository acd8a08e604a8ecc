#include "database/app_database.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "database/sqlite3_loader.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnu"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarnu"));

    tarnu::ensureSqlite3Loaded();
    QTextStream out(stdout);
    try {
        auto &db = tarnu::DatabaseHelper::database();
        const auto version = db.rawQuery(QStringLiteral("PRAGMA user_version")).value(0).values().value(0);
        out << "Database: " << tarnu::DatabaseHelper::databasePath() << "\n"
            << "Schema version: " << version.toLongLong() << "\n";
    } catch (const tarnu::DatabaseError &error) {
        QTextStream(stderr) << "Cannot open the database: " << error.message() << "\n";
        return 1;
    }
    return 0;
}
