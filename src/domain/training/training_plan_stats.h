#pragma once

#include "core/models/training_plan.h"

#include <QMetaType>

namespace tarnu {

// The figures of one training plan as of today. A session is done when it was
// completed or partly done; skipped sessions count for nothing.
struct TrainingPlanStats
{
    Q_GADGET
    Q_PROPERTY(tarnu::TrainingPlan plan MEMBER plan CONSTANT)
    Q_PROPERTY(qint64 targetCount MEMBER targetCount CONSTANT)
    Q_PROPERTY(qint64 doneCount MEMBER doneCount CONSTANT)
    Q_PROPERTY(qint64 currentStreak MEMBER currentStreak CONSTANT)
    Q_PROPERTY(qint64 longestStreak MEMBER longestStreak CONSTANT)

public:
    TrainingPlan plan;
    qint64 targetCount = 0;   // sessions aimed at in the current period
    qint64 doneCount = 0;     // sessions done in the current period
    qint64 currentStreak = 0; // consecutive done days ending today
    qint64 longestStreak = 0; // the longest run of consecutive done days

    bool operator==(const TrainingPlanStats &other) const = default;
};

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::TrainingPlanStats)
