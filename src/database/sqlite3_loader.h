#pragma once

namespace tarnu {

// SQLite is linked at build time, so there is nothing to load: this checks that the
// library answers and has FTS5, and logs its version. Never loads a file from the
// working directory and never throws; a broken library shows up as a failed opening.
void ensureSqlite3Loaded();

// Whether the linked SQLite has the FTS5 extension.
bool sqliteHasFts5();

// Before the first opening of any database: SQLite's own large allocations (a long
// note's record, the search index's entries for it) get huge pages as our large
// buffers do (LargeBuffers). Once per process; later calls, and a library already in
// use, change nothing.
void prepareSqliteMemory();

} // namespace tarnu
