#include "infrastructure/async/read_thread.h"

namespace tarnu {

QThreadPool &readThreadPool()
{
    // Never destroyed: at exit closeDatabaseAtExit ends its threads.
    static QThreadPool *pool = [] {
        auto *threads = new QThreadPool;
        // Two readers keep a slow search from holding back the next screen's load; more
        // would only contend for the same disk pages.
        threads->setMaxThreadCount(2);
        // A warm thread keeps its connection (and SQLite's page cache) between loads.
        threads->setExpiryTimeout(5 * 60 * 1000);
        return threads;
    }();
    return *pool;
}

} // namespace tarnu
