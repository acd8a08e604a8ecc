/*
 * Wraps SQLite's default allocator so that each block it hands out is passed to
 * LargeBuffers::adviseHugePages; prepareSqliteMemory installs the wrapper once per process, before
 * any connection opens. sqliteHasFts5 probes for FTS5 by creating a virtual table in a throwaway
 * in-memory database, and ensureSqlite3Loaded logs the library version and that result.
 */
#include "database/sqlite3_loader.h"

#include "core/logging.h"
#include "core/utils/large_buffers.h"

#include <QDebug>
#include <QString>

#include <sqlite3.h>

namespace tarnu {

namespace {

// SQLite's default allocator, whose large blocks are advised as they are made.
sqlite3_mem_methods defaultMemory;

void *allocate(int bytes)
{
    void *block = defaultMemory.xMalloc(bytes);
    if (block)
        LargeBuffers::adviseHugePages(block, bytes);
    return block;
}

void *reallocate(void *block, int bytes)
{
    // Only what grows is not written yet.
    const int before = block ? defaultMemory.xSize(block) : 0;
    void *moved = defaultMemory.xRealloc(block, bytes);
    // The whole block is advised only when the request grew past the old size; a shrinking realloc
    // leaves it as it was.
    if (moved && bytes > before)
        LargeBuffers::adviseHugePages(moved, bytes);
    return moved;
}

// SQLite rejects configuration once the library is initialized, so in that case the default
// allocator stays; the defaults are copied first so the wrappers can call through them.
bool installMemory()
{
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &defaultMemory) != SQLITE_OK)
        return false;
    sqlite3_mem_methods advised = defaultMemory;
    advised.xMalloc = &allocate;
    advised.xRealloc = &reallocate;
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &advised) == SQLITE_OK;
}

} // namespace

void prepareSqliteMemory()
{
    // A function-local static runs installMemory exactly once, however many calls come in.
    static const bool installed = installMemory();
    Q_UNUSED(installed);
}

bool sqliteHasFts5()
{
    prepareSqliteMemory();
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
