/*
 * Writes and lists rows of the reminders table on the database handle DatabaseHelper gives the
 * calling thread; each operation runs inside daoGuard, so a failure is logged under its tag and
 * rethrown, and rows pass through Reminder::toMap and fromMap.
 */
#include "database/dao/reminder_dao.h"

#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

namespace tarnu {

namespace {
const QString table = QStringLiteral("reminders");
} // namespace

Reminder ReminderDao::insert(const Reminder &reminder)
{
    return daoGuard("ReminderDao.insert", [&] {
        auto &db = DatabaseHelper::database();
        SqlRow values = reminder.toMap();
        // Dropping id lets the database assign one; copyWith then puts the returned id on the copy
        // handed back.
        values.remove(QStringLiteral("id"));
        const qint64 id = db.insert(table, values, AppConflictAlgorithm::replace);
        return reminder.copyWith(id);
    });
}

QList<Reminder> ReminderDao::getAll()
{
    return daoGuard("ReminderDao.getAll", [&] {
        auto &db = DatabaseHelper::database();
        const SqlRows rows = db.query(table, {.orderBy = QStringLiteral("enabled DESC, updated_at DESC")});
        QList<Reminder> reminders;
        reminders.reserve(rows.size());
        for (const SqlRow &row : rows)
            reminders.append(Reminder::fromMap(row));
        return reminders;
    });
}

} // namespace tarnu
