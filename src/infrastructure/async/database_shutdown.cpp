#include "infrastructure/async/database_shutdown.h"

#include "database/database_helper.h"
#include "infrastructure/async/read_thread.h"

namespace tarnu {

void closeDatabaseAtExit()
{
    // Ending the pool's threads runs their thread-local clean-up, which closes their
    // connections; threads that merely idle would keep them open until the process ends,
    // and with them the log.
    readThreadPool().waitForDone();
    DatabaseHelper::close();
}

} // namespace tarnu
