/*
 * Gives each fixture its own database folder through DatabaseHelper, and closes the shared
 * database on teardown and on reopen.
 */
#include "support/temp_database.h"

namespace tarnu::test {

TempDatabase::TempDatabase()
{
    DatabaseHelper::setDatabasesDirectory(m_dir.path());
}

TempDatabase::~TempDatabase()
{
    DatabaseHelper::close();
}

AppDatabase &TempDatabase::reopen()
{
    DatabaseHelper::close();
    return DatabaseHelper::database();
}

} // namespace tarnu::test
