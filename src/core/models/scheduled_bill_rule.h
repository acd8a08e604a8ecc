#pragma once

#include "core/models/record_fields.h"
#include "core/sql_row.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

namespace ScheduledBillRepeatModes {
Q_NAMESPACE

// When a recurring bill or a plan reminder fires. Stored by name ("once", "daily",
// "single_rest_workdays", "double_rest_workdays", "custom_weekly").
enum class ScheduledBillRepeatMode {
    once,               // one time, at onceAtMs
    daily,              // every day at hour:minute
    singleRestWorkdays, // Monday to Saturday
    doubleRestWorkdays, // Monday to Friday
    customWeekly,       // the weekdays of the mask: bit 0 Monday ... bit 6 Sunday
};
Q_ENUM_NS(ScheduledBillRepeatMode)

} // namespace ScheduledBillRepeatModes

using ScheduledBillRepeatModes::ScheduledBillRepeatMode;

namespace ScheduledBillRepeatModeX {

// The member stored under exactly this name; any other name, or none, is daily.
ScheduledBillRepeatMode fromName(const std::optional<QString> &name);
QString storedName(ScheduledBillRepeatMode mode);
// "ScheduledBillRepeatMode." followed by the member name.
QString toString(ScheduledBillRepeatMode mode);

} // namespace ScheduledBillRepeatModeX

// The next moment strictly after `from` at which a rule with this repeat set-up
// fires, as a local date-time; none when it never fires again. Shared by the
// recurring-bill rules and the plan reminder rules.
//
// Hour and minute are taken as total minutes (h * 60 + m) carried into days, so an
// hour of 25 means 01:00 of the next day. Days are stepped by the calendar, so a
// daylight-saving change never moves the wall time; a wall time that the clock
// skips is taken as the same distance past the jump, and a wall time that occurs
// twice fires at its first occurrence only.
std::optional<QDateTime> nextRepeatTriggerAfter(ScheduledBillRepeatMode mode, int hour, int minute,
                                                const std::optional<qint64> &onceAtMs,
                                                const std::optional<qint64> &weekdaysMask, const QDateTime &from);

// The weekday mask a repeat mode searches: Monday to Saturday, Monday to Friday,
// the rule's own mask (0 when none) or, for once and daily, none.
std::optional<qint64> repeatModeWeekdaysMask(ScheduledBillRepeatMode mode, const std::optional<qint64> &weekdaysMask);

// A trigger as milliseconds since the epoch; none stays none.
std::optional<qint64> repeatTriggerMs(const std::optional<QDateTime> &trigger);

// The repeat set-up as both rule tables store it: repeat_mode, hour, minute,
// once_at_ms, weekdays_mask (NULL when none) and enabled (0 or 1), in row order.
void writeRepeatColumns(SqlRow &map, ScheduledBillRepeatMode mode, int hour, int minute,
                        const std::optional<qint64> &onceAtMs, const std::optional<qint64> &weekdaysMask, bool enabled);

// One recurring bill: what to book and when it repeats; a row of
// `scheduled_bill_rules`.
struct ScheduledBillRule
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(qint64 accountBookId MEMBER accountBookId)
    Q_PROPERTY(qint64 categoryId MEMBER categoryId)
    Q_PROPERTY(double amount MEMBER amount)
    Q_PROPERTY(bool isExpense MEMBER isExpense)
    Q_PROPERTY(QVariant note READ noteValue)
    Q_PROPERTY(tarnu::ScheduledBillRepeatModes::ScheduledBillRepeatMode repeatMode MEMBER repeatMode)
    Q_PROPERTY(int hour MEMBER hour)
    Q_PROPERTY(int minute MEMBER minute)
    Q_PROPERTY(QVariant onceAtMs READ onceAtMsValue)
    Q_PROPERTY(QVariant weekdaysMask READ weekdaysMaskValue)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(QVariant lastGeneratedAt READ lastGeneratedAtValue)
    Q_PROPERTY(QVariant nextDueAt READ nextDueAtValue)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt)

public:
    std::optional<qint64> id;
    qint64 accountBookId = 0;
    qint64 categoryId = 0;
    double amount = 0.0;
    bool isExpense = true;
    std::optional<QString> note;
    ScheduledBillRepeatMode repeatMode = ScheduledBillRepeatMode::daily;
    int hour = 8;
    int minute = 0;
    std::optional<qint64> onceAtMs;
    std::optional<qint64> weekdaysMask;
    bool enabled = true;
    std::optional<qint64> lastGeneratedAt;
    std::optional<qint64> nextDueAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // The fields copyWith may change; a field left unset keeps its value, except
    // updatedAt, which then becomes now.
    struct Changes
    {
        std::optional<qint64> id;
        std::optional<bool> enabled;
        std::optional<qint64> weekdaysMask;
        std::optional<qint64> lastGeneratedAt;
        std::optional<qint64> nextDueAt;
        bool clearNextDueAt = false; // wins over nextDueAt
        std::optional<qint64> updatedAt;
    };

    // Tolerant of loosely typed rows (imported snapshots too): numbers, numeric texts
    // and booleans are read where they make sense; only a wrongly typed id, note,
    // repeat mode or optional time throws RecordTypeError.
    static ScheduledBillRule fromMap(const SqlRow &map);
    // `id` only when the rule has one, then the fifteen other columns.
    SqlRow toMap() const;
    ScheduledBillRule copyWith(const Changes &changes) const;

    // The next trigger strictly after `from` (default now), local time.
    std::optional<QDateTime> nextTriggerAfter(const std::optional<QDateTime> &from = std::nullopt) const;
    std::optional<qint64> nextTriggerMsAfter(const std::optional<QDateTime> &from = std::nullopt) const;

    QVariant idValue() const { return RecordFields::toVariant(id); }
    QVariant noteValue() const { return RecordFields::toVariant(note); }
    QVariant onceAtMsValue() const { return RecordFields::toVariant(onceAtMs); }
    QVariant weekdaysMaskValue() const { return RecordFields::toVariant(weekdaysMask); }
    QVariant lastGeneratedAtValue() const { return RecordFields::toVariant(lastGeneratedAt); }
    QVariant nextDueAtValue() const { return RecordFields::toVariant(nextDueAt); }

    bool operator==(const ScheduledBillRule &other) const = default;
};

size_t qHash(const ScheduledBillRule &rule, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::ScheduledBillRule)
