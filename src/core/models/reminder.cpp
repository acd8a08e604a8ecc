/*
 * Converts reminders between row maps and the struct with mixed strictness. Integer columns are
 * read strictly, so a present value of the wrong type throws RecordTypeError naming Reminder and
 * the column. The repeat mode and the flags are read leniently and never throw. Repeat modes are
 * stored as names through a five-entry table, with monthly as the fallback each way. Two factories
 * build enabled month-end and year-end reminders at 08:00, each stamped with one Clock::nowMs
 * reading, and the hash folds in every field.
 */
#include "core/models/reminder.h"

#include "core/clock.h"
#include "core/models/record_fields.h"

#include <array>

namespace tarnu {

using namespace RecordFields;

namespace {

struct ModeName
{
    ReminderRepeatMode mode;
    const char *name;
};

// Both lookups scan this table; a mode without an entry reads and writes as monthly.
constexpr std::array<ModeName, 5> modeNames{{
    {ReminderRepeatMode::once, "once"},
    {ReminderRepeatMode::daily, "daily"},
    {ReminderRepeatMode::weekly, "weekly"},
    {ReminderRepeatMode::monthly, "monthly"},
    {ReminderRepeatMode::yearly, "yearly"},
}};

bool flag(const QVariant &value)
{
    // A boolean is taken as is and a nonzero integer is true; reals, texts and null are false, so
    // 1.0 and "1" read as false.
    if (!isNull(value) && value.typeId() == QMetaType::Bool)
        return value.toBool();
    return isInteger(value) && value.toLongLong() != 0;
}

qint64 flagValue(const std::optional<bool> &value)
{
    // An unset optional flag is written as 0, and fromMap reads it back as a set false, so none
    // does not survive a round trip.
    return value.value_or(false) ? 1 : 0;
}

} // namespace

ReminderRepeatMode ReminderRepeatModeX::fromName(const std::optional<QString> &name)
{
    if (name) {
        for (const auto &entry : modeNames) {
            if (*name == QLatin1String(entry.name))
                return entry.mode;
        }
    }
    // Reached for a missing, non-text or unknown name.
    return ReminderRepeatMode::monthly;
}

QString ReminderRepeatModeX::name(ReminderRepeatMode mode)
{
    for (const auto &entry : modeNames) {
        if (entry.mode == mode)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("monthly");
}

QString ReminderRepeatModeX::toString(ReminderRepeatMode mode)
{
    return QStringLiteral("ReminderRepeatMode.") + name(mode);
}

Reminder Reminder::fromMap(const SqlRow &map)
{
    constexpr const char *record = "Reminder";
    const QVariant modeValue = map.value(QStringLiteral("repeat_mode"));

    Reminder reminder;
    // The id is read strictly: a real such as 3.0 in the id column throws.
    reminder.id = optionalInt(map.value(QStringLiteral("id")), record, "id");
    // A non-text mode, such as an integer, is treated as absent rather than converted, so it
    // becomes monthly.
    reminder.repeatMode =
        ReminderRepeatModeX::fromName(isText(modeValue) ? std::optional(modeValue.toString()) : std::nullopt);
    // A null or missing hour gives 8; a value beyond int throws rather than defaulting.
    reminder.hour = optionalInt32(map.value(QStringLiteral("hour")), record, "hour").value_or(8);
    reminder.minute = optionalInt32(map.value(QStringLiteral("minute")), record, "minute").value_or(0);
    reminder.onceAtMs = optionalInt(map.value(QStringLiteral("once_at_ms")), record, "once_at_ms");
    reminder.weekdaysMask = optionalInt(map.value(QStringLiteral("weekdays_mask")), record, "weekdays_mask");
    reminder.monthlyDay = optionalInt32(map.value(QStringLiteral("monthly_day")), record, "monthly_day");
    reminder.monthlyIsLast = flag(map.value(QStringLiteral("monthly_is_last")));
    reminder.yearlyMonth = optionalInt32(map.value(QStringLiteral("yearly_month")), record, "yearly_month");
    reminder.yearlyDay = optionalInt32(map.value(QStringLiteral("yearly_day")), record, "yearly_day");
    reminder.yearlyIsLast = flag(map.value(QStringLiteral("yearly_is_last")));
    reminder.enabled = flag(map.value(QStringLiteral("enabled")));
    // Missing timestamps become 0.
    reminder.createdAt = optionalInt(map.value(QStringLiteral("created_at")), record, "created_at").value_or(0);
    reminder.updatedAt = optionalInt(map.value(QStringLiteral("updated_at")), record, "updated_at").value_or(0);
    return reminder;
}

SqlRow Reminder::toMap() const
{
    SqlRow map;
    // Without an id the map carries no id key rather than a null one.
    if (id)
        map.insert(QStringLiteral("id"), *id);
    map.insert(QStringLiteral("repeat_mode"), ReminderRepeatModeX::name(repeatMode));
    map.insert(QStringLiteral("hour"), hour);
    map.insert(QStringLiteral("minute"), minute);
    map.insert(QStringLiteral("once_at_ms"), RecordFields::toVariant(onceAtMs));
    map.insert(QStringLiteral("weekdays_mask"), RecordFields::toVariant(weekdaysMask));
    map.insert(QStringLiteral("monthly_day"), RecordFields::toVariant(monthlyDay));
    map.insert(QStringLiteral("monthly_is_last"), flagValue(monthlyIsLast));
    map.insert(QStringLiteral("yearly_month"), RecordFields::toVariant(yearlyMonth));
    map.insert(QStringLiteral("yearly_day"), RecordFields::toVariant(yearlyDay));
    map.insert(QStringLiteral("yearly_is_last"), flagValue(yearlyIsLast));
    // enabled is always written as an integer 0 or 1.
    map.insert(QStringLiteral("enabled"), qint64(enabled ? 1 : 0));
    map.insert(QStringLiteral("created_at"), createdAt);
    map.insert(QStringLiteral("updated_at"), updatedAt);
    return map;
}

Reminder Reminder::copyWith(qint64 newId) const
{
    Reminder copy = *this;
    // The id is always replaced and updatedAt refreshed; createdAt is kept.
    copy.id = newId;
    copy.updatedAt = Clock::nowMs();
    return copy;
}

Reminder Reminder::defaultMonthEnd()
{
    // One clock reading makes createdAt and updatedAt equal.
    const qint64 now = Clock::nowMs();
    Reminder reminder;
    reminder.enabled = true;
    reminder.repeatMode = ReminderRepeatMode::monthly;
    reminder.hour = 8;
    reminder.minute = 0;
    // Only the last-day flag is set; monthlyDay stays none.
    reminder.monthlyIsLast = true;
    reminder.createdAt = now;
    reminder.updatedAt = now;
    return reminder;
}

Reminder Reminder::defaultYearEnd()
{
    const qint64 now = Clock::nowMs();
    Reminder reminder;
    reminder.enabled = true;
    reminder.repeatMode = ReminderRepeatMode::yearly;
    reminder.hour = 8;
    reminder.minute = 0;
    // Only the last-day flag is set; yearlyMonth and yearlyDay stay none.
    reminder.yearlyIsLast = true;
    reminder.createdAt = now;
    reminder.updatedAt = now;
    return reminder;
}

QVariant Reminder::idValue() const
{
    return RecordFields::toVariant(id);
}

size_t qHash(const Reminder &reminder, size_t seed)
{
    // Optional fields hash a presence marker together with the value, so an unset flag is hashed
    // apart from a set false.
    return qHashMulti(seed, hashOptional(reminder.id), int(reminder.repeatMode), reminder.hour, reminder.minute,
                      hashOptional(reminder.onceAtMs), hashOptional(reminder.weekdaysMask),
                      hashOptional(reminder.monthlyDay), hashOptional(reminder.monthlyIsLast),
                      hashOptional(reminder.yearlyMonth), hashOptional(reminder.yearlyDay),
                      hashOptional(reminder.yearlyIsLast), reminder.enabled, reminder.createdAt, reminder.updatedAt);
}

} // namespace tarnu
