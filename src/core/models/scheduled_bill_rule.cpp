/*
 * Reads and writes a recurring-bill rule row and works out when a repeat set-up next fires. A
 * single table of repeat modes serves both directions: stored name to mode, and mode to stored or
 * display name. nextRepeatTriggerAfter moves the start time to local time. It then cuts a once
 * time to the minute, tries today and then tomorrow for daily, or scans eight days against a
 * weekday mask. Each wall time is turned into an instant by occurrenceAfter, which uses
 * localInstants to deal with daylight-saving gaps and repeats. fromMap reads loosely typed rows,
 * while toMap writes the repeat columns through writeRepeatColumns, which other rule tables share.
 */
#include "core/models/scheduled_bill_rule.h"

#include "core/clock.h"
#include "core/models/record_fields.h"

#include <QList>
#include <QTimeZone>

#include <algorithm>
#include <array>

namespace tarnu {

using namespace RecordFields;

namespace {

// Pairs a mode with its snake_case column text and with its enum member name, which toString uses.
struct ModeName
{
    ScheduledBillRepeatMode mode;
    const char *stored;
    const char *member;
};

// fromName, storedName and toString all scan this table. A mode with no row here falls back to
// daily in all three.
constexpr std::array<ModeName, 5> modeNames{{
    {ScheduledBillRepeatMode::once, "once", "once"},
    {ScheduledBillRepeatMode::daily, "daily", "daily"},
    {ScheduledBillRepeatMode::singleRestWorkdays, "single_rest_workdays", "singleRestWorkdays"},
    {ScheduledBillRepeatMode::doubleRestWorkdays, "double_rest_workdays", "doubleRestWorkdays"},
    {ScheduledBillRepeatMode::customWeekly, "custom_weekly", "customWeekly"},
}};

constexpr qint64 msPerDay = 86'400'000;
constexpr qint64 minutesPerDay = 1'440;

// Rounds toward negative infinity, where C++ division truncates toward zero. For example,
// floorDiv(-30, 1440) gives q = 0 with a non-zero remainder and mixed signs, so it returns -1.
qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// offsetFromUtc is in seconds and is scaled here to milliseconds.
qint64 localOffsetMsAt(qint64 instantMs)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(instantMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

// Every instant whose local wall time is `date` at `time`, earliest first: one as a
// rule, two where the clock is turned back, none where it jumps forward.
QList<qint64> localInstants(QDate date, QTime time)
{
    // The wall time read as if it were UTC; subtracting a local offset from it gives a candidate
    // instant that could show this wall time.
    const qint64 wallAsUtc = QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch();
    QList<qint64> instants;
    // Offsets are within ±14 h, so the offsets a day either side cover both sides of
    // any change near this wall time.
    for (qint64 probe : {wallAsUtc - msPerDay, wallAsUtc, wallAsUtc + msPerDay}) {
        // Each probe's offset yields one candidate, which is kept only if it reads back as exactly
        // this date and time. For example, at UTC+2, 09:00 gives 07:00Z, which reads 09:00 and is
        // kept.
        const qint64 instant = wallAsUtc - localOffsetMsAt(probe);
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
        if (local.date() == date && local.time() == time && !instants.contains(instant))
            instants.append(instant);
    }
    // The probes may find the two occurrences of a repeated wall time in either order.
    std::sort(instants.begin(), instants.end());
    return instants;
}

// The wall time `minutesOfDay` after the start of `date` (carried into days) when it
// lies strictly after `fromMs`, or none. A day fires once: where the clock is turned
// back and the wall time occurs twice, the first occurrence is the day's.
std::optional<qint64> occurrenceAfter(QDate date, qint64 minutesOfDay, qint64 fromMs)
{
    // Splits the total minutes into whole days and a remainder in 0..1439. For example, 1500 (hour
    // 25) gives 1 day and 60 minutes, so 01:00 the next day; -30 gives -1 day and 1410, so 23:30
    // the day before.
    const qint64 days = floorDiv(minutesOfDay, minutesPerDay);
    const qint64 minutes = minutesOfDay - days * minutesPerDay;
    const QDate day = date.addDays(days);
    // A very large carry can push the date out of QDate's range, which yields no occurrence.
    if (!day.isValid())
        return std::nullopt;
    const QTime time(int(minutes / 60), int(minutes % 60));
    const QList<qint64> instants = localInstants(day, time);
    qint64 instant = 0;
    if (!instants.isEmpty()) {
        // The earliest instant is used, so a repeated wall time fires only on its first pass.
        instant = instants.first();
    } else {
        // Skipped by a jump forward: as far past the jump as the wall time lies past
        // the last moment before it, as a clock that was not turned would show.
        const qint64 wallAsUtc = QDateTime(day, time, QTimeZone::utc()).toMSecsSinceEpoch();
        // The offset a day earlier is the one in force before the jump. For example, if 02:00 at
        // UTC+1 jumps to 03:00 at UTC+2, then 02:30 becomes 01:30Z, which reads 03:30.
        instant = wallAsUtc - localOffsetMsAt(wallAsUtc - msPerDay);
    }
    // An occurrence exactly at fromMs does not count.
    if (instant > fromMs)
        return instant;
    return std::nullopt;
}

std::optional<qint64> weeklySearch(qint64 mask, qint64 minutesOfDay, const QDateTime &from)
{
    // An empty mask never fires; customWeekly without a mask arrives here as 0.
    if (mask == 0)
        return std::nullopt;
    const qint64 fromMs = from.toMSecsSinceEpoch();
    // Eight days, both ends included: the eighth has from's weekday again and lies after it.
    for (int i = 0; i <= 7; ++i) {
        const QDate day = from.date().addDays(i);
        const int weekday = day.dayOfWeek(); // 1 Monday ... 7 Sunday
        // Weekday n tests bit n-1. With mask 31, Saturday tests bit 5, which is clear, so Saturday
        // is skipped.
        if (((mask >> (weekday - 1)) & 1) == 0)
            continue;
        // A matching day whose time has already passed yields none, and the scan moves on to the
        // next matching day.
        if (const auto instant = occurrenceAfter(day, minutesOfDay, fromMs))
            return instant;
    }
    return std::nullopt;
}

} // namespace

ScheduledBillRepeatMode ScheduledBillRepeatModeX::fromName(const std::optional<QString> &name)
{
    if (name) {
        for (const auto &entry : modeNames) {
            if (*name == QLatin1String(entry.stored))
                return entry.mode;
        }
    }
    // A null column or an unknown name both become daily.
    return ScheduledBillRepeatMode::daily;
}

QString ScheduledBillRepeatModeX::storedName(ScheduledBillRepeatMode mode)
{
    for (const auto &entry : modeNames) {
        if (entry.mode == mode)
            return QString::fromLatin1(entry.stored);
    }
    return QStringLiteral("daily");
}

QString ScheduledBillRepeatModeX::toString(ScheduledBillRepeatMode mode)
{
    for (const auto &entry : modeNames) {
        if (entry.mode == mode)
            return QStringLiteral("ScheduledBillRepeatMode.") + QLatin1String(entry.member);
    }
    return QStringLiteral("ScheduledBillRepeatMode.daily");
}

std::optional<qint64> repeatModeWeekdaysMask(ScheduledBillRepeatMode mode, const std::optional<qint64> &weekdaysMask)
{
    switch (mode) {
    case ScheduledBillRepeatMode::singleRestWorkdays:
        // 63 sets bits 0 to 5 (Monday to Saturday); 31 below sets bits 0 to 4 (Monday to Friday).
        return 63;
    case ScheduledBillRepeatMode::doubleRestWorkdays:
        return 31;
    case ScheduledBillRepeatMode::customWeekly:
        // When the rule has no mask this gives 0, which weeklySearch treats as never firing.
        return weekdaysMask.value_or(0);
    case ScheduledBillRepeatMode::once:
    case ScheduledBillRepeatMode::daily:
        break;
    }
    return std::nullopt;
}

std::optional<QDateTime> nextRepeatTriggerAfter(ScheduledBillRepeatMode mode, int hour, int minute,
                                                const std::optional<qint64> &onceAtMs,
                                                const std::optional<qint64> &weekdaysMask, const QDateTime &fromAny)
{
    // The search days are local calendar days, whatever time zone `from` came in.
    const QDateTime from = fromAny.toLocalTime();
    const qint64 fromMs = from.toMSecsSinceEpoch();
    // The hour and minute are not clamped; out-of-range values carry into other days in
    // occurrenceAfter.
    const qint64 minutesOfDay = qint64(hour) * 60 + minute;
    std::optional<qint64> result;
    switch (mode) {
    case ScheduledBillRepeatMode::once: {
        if (!onceAtMs)
            return std::nullopt;
        // Cut to the minute on the instant itself, so a wall time that occurs twice
        // keeps the occurrence that was meant.
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(*onceAtMs, Qt::LocalTime);
        // Removes the local seconds and milliseconds from the instant itself, so 09:15:42.500
        // becomes 09:15:00.000. A once rule fires only if that cut instant lies after `from`.
        const qint64 cut = *onceAtMs - (qint64(at.time().second()) * 1000 + at.time().msec());
        if (cut > fromMs)
            result = cut;
        break;
    }
    case ScheduledBillRepeatMode::daily:
        // Today's time may already have passed, so tomorrow is tried next.
        result = occurrenceAfter(from.date(), minutesOfDay, fromMs);
        if (!result)
            result = occurrenceAfter(from.date().addDays(1), minutesOfDay, fromMs);
        break;
    case ScheduledBillRepeatMode::singleRestWorkdays:
    case ScheduledBillRepeatMode::doubleRestWorkdays:
    case ScheduledBillRepeatMode::customWeekly:
        // These three modes always get a value from repeatModeWeekdaysMask, so the dereference
        // always has one to read.
        result = weeklySearch(*repeatModeWeekdaysMask(mode, weekdaysMask), minutesOfDay, from);
        break;
    }
    if (!result)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*result, Qt::LocalTime);
}

std::optional<qint64> repeatTriggerMs(const std::optional<QDateTime> &trigger)
{
    if (!trigger)
        return std::nullopt;
    return trigger->toMSecsSinceEpoch();
}

void writeRepeatColumns(SqlRow &map, ScheduledBillRepeatMode mode, int hour, int minute,
                        const std::optional<qint64> &onceAtMs, const std::optional<qint64> &weekdaysMask, bool enabled)
{
    map.insert(QStringLiteral("repeat_mode"), ScheduledBillRepeatModeX::storedName(mode));
    map.insert(QStringLiteral("hour"), hour);
    map.insert(QStringLiteral("minute"), minute);
    map.insert(QStringLiteral("once_at_ms"), RecordFields::toVariant(onceAtMs));
    map.insert(QStringLiteral("weekdays_mask"), RecordFields::toVariant(weekdaysMask));
    // enabled is written as the integer 1 or 0, not as a bool.
    map.insert(QStringLiteral("enabled"), qint64(enabled ? 1 : 0));
}

ScheduledBillRule ScheduledBillRule::fromMap(const SqlRow &map)
{
    constexpr const char *record = "ScheduledBillRule";
    // A bool value is taken as it is. Otherwise the flag is true only when isInteger accepts the
    // value and it is non-zero. A missing is_expense or enabled therefore reads false, even though
    // both members default to true.
    const auto flag = [](const QVariant &value) {
        if (!isNull(value) && value.typeId() == QMetaType::Bool)
            return value.toBool();
        return isInteger(value) && value.toLongLong() != 0;
    };
    // A null repeat mode gives none, which becomes daily; a non-null value goes through
    // requireText.
    const auto repeatModeName = [&](const QVariant &value) -> std::optional<QString> {
        if (isNull(value))
            return std::nullopt;
        return requireText(value, record, "repeat_mode");
    };

    ScheduledBillRule rule;
    // The strict optional columns get the record name and the column name for RecordTypeError. The
    // lenient ones fall back to 0, 0.0, 8 or 0, matching the member defaults.
    rule.id = optionalInt(map.value(QStringLiteral("id")), record, "id");
    rule.accountBookId = lenientInt(map.value(QStringLiteral("account_book_id"))).value_or(0);
    rule.categoryId = lenientInt(map.value(QStringLiteral("category_id"))).value_or(0);
    rule.amount = lenientDouble(map.value(QStringLiteral("amount"))).value_or(0.0);
    rule.isExpense = flag(map.value(QStringLiteral("is_expense")));
    rule.note = optionalText(map.value(QStringLiteral("note")), record, "note");
    rule.repeatMode = ScheduledBillRepeatModeX::fromName(repeatModeName(map.value(QStringLiteral("repeat_mode"))));
    rule.hour = lenientInt32(map.value(QStringLiteral("hour"))).value_or(8);
    rule.minute = lenientInt32(map.value(QStringLiteral("minute"))).value_or(0);
    rule.onceAtMs = optionalInt(map.value(QStringLiteral("once_at_ms")), record, "once_at_ms");
    rule.weekdaysMask = optionalInt(map.value(QStringLiteral("weekdays_mask")), record, "weekdays_mask");
    rule.enabled = flag(map.value(QStringLiteral("enabled")));
    rule.lastGeneratedAt = optionalInt(map.value(QStringLiteral("last_generated_at")), record, "last_generated_at");
    rule.nextDueAt = optionalInt(map.value(QStringLiteral("next_due_at")), record, "next_due_at");
    rule.createdAt = lenientInt(map.value(QStringLiteral("created_at"))).value_or(0);
    rule.updatedAt = lenientInt(map.value(QStringLiteral("updated_at"))).value_or(0);
    return rule;
}

SqlRow ScheduledBillRule::toMap() const
{
    SqlRow map;
    // A rule without an id writes no id key at all, rather than a null one.
    if (id)
        map.insert(QStringLiteral("id"), *id);
    map.insert(QStringLiteral("account_book_id"), accountBookId);
    map.insert(QStringLiteral("category_id"), categoryId);
    map.insert(QStringLiteral("amount"), amount);
    map.insert(QStringLiteral("is_expense"), qint64(isExpense ? 1 : 0));
    map.insert(QStringLiteral("note"), RecordFields::toVariant(note));
    // The repeat columns come from the shared helper, so their names and encodings match the other
    // rule table.
    writeRepeatColumns(map, repeatMode, hour, minute, onceAtMs, weekdaysMask, enabled);
    map.insert(QStringLiteral("last_generated_at"), RecordFields::toVariant(lastGeneratedAt));
    map.insert(QStringLiteral("next_due_at"), RecordFields::toVariant(nextDueAt));
    map.insert(QStringLiteral("created_at"), createdAt);
    map.insert(QStringLiteral("updated_at"), updatedAt);
    return map;
}

ScheduledBillRule ScheduledBillRule::copyWith(const Changes &changes) const
{
    ScheduledBillRule copy = *this;
    // Changes can set id, weekdaysMask and lastGeneratedAt but cannot clear them. nextDueAt is the
    // only field that can be cleared, through clearNextDueAt.
    if (changes.id)
        copy.id = changes.id;
    if (changes.enabled)
        copy.enabled = *changes.enabled;
    if (changes.weekdaysMask)
        copy.weekdaysMask = changes.weekdaysMask;
    if (changes.lastGeneratedAt)
        copy.lastGeneratedAt = changes.lastGeneratedAt;
    if (changes.clearNextDueAt)
        copy.nextDueAt = std::nullopt;
    else if (changes.nextDueAt)
        copy.nextDueAt = changes.nextDueAt;
    // Leaving updatedAt unset stamps the copy with the clock's current time.
    copy.updatedAt = changes.updatedAt.value_or(Clock::nowMs());
    return copy;
}

std::optional<QDateTime> ScheduledBillRule::nextTriggerAfter(const std::optional<QDateTime> &from) const
{
    // With no `from`, the search starts at the clock's current time in local time.
    const QDateTime start = from ? *from : QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime);
    return nextRepeatTriggerAfter(repeatMode, hour, minute, onceAtMs, weekdaysMask, start);
}

std::optional<qint64> ScheduledBillRule::nextTriggerMsAfter(const std::optional<QDateTime> &from) const
{
    return repeatTriggerMs(nextTriggerAfter(from));
}

size_t qHash(const ScheduledBillRule &rule, size_t seed)
{
    // Each optional goes through hashOptional, and every field that operator== compares is
    // included.
    return qHashMulti(seed, hashOptional(rule.id), rule.accountBookId, rule.categoryId, rule.amount, rule.isExpense,
                      hashOptional(rule.note), int(rule.repeatMode), rule.hour, rule.minute,
                      hashOptional(rule.onceAtMs), hashOptional(rule.weekdaysMask), rule.enabled,
                      hashOptional(rule.lastGeneratedAt), hashOptional(rule.nextDueAt), rule.createdAt, rule.updatedAt);
}

} // namespace tarnu
