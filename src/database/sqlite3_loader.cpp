#include "database/sqlite3_loader.h"

#include "core/logging.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

namespace tarnu {

bool sqliteHasFts5()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    const bool ok = sqlite3_exec(db, "CREATE VIRTUAL TABLE t USING fts5(x)", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

void ensureSqlite3Loaded()
{
    try {
        const bool fts5 = sqliteHasFts5();
        qCInfo(lcDatabase).noquote() << QStringLiteral("[Sqlite3Loader] SQLite %1, FTS5 %2")
                                            .arg(QString::fromLatin1(sqlite3_libversion()),
                                                 fts5 ? QStringLiteral("available") : QStringLiteral("missing"));
    } catch (...) {
        // Loading never reports an error.
    }
}

} // namespace tarnu
