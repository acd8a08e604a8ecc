#pragma once

#include "core/models/record_fields.h"
#include "core/models/scheduled_bill_rule.h"
#include "core/sql_row.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

namespace PlanReminderTargetTypes {
Q_NAMESPACE

// The plan kind a reminder points at; stored by name.
enum class PlanReminderTargetType { compound, savings, training };
Q_ENUM_NS(PlanReminderTargetType)

} // namespace PlanReminderTargetTypes

using PlanReminderTargetTypes::PlanReminderTargetType;

namespace PlanReminderTargetTypeX {

// The member of exactly this name; any other name, or none, is compound.
PlanReminderTargetType fromName(const std::optional<QString> &name);
QString name(PlanReminderTargetType type);
// "PlanReminderTargetType." followed by the name.
QString toString(PlanReminderTargetType type);

} // namespace PlanReminderTargetTypeX

// A reminder about one plan at a time of day, once or on weekdays; a row of
// `plan_reminder_rules`.
struct PlanReminderRule
{
    Q_GADGET
    Q_PROPERTY(QVariant id READ idValue)
    Q_PROPERTY(tarnu::PlanReminderTargetTypes::PlanReminderTargetType targetType MEMBER targetType)
    Q_PROPERTY(qint64 planId MEMBER planId)
    Q_PROPERTY(QString planName MEMBER planName)
    Q_PROPERTY(tarnu::ScheduledBillRepeatModes::ScheduledBillRepeatMode repeatMode MEMBER repeatMode)
    Q_PROPERTY(int hour MEMBER hour)
    Q_PROPERTY(int minute MEMBER minute)
    Q_PROPERTY(QVariant onceAtMs READ onceAtMsValue)
    Q_PROPERTY(QVariant weekdaysMask READ weekdaysMaskValue)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(QVariant nextDueAt READ nextDueAtValue)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt)

public:
    std::optional<qint64> id;
    PlanReminderTargetType targetType = PlanReminderTargetType::compound;
    qint64 planId = 0;
    QString planName;
    ScheduledBillRepeatMode repeatMode = ScheduledBillRepeatMode::daily;
    int hour = 8;
    int minute = 0;
    std::optional<qint64> onceAtMs;
    std::optional<qint64> weekdaysMask;
    bool enabled = false;
    std::optional<qint64> nextDueAt;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    // Lenient integer: an integer unchanged, another number truncated toward zero
    // (none when NaN, infinite or out of range), a decimal text parsed; else none.
    static std::optional<qint64> intValue(const QVariant &value);
    // Lenient flag: a boolean unchanged, a number true unless 0, a text true when it
    // is "1" or "true" in any case; anything else false.
    static bool boolValue(const QVariant &value);

    // Never fails: what cannot be read takes its default.
    static PlanReminderRule fromMap(const SqlRow &map);
    // `id` only when present, then every other column, nulls included.
    SqlRow toMap() const;
    // A copy with the id and next due time where given, updated now.
    PlanReminderRule copyWith(const std::optional<qint64> &newId = std::nullopt,
                              const std::optional<qint64> &newNextDueAt = std::nullopt) const;

    // The next trigger strictly after now, local time; the same computation as the
    // recurring-bill rules'.
    std::optional<QDateTime> nextTriggerAfter() const;
    std::optional<qint64> nextTriggerMsAfter() const;

    QVariant idValue() const { return RecordFields::toVariant(id); }
    QVariant onceAtMsValue() const { return RecordFields::toVariant(onceAtMs); }
    QVariant weekdaysMaskValue() const { return RecordFields::toVariant(weekdaysMask); }
    QVariant nextDueAtValue() const { return RecordFields::toVariant(nextDueAt); }

    bool operator==(const PlanReminderRule &other) const = default;
};

// A plan a reminder rule can point at.
struct PlanReminderTarget
{
    Q_GADGET
    Q_PROPERTY(tarnu::PlanReminderTargetTypes::PlanReminderTargetType type MEMBER type)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    PlanReminderTargetType type = PlanReminderTargetType::compound;
    qint64 id = 0;
    QString name;

    bool operator==(const PlanReminderTarget &other) const = default;
};

// A rule and whether its plan is still among the targets.
struct PlanReminderRuleSummary
{
    Q_GADGET
    Q_PROPERTY(tarnu::PlanReminderRule rule MEMBER rule)
    Q_PROPERTY(bool targetExists MEMBER targetExists)

public:
    PlanReminderRule rule;
    bool targetExists = false;

    bool operator==(const PlanReminderRuleSummary &other) const = default;
};

size_t qHash(const PlanReminderRule &rule, size_t seed = 0);
size_t qHash(const PlanReminderTarget &target, size_t seed = 0);
size_t qHash(const PlanReminderRuleSummary &summary, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::PlanReminderRule)
Q_DECLARE_METATYPE(tarnu::PlanReminderTarget)
Q_DECLARE_METATYPE(tarnu::PlanReminderRuleSummary)
