/*
 * Converts plan reminder rules between row maps and the struct. Every column is read leniently, so
 * a missing or badly typed value takes a default instead of throwing. Target types are stored as
 * names through one three-entry table that serves both directions, with compound as the fallback
 * each way. Writing the repeat columns and finding the next trigger are passed to the shared
 * repeat helpers, which are evaluated against Clock::nowMs in local time. The hashes combine the
 * same fields that the defaulted equality compares, so equal values hash equally.
 */
#include "core/models/plan_reminder_rule.h"

#include "core/clock.h"
#include "core/models/record_fields.h"

#include <array>

namespace tarnu {

using namespace RecordFields;

namespace {

struct TypeName
{
    PlanReminderTargetType type;
    const char *name;
};

// Both lookups scan this table; an enum member without an entry here reads and writes as compound.
constexpr std::array<TypeName, 3> typeNames{{
    {PlanReminderTargetType::compound, "compound"},
    {PlanReminderTargetType::savings, "savings"},
    {PlanReminderTargetType::training, "training"},
}};

// The value's text form; none stays none.
std::optional<QString> textForm(const QVariant &value)
{
    // isNull covers both an absent key and SQL NULL; any other value becomes its text, so an
    // integer 5 yields "5", which then matches no name.
    if (isNull(value))
        return std::nullopt;
    return value.toString();
}

} // namespace

PlanReminderTargetType PlanReminderTargetTypeX::fromName(const std::optional<QString> &name)
{
    if (name) {
        for (const auto &entry : typeNames) {
            // The comparison is case-sensitive: "Savings" matches nothing and falls to compound.
            if (*name == QLatin1String(entry.name))
                return entry.type;
        }
    }
    return PlanReminderTargetType::compound;
}

QString PlanReminderTargetTypeX::name(PlanReminderTargetType type)
{
    for (const auto &entry : typeNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("compound");
}

QString PlanReminderTargetTypeX::toString(PlanReminderTargetType type)
{
    return QStringLiteral("PlanReminderTargetType.") + name(type);
}

std::optional<qint64> PlanReminderRule::intValue(const QVariant &value)
{
    return lenientInt(value);
}

bool PlanReminderRule::boolValue(const QVariant &value)
{
    if (isNull(value))
        return false;
    // Booleans are tested first because isInteger rejects them.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isInteger(value))
        return value.toLongLong() != 0;
    if (isNumber(value))
        return value.toDouble() != 0.0;
    if (isText(value)) {
        const QString text = value.toString();
        // Text is not trimmed: " true", "yes" and "2" are all false, while the number 0.5 above is
        // true.
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

PlanReminderRule PlanReminderRule::fromMap(const SqlRow &map)
{
    PlanReminderRule rule;
    rule.id = intValue(map.value(QStringLiteral("id")));
    rule.targetType = PlanReminderTargetTypeX::fromName(textForm(map.value(QStringLiteral("plan_type"))));
    rule.planId = intValue(map.value(QStringLiteral("plan_id"))).value_or(0);
    rule.planName = textForm(map.value(QStringLiteral("plan_name"))).value_or(QString());
    rule.repeatMode = ScheduledBillRepeatModeX::fromName(textForm(map.value(QStringLiteral("repeat_mode"))));
    // A missing, unparsable or beyond-int value gives 8; no hour range is enforced here, so "25"
    // reads as 25 and 9.7 as 9.
    rule.hour = lenientInt32(map.value(QStringLiteral("hour"))).value_or(8);
    rule.minute = lenientInt32(map.value(QStringLiteral("minute"))).value_or(0);
    rule.onceAtMs = intValue(map.value(QStringLiteral("once_at_ms")));
    rule.weekdaysMask = intValue(map.value(QStringLiteral("weekdays_mask")));
    rule.enabled = boolValue(map.value(QStringLiteral("enabled")));
    rule.nextDueAt = intValue(map.value(QStringLiteral("next_due_at")));
    rule.createdAt = intValue(map.value(QStringLiteral("created_at"))).value_or(0);
    rule.updatedAt = intValue(map.value(QStringLiteral("updated_at"))).value_or(0);
    return rule;
}

SqlRow PlanReminderRule::toMap() const
{
    SqlRow map;
    // A rule without an id produces no id key at all rather than a null one.
    if (id)
        map.insert(QStringLiteral("id"), *id);
    map.insert(QStringLiteral("plan_type"), PlanReminderTargetTypeX::name(targetType));
    map.insert(QStringLiteral("plan_id"), planId);
    map.insert(QStringLiteral("plan_name"), planName);
    writeRepeatColumns(map, repeatMode, hour, minute, onceAtMs, weekdaysMask, enabled);
    // An absent next due time is written as SQL NULL.
    map.insert(QStringLiteral("next_due_at"), RecordFields::toVariant(nextDueAt));
    map.insert(QStringLiteral("created_at"), createdAt);
    map.insert(QStringLiteral("updated_at"), updatedAt);
    return map;
}

PlanReminderRule PlanReminderRule::copyWith(const std::optional<qint64> &newId,
                                            const std::optional<qint64> &newNextDueAt) const
{
    PlanReminderRule copy = *this;
    // None means keep, so copyWith can set the id and nextDueAt but never clear them; updatedAt is
    // refreshed on every call, even with no arguments.
    if (newId)
        copy.id = newId;
    if (newNextDueAt)
        copy.nextDueAt = newNextDueAt;
    copy.updatedAt = Clock::nowMs();
    return copy;
}

std::optional<QDateTime> PlanReminderRule::nextTriggerAfter() const
{
    // The result depends on the clock and the local time zone at the moment of the call.
    return nextRepeatTriggerAfter(repeatMode, hour, minute, onceAtMs, weekdaysMask,
                                  QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime));
}

std::optional<qint64> PlanReminderRule::nextTriggerMsAfter() const
{
    return repeatTriggerMs(nextTriggerAfter());
}

size_t qHash(const PlanReminderRule &rule, size_t seed)
{
    // Optional fields hash a presence marker together with the value.
    return qHashMulti(seed, hashOptional(rule.id), int(rule.targetType), rule.planId, rule.planName,
                      int(rule.repeatMode), rule.hour, rule.minute, hashOptional(rule.onceAtMs),
                      hashOptional(rule.weekdaysMask), rule.enabled, hashOptional(rule.nextDueAt), rule.createdAt,
                      rule.updatedAt);
}

size_t qHash(const PlanReminderTarget &target, size_t seed)
{
    return qHashMulti(seed, int(target.type), target.id, target.name);
}

size_t qHash(const PlanReminderRuleSummary &summary, size_t seed)
{
    // The rule's own hash is folded in with targetExists.
    return qHashMulti(seed, qHash(summary.rule), summary.targetExists);
}

} // namespace tarnu
