#pragma once

#include "core/models/reminder.h"

#include <QList>

namespace tarnu {

// Reads and writes the calendar reminders of `reminders`. Every operation logs
// "[ReminderDao.<operation>] Failed: <error>" and throws on.
class ReminderDao
{
public:
    // Stores the reminder (replacing a row that conflicts) and returns it with its
    // new id and a fresh update time.
    static Reminder insert(const Reminder &reminder);
    // Enabled reminders first, each group most recently updated first.
    static QList<Reminder> getAll();

    ReminderDao() = delete;
};

} // namespace tarnu
