#pragma once

#include "core/models/training_plan.h"
#include "domain/training/training_plan_stats.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tarnu {

// What a new training plan is made of; icon and colour have their defaults.
struct NewTrainingPlan
{
    QString name;
    QString trainingType;
    TrainingFrequencyType frequencyType = TrainingFrequencyType::daily;
    qint64 frequencyCount = 1;
    std::optional<qint64> targetDuration; // minutes
    std::optional<QString> note;
    QString icon = TrainingPlan::defaultIcon;
    QString color = TrainingPlan::defaultColor;
};

// Statistics were asked for a plan id without a plan: "训练计划不存在: <id>".
class TrainingPlanNotFoundError : public std::runtime_error
{
public:
    explicit TrainingPlanNotFoundError(qint64 planId)
        : std::runtime_error(QStringLiteral("训练计划不存在: %1").arg(planId).toStdString())
    {}
};

// Training plans with their check-ins and statistics. The last list of active plans
// is kept behind a dirty flag and handed out as copies; statistics are computed
// afresh on every call.
class ITrainingPlanService
{
public:
    virtual ~ITrainingPlanService() = default;

    // Returns the stored plan with its id.
    virtual TrainingPlan createPlan(const NewTrainingPlan &plan) = 0;
    // Every column, with updatedAt = now.
    virtual void updatePlan(const TrainingPlan &plan) = 0;
    // Pinned first, then newest first; always a new list.
    virtual QList<TrainingPlan> loadPlans() = 0;
    // In any state; never cached.
    virtual std::optional<TrainingPlan> getPlan(qint64 id) = 0;
    virtual void deletePlan(qint64 id) = 0;
    virtual void togglePin(qint64 id) = 0;
    // The next load reads the database.
    virtual void markDirty() = 0;

    // Oldest date first.
    virtual QList<TrainingSession> loadAllSessions(qint64 planId) = 0;
    // Month 1 to 12.
    virtual QList<TrainingSession> loadSessionsByMonth(qint64 planId, int year, int month) = 0;
    // Stored with updatedAt = now, replacing the plan's session of that day.
    virtual void upsertSession(const TrainingSession &session) = 0;
    virtual void deleteSession(qint64 planId, const QString &sessionDate) = 0;

    // Throws TrainingPlanNotFoundError for an id without a plan (a deleted plan has
    // statistics too).
    virtual TrainingPlanStats getStats(qint64 planId) = 0;
    // The statistics of every active plan in list order; a plan whose statistics
    // cannot be computed is left out.
    virtual QList<TrainingPlanStats> loadPlanStats() = 0;
};

} // namespace tarnu
