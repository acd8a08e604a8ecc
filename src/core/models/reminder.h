#pragma once

#include "core/sql_row.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

namespace ReminderRepeatModes {
Q_NAMESPACE

// How a calendar reminder repeats; stored by name.
enum class ReminderRepeatMode { once, daily, weekly, monthly, yearly };
Q_ENUM_NS(ReminderRepeatMode)

} // namespace ReminderRepeatModes

using ReminderRepeatModes::ReminderRepeatMode;

namespace ReminderRepeatModeX {

// The member of exactly this name; any other name, or none, is monthly.
ReminderRepeatMode fromName(const std::optional<QString> &name);
QString name(ReminderRepeatMode mode);
// "ReminderRepeatMode." followed by the name.
QString toString(ReminderRepeatMode mode);

} // namespace ReminderRepeatModeX

// A calendar reminder of the `reminders` table: a time of day with a repeat rule.
struct Reminder
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(tarnu::ReminderRepeatModes::ReminderRepeatMode repeatMode MEMBER repeatMode)
    Q_PROPERTY(int hour MEMBER hour)
    Q_PROPERTY(int minute MEMBER minute)
    Q_PROPERTY(bool monthlyIsLast READ monthlyIsLastValue)
    Q_PROPERTY(bool yearlyIsLast READ yearlyIsLastValue)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt)

public:
    std::optional<qint64> id;
    ReminderRepeatMode repeatMode = ReminderRepeatMode::monthly;
    int hour = 8;
    int minute = 0;
    std::optional<qint64> onceAtMs;
    std::optional<qint64> weekdaysMask;
    std::optional<int> monthlyDay;
    std::optional<bool> monthlyIsLast;
    std::optional<int> yearlyMonth;
    std::optional<int> yearlyDay;
    std::optional<bool> yearlyIsLast;
    bool enabled = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // Integer columns must hold integers (or be absent or null, which gives the
    // default), else RecordTypeError. A flag is true for a non-zero integer or true.
    static Reminder fromMap(const SqlRow &map);
    // `id` only when present, then every other column; flags as 1 or 0 (none as 0).
    SqlRow toMap() const;
    // A copy carrying the id, updated now.
    Reminder copyWith(qint64 newId) const;

    // Enabled, monthly on the last day at 08:00, created and updated now.
    static Reminder defaultMonthEnd();
    // Enabled, yearly on the last day of the year at 08:00, created and updated now.
    static Reminder defaultYearEnd();

    QVariant idValue() const;
    bool monthlyIsLastValue() const { return monthlyIsLast.value_or(false); }
    bool yearlyIsLastValue() const { return yearlyIsLast.value_or(false); }

    bool operator==(const Reminder &other) const = default;
};

size_t qHash(const Reminder &reminder, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::Reminder)
