#include "core/models/training_plan.h"

namespace tarnu {

QString toName(TrainingFrequencyType type)
{
    switch (type) {
    case TrainingFrequencyType::weekly:
        return QStringLiteral("weekly");
    case TrainingFrequencyType::monthly:
        return QStringLiteral("monthly");
    case TrainingFrequencyType::daily:
        break;
    }
    return QStringLiteral("daily");
}

QString toName(TrainingSessionStatus status)
{
    switch (status) {
    case TrainingSessionStatus::skipped:
        return QStringLiteral("skipped");
    case TrainingSessionStatus::partial:
        return QStringLiteral("partial");
    case TrainingSessionStatus::completed:
        break;
    }
    return QStringLiteral("completed");
}

TrainingFrequencyType trainingFrequencyTypeFromName(const std::optional<QString> &name)
{
    if (name == QLatin1String("weekly"))
        return TrainingFrequencyType::weekly;
    if (name == QLatin1String("monthly"))
        return TrainingFrequencyType::monthly;
    return TrainingFrequencyType::daily;
}

TrainingSessionStatus trainingSessionStatusFromName(const std::optional<QString> &name)
{
    if (name == QLatin1String("skipped"))
        return TrainingSessionStatus::skipped;
    if (name == QLatin1String("partial"))
        return TrainingSessionStatus::partial;
    return TrainingSessionStatus::completed;
}

QString toString(TrainingFrequencyType type)
{
    return QStringLiteral("TrainingFrequencyType.") + toName(type);
}

QString toString(TrainingSessionStatus status)
{
    return QStringLiteral("TrainingSessionStatus.") + toName(status);
}

QDebug operator<<(QDebug debug, TrainingFrequencyType type)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << toString(type);
    return debug;
}

QDebug operator<<(QDebug debug, TrainingSessionStatus status)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << toString(status);
    return debug;
}

// --- TrainingPlan -----------------------------------------------------------

QString TrainingPlan::frequencyLabel() const
{
    switch (frequencyType) {
    case TrainingFrequencyType::weekly:
        return QStringLiteral("每周 %1 次").arg(frequencyCount);
    case TrainingFrequencyType::monthly:
        return QStringLiteral("每月 %1 次").arg(frequencyCount);
    case TrainingFrequencyType::daily:
        break;
    }
    return QStringLiteral("每天");
}

QString TrainingPlan::durationLabel() const
{
    return targetDuration ? QStringLiteral("· 目标 %1分钟").arg(*targetDuration) : QString();
}

TrainingPlan TrainingPlan::copyWith(const Changes &changes) const
{
    TrainingPlan copy = *this;
    copy.id = changes.id.value_or(id);
    copy.name = changes.name.value_or(name);
    copy.icon = changes.icon.value_or(icon);
    copy.color = changes.color.value_or(color);
    copy.trainingType = changes.trainingType.value_or(trainingType);
    copy.frequencyType = changes.frequencyType.value_or(frequencyType);
    copy.frequencyCount = changes.frequencyCount.value_or(frequencyCount);
    copy.targetDuration =
        changes.clearTargetDuration ? std::nullopt : (changes.targetDuration ? changes.targetDuration : targetDuration);
    copy.note = changes.clearNote ? std::nullopt : (changes.note ? changes.note : note);
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    return copy;
}

const QStringList &TrainingPlan::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),
        QStringLiteral("name"),
        QStringLiteral("icon"),
        QStringLiteral("color"),
        QStringLiteral("training_type"),
        QStringLiteral("frequency_type"),
        QStringLiteral("frequency_count"),
        QStringLiteral("target_duration"),
        QStringLiteral("note"),
        QStringLiteral("created_at"),
        QStringLiteral("updated_at"),
        QStringLiteral("is_pinned"),
        QStringLiteral("is_deleted"),
        QStringLiteral("deleted_at"),
    };
    return names;
}

TrainingPlan TrainingPlan::fromColumnValues(const QVariantList &v)
{
    using namespace columns;
    TrainingPlan p;
    p.id = requireInteger(v.at(0), "id");
    p.name = requireText(v.at(1), "name");
    p.icon = textOrNull(v.at(2), "icon").value_or(defaultIcon);
    p.color = textOrNull(v.at(3), "color").value_or(defaultColor);
    p.trainingType = textOrNull(v.at(4), "training_type").value_or(defaultTrainingType);
    p.frequencyType = trainingFrequencyTypeFromName(textOrNull(v.at(5), "frequency_type"));
    p.frequencyCount = integerOrNull(v.at(6), "frequency_count").value_or(1);
    p.targetDuration = integerOrNull(v.at(7), "target_duration");
    p.note = textOrNull(v.at(8), "note");
    p.createdAt = requireInteger(v.at(9), "created_at");
    p.updatedAt = requireInteger(v.at(10), "updated_at");
    p.isPinned = flagIsOne(v.at(11), "is_pinned");
    p.isDeleted = flagIsOne(v.at(12), "is_deleted");
    p.deletedAt = integerOrNull(v.at(13), "deleted_at");
    return p;
}

QVariantList TrainingPlan::columnValues() const
{
    using namespace columns;
    return {id,
            name,
            icon,
            color,
            trainingType,
            toName(frequencyType),
            frequencyCount,
            nullable(targetDuration),
            nullable(note),
            createdAt,
            updatedAt,
            flag(isPinned),
            flag(isDeleted),
            nullable(deletedAt)};
}

size_t qHash(const TrainingPlan &p, size_t seed)
{
    seed = qHashMulti(seed, p.id, p.name, p.icon, p.color, p.trainingType, int(p.frequencyType), p.frequencyCount);
    seed = columns::hashOptional(p.targetDuration, seed);
    seed = columns::hashOptional(p.note, seed);
    seed = qHashMulti(seed, p.createdAt, p.updatedAt, p.isPinned, p.isDeleted);
    return columns::hashOptional(p.deletedAt, seed);
}

// --- TrainingSession --------------------------------------------------------

TrainingSession TrainingSession::copyWith(qint64 newUpdatedAt) const
{
    TrainingSession copy = *this;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

const QStringList &TrainingSession::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),     QStringLiteral("plan_id"),    QStringLiteral("session_date"),
        QStringLiteral("status"), QStringLiteral("duration"),   QStringLiteral("note"),
        QStringLiteral("rating"), QStringLiteral("created_at"), QStringLiteral("updated_at"),
    };
    return names;
}

TrainingSession TrainingSession::fromColumnValues(const QVariantList &v)
{
    using namespace columns;
    TrainingSession s;
    s.id = requireInteger(v.at(0), "id");
    s.planId = requireInteger(v.at(1), "plan_id");
    s.sessionDate = requireText(v.at(2), "session_date");
    s.status = trainingSessionStatusFromName(textOrNull(v.at(3), "status"));
    s.duration = integerOrNull(v.at(4), "duration");
    s.note = textOrNull(v.at(5), "note");
    s.rating = integerOrNull(v.at(6), "rating");
    s.createdAt = requireInteger(v.at(7), "created_at");
    s.updatedAt = requireInteger(v.at(8), "updated_at");
    return s;
}

QVariantList TrainingSession::columnValues() const
{
    using namespace columns;
    return {id,        planId,   sessionDate, toName(status), nullable(duration), nullable(note), nullable(rating),
            createdAt, updatedAt};
}

size_t qHash(const TrainingSession &s, size_t seed)
{
    seed = qHashMulti(seed, s.id, s.planId, s.sessionDate, int(s.status));
    seed = columns::hashOptional(s.duration, seed);
    seed = columns::hashOptional(s.note, seed);
    seed = columns::hashOptional(s.rating, seed);
    return qHashMulti(seed, s.createdAt, s.updatedAt);
}

} // namespace tarnu
