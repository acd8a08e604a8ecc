#pragma once

namespace tarnu {

// The app's last database work: waits for the reads (and the one write) running on the
// read workers and ends their threads, each closing its connection on its way out, then
// closes the main connection, the file's last, which checkpoints the write-ahead log into
// the file. The database file alone then holds everything.
void closeDatabaseAtExit();

} // namespace tarnu
