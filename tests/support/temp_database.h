#pragma once

#include "database/app_database.h"
#include "database/database_helper.h"

#include <QTemporaryDir>

namespace tarnu::test {

// Points DatabaseHelper at a fresh temporary folder for the life of the fixture.
class TempDatabase
{
public:
    TempDatabase();
    ~TempDatabase();
    TempDatabase(const TempDatabase &) = delete;
    TempDatabase &operator=(const TempDatabase &) = delete;

    QString directory() const { return m_dir.path(); }
    QString path() const { return DatabaseHelper::databasePath(); }
    AppDatabase &db() { return DatabaseHelper::database(); }
    // Closes and reopens the shared database (runs the open repairs and purge again).
    AppDatabase &reopen();

private:
    QTemporaryDir m_dir;
};

} // namespace tarnu::test
