/*
 * Converts the training frequency and session status enums to and from their stored names, and
 * moves TrainingPlan and TrainingSession records between their fields and SqlRow maps keyed by
 * column name. fromJson reads each column through a per-thread column lookup and the RecordFields
 * readers. toJson writes the same column names back, with enums written as their names so fromJson
 * can read them again. copyWith builds edited copies, and each qHash folds in every field that the
 * defaulted operator== compares.
 */
#include "core/models/training_plan.h"

namespace tarnu {

using namespace RecordFields;

QString toName(TrainingFrequencyType type)
{
    // The daily case only breaks, so the return after the switch also serves any value outside the
    // three enumerators.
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
    // As above, completed is the answer after the switch for anything that is not skipped or
    // partial.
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
    // Comparing a std::optional with a string is false when the optional is empty, so a missing
    // name ends at daily like an unknown one. The match is case-sensitive: "Weekly" also gives
    // daily.
    if (name == QLatin1String("weekly"))
        return TrainingFrequencyType::weekly;
    if (name == QLatin1String("monthly"))
        return TrainingFrequencyType::monthly;
    return TrainingFrequencyType::daily;
}

TrainingSessionStatus trainingSessionStatusFromName(const std::optional<QString> &name)
{
    // An empty optional, like any unmatched or differently cased name, gives completed.
    if (name == QLatin1String("skipped"))
        return TrainingSessionStatus::skipped;
    if (name == QLatin1String("partial"))
        return TrainingSessionStatus::partial;
    return TrainingSessionStatus::completed;
}

QString toString(TrainingFrequencyType type)
{
    // For example, weekly gives "TrainingFrequencyType.weekly".
    return QStringLiteral("TrainingFrequencyType.") + toName(type);
}

QString toString(TrainingSessionStatus status)
{
    return QStringLiteral("TrainingSessionStatus.") + toName(status);
}

QDebug operator<<(QDebug debug, TrainingFrequencyType type)
{
    // The saver restores the stream's quoting and spacing when it goes out of scope, so noquote
    // and nospace apply only to this output.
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
        // For example, a count of 3 gives "每周 3 次". The daily label below ignores frequencyCount.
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
    // Only the optional's presence is tested, so a stored target of 0 still gives a label, "· 目标
    // 0分钟".
    return targetDuration ? QStringLiteral("· 目标 %1分钟").arg(*targetDuration) : QString();
}

TrainingPlan TrainingPlan::copyWith(const Changes &changes) const
{
    // Starting from a copy of *this is what carries over the fields that Changes has no member
    // for.
    TrainingPlan copy = *this;
    // value_or keeps the current field whenever that change is left unset.
    copy.id = changes.id.value_or(id);
    copy.name = changes.name.value_or(name);
    copy.icon = changes.icon.value_or(icon);
    copy.color = changes.color.value_or(color);
    copy.trainingType = changes.trainingType.value_or(trainingType);
    copy.frequencyType = changes.frequencyType.value_or(frequencyType);
    copy.frequencyCount = changes.frequencyCount.value_or(frequencyCount);
    // value_or cannot be used here because the field is itself optional. A given value replaces
    // the field and an empty one keeps it, unless the clear flag, checked first, empties it.
    copy.targetDuration =
        changes.clearTargetDuration ? std::nullopt : (changes.targetDuration ? changes.targetDuration : targetDuration);
    copy.note = changes.clearNote ? std::nullopt : (changes.note ? changes.note : note);
    copy.updatedAt = changes.updatedAt.value_or(updatedAt);
    return copy;
}

TrainingPlan TrainingPlan::fromJson(const SqlRow &map)
{
    constexpr const char *type = "TrainingPlan";
    // Built once per thread. The values in v are indexed in the order of this list, as the reads
    // below assume. A new column needs the template count, this list and an index below changed
    // together.
    thread_local ColumnLookup<14> lookup(
        {QLatin1String("id"), QLatin1String("name"), QLatin1String("icon"), QLatin1String("color"),
         QLatin1String("training_type"), QLatin1String("frequency_type"), QLatin1String("frequency_count"),
         QLatin1String("target_duration"), QLatin1String("note"), QLatin1String("created_at"),
         QLatin1String("updated_at"), QLatin1String("is_pinned"), QLatin1String("is_deleted"),
         QLatin1String("deleted_at")});
    const auto v = lookup.of(map);
    TrainingPlan p;
    p.id = requireInt(v[0], type, "id");
    p.name = requireText(v[1], type, "name");
    // When optionalText yields no text, the static default is used, the same one that a
    // default-constructed plan holds.
    p.icon = optionalText(v[2], type, "icon").value_or(defaultIcon);
    p.color = optionalText(v[3], type, "color").value_or(defaultColor);
    p.trainingType = optionalText(v[4], type, "training_type").value_or(defaultTrainingType);
    p.frequencyType = trainingFrequencyTypeFromName(optionalText(v[5], type, "frequency_type"));
    // A NULL count falls back to 1, the member's default.
    p.frequencyCount = optionalInt(v[6], type, "frequency_count").value_or(1);
    p.targetDuration = optionalInt(v[7], type, "target_duration");
    p.note = optionalText(v[8], type, "note");
    p.createdAt = requireInt(v[9], type, "created_at");
    p.updatedAt = requireInt(v[10], type, "updated_at");
    // Only exactly 1 sets the flag: NULL, 0 and any other integer, such as 2, give false.
    p.isPinned = optionalInt(v[11], type, "is_pinned") == 1;
    p.isDeleted = optionalInt(v[12], type, "is_deleted") == 1;
    p.deletedAt = optionalInt(v[13], type, "deleted_at");
    return p;
}

SqlRow TrainingPlan::toJson() const
{
    // Column names match the fromJson lookup. The flags go out as qint64 0 or 1, so the row keeps
    // SQLite's integer class, which matters because SqlRow equality compares value type ids.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("color"), color},
            {QStringLiteral("training_type"), trainingType},
            {QStringLiteral("frequency_type"), toName(frequencyType)},
            {QStringLiteral("frequency_count"), frequencyCount},
            {QStringLiteral("target_duration"), toVariant(targetDuration)},
            {QStringLiteral("note"), toVariant(note)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt},
            {QStringLiteral("is_pinned"), qint64(isPinned ? 1 : 0)},
            {QStringLiteral("is_deleted"), qint64(isDeleted ? 1 : 0)},
            {QStringLiteral("deleted_at"), toVariant(deletedAt)}};
}

size_t qHash(const TrainingPlan &p, size_t seed)
{
    // The enum is hashed as its underlying int. Optionals go through hashOptional in field order,
    // so any two plans equal under operator== hash alike.
    seed = qHashMulti(seed, p.id, p.name, p.icon, p.color, p.trainingType, int(p.frequencyType), p.frequencyCount);
    seed = hashOptional(p.targetDuration, seed);
    seed = hashOptional(p.note, seed);
    seed = qHashMulti(seed, p.createdAt, p.updatedAt, p.isPinned, p.isDeleted);
    return hashOptional(p.deletedAt, seed);
}

// --- TrainingSession --------------------------------------------------------

TrainingSession TrainingSession::copyWith(qint64 newUpdatedAt) const
{
    // Only updatedAt changes; every other field is copied as it is.
    TrainingSession copy = *this;
    copy.updatedAt = newUpdatedAt;
    return copy;
}

TrainingSession TrainingSession::fromJson(const SqlRow &map)
{
    constexpr const char *type = "TrainingSession";
    // Nine columns, which v[0] to v[8] below read in this order.
    thread_local ColumnLookup<9> lookup({QLatin1String("id"), QLatin1String("plan_id"), QLatin1String("session_date"),
                                         QLatin1String("status"), QLatin1String("duration"), QLatin1String("note"),
                                         QLatin1String("rating"), QLatin1String("created_at"),
                                         QLatin1String("updated_at")});
    const auto v = lookup.of(map);
    TrainingSession s;
    s.id = requireInt(v[0], type, "id");
    s.planId = requireInt(v[1], type, "plan_id");
    s.sessionDate = requireText(v[2], type, "session_date");
    // A NULL or unknown status reads as completed.
    s.status = trainingSessionStatusFromName(optionalText(v[3], type, "status"));
    s.duration = optionalInt(v[4], type, "duration");
    s.note = optionalText(v[5], type, "note");
    s.rating = optionalInt(v[6], type, "rating");
    s.createdAt = requireInt(v[7], type, "created_at");
    s.updatedAt = requireInt(v[8], type, "updated_at");
    return s;
}

SqlRow TrainingSession::toJson() const
{
    // The status is written by name, which trainingSessionStatusFromName reads back.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("plan_id"), planId},
            {QStringLiteral("session_date"), sessionDate},
            {QStringLiteral("status"), toName(status)},
            {QStringLiteral("duration"), toVariant(duration)},
            {QStringLiteral("note"), toVariant(note)},
            {QStringLiteral("rating"), toVariant(rating)},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("updated_at"), updatedAt}};
}

size_t qHash(const TrainingSession &s, size_t seed)
{
    // The enum is hashed as its int and the date as its text, followed by the three optionals in
    // field order.
    seed = qHashMulti(seed, s.id, s.planId, s.sessionDate, int(s.status));
    seed = hashOptional(s.duration, seed);
    seed = hashOptional(s.note, seed);
    seed = hashOptional(s.rating, seed);
    return qHashMulti(seed, s.createdAt, s.updatedAt);
}

} // namespace tarnu
