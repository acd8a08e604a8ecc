#pragma once

#include "core/models/record_fields.h"
#include "core/sql_row.h"

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace tarnu {

// How often a training plan is meant to be done; stored by name.
enum class TrainingFrequencyType { daily, weekly, monthly };
// How a check-in went; stored by name.
enum class TrainingSessionStatus { completed, skipped, partial };

// "daily", "weekly", "monthly" / "completed", "skipped", "partial".
QString toName(TrainingFrequencyType type);
QString toName(TrainingSessionStatus status);
// The member of exactly this name; anything else, none included, is daily / completed.
TrainingFrequencyType trainingFrequencyTypeFromName(const std::optional<QString> &name);
TrainingSessionStatus trainingSessionStatusFromName(const std::optional<QString> &name);
// "TrainingFrequencyType.daily", "TrainingSessionStatus.completed".
QString toString(TrainingFrequencyType type);
QString toString(TrainingSessionStatus status);
QDebug operator<<(QDebug debug, TrainingFrequencyType type);
QDebug operator<<(QDebug debug, TrainingSessionStatus status);

// A habit to keep (a row of training_plans).
struct TrainingPlan
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString color MEMBER color CONSTANT)
    Q_PROPERTY(QString trainingType MEMBER trainingType CONSTANT)
    Q_PROPERTY(QString frequencyTypeName READ frequencyTypeName CONSTANT)
    Q_PROPERTY(qint64 frequencyCount MEMBER frequencyCount CONSTANT)
    Q_PROPERTY(QVariant targetDuration READ targetDurationValue CONSTANT)
    Q_PROPERTY(QVariant note READ noteValue CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)
    Q_PROPERTY(bool isPinned MEMBER isPinned CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue CONSTANT)
    Q_PROPERTY(QString frequencyLabel READ frequencyLabel CONSTANT)
    Q_PROPERTY(QString durationLabel READ durationLabel CONSTANT)

public:
    static inline const QString defaultIcon = QStringLiteral("fitness_center");
    static inline const QString defaultColor = QStringLiteral("#4A90D9");
    static inline const QString defaultTrainingType = QStringLiteral("custom");

    qint64 id = 0; // 0 until stored
    QString name;
    QString icon = defaultIcon;
    QString color = defaultColor; // "#" and six hexadecimal digits
    QString trainingType = defaultTrainingType;
    TrainingFrequencyType frequencyType = TrainingFrequencyType::daily;
    qint64 frequencyCount = 1;            // times per week or per month
    std::optional<qint64> targetDuration; // minutes per session
    std::optional<QString> note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;
    bool isPinned = false;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    // "每天", "每周 3 次", "每月 3 次".
    QString frequencyLabel() const;
    // "" without a target, else "· 目标 30分钟".
    QString durationLabel() const;
    QString frequencyTypeName() const { return toName(frequencyType); }

    // Arguments left out keep the field; a clear flag empties its field whatever else
    // is given. Creation time, pin and deletion state are always copied.
    struct Changes
    {
        std::optional<qint64> id;
        std::optional<QString> name;
        std::optional<QString> icon;
        std::optional<QString> color;
        std::optional<QString> trainingType;
        std::optional<TrainingFrequencyType> frequencyType;
        std::optional<qint64> frequencyCount;
        std::optional<qint64> targetDuration;
        std::optional<QString> note;
        std::optional<qint64> updatedAt;
        bool clearTargetDuration = false;
        bool clearNote = false;
    };
    TrainingPlan copyWith(const Changes &changes) const;

    // Strict: id, created_at, updated_at integers and name a text; icon, color and
    // training_type fall back to their defaults when NULL, frequency_count to 1; the
    // frequency type reads through its name; flags are integers or NULL, set by 1.
    // Throws RecordTypeError.
    static TrainingPlan fromJson(const SqlRow &map);

    // All fourteen columns, id included.
    SqlRow toJson() const;

    QVariant targetDurationValue() const { return RecordFields::toVariant(targetDuration); }
    QVariant noteValue() const { return RecordFields::toVariant(note); }
    QVariant deletedAtValue() const { return RecordFields::toVariant(deletedAt); }

    bool operator==(const TrainingPlan &other) const = default;
};

size_t qHash(const TrainingPlan &plan, size_t seed = 0);

// One check-in of a plan on one calendar day (a row of training_sessions).
struct TrainingSession
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 planId MEMBER planId CONSTANT)
    Q_PROPERTY(QString sessionDate MEMBER sessionDate CONSTANT)
    Q_PROPERTY(QString statusName READ statusName CONSTANT)
    Q_PROPERTY(QVariant duration READ durationValue CONSTANT)
    Q_PROPERTY(QVariant note READ noteValue CONSTANT)
    Q_PROPERTY(QVariant rating READ ratingValue CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)

public:
    qint64 id = 0; // 0 for a session never stored
    qint64 planId = 0;
    QString sessionDate; // yyyy-MM-dd
    TrainingSessionStatus status = TrainingSessionStatus::completed;
    std::optional<qint64> duration; // minutes actually trained
    std::optional<QString> note;
    std::optional<qint64> rating; // 1 to 5 where given
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    QString statusName() const { return toName(status); }

    TrainingSession copyWith(qint64 newUpdatedAt) const;

    // Strict: id, plan_id, created_at, updated_at integers, session_date a text;
    // status reads through its name. Throws RecordTypeError.
    static TrainingSession fromJson(const SqlRow &map);

    // All nine columns, id included.
    SqlRow toJson() const;

    QVariant durationValue() const { return RecordFields::toVariant(duration); }
    QVariant noteValue() const { return RecordFields::toVariant(note); }
    QVariant ratingValue() const { return RecordFields::toVariant(rating); }

    bool operator==(const TrainingSession &other) const = default;
};

size_t qHash(const TrainingSession &session, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::TrainingPlan)
Q_DECLARE_METATYPE(tarnu::TrainingSession)
