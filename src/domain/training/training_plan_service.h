#pragma once

#include "core/models/training_plan.h"
#include "domain/training/training_plan_stats.h"

#include <QDate>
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

// The service's interface is a name only: the public members of TrainingPlanService are its
// operations, and nothing calls them through the interface.
class ITrainingPlanService
{
protected:
    ~ITrainingPlanService() = default;
};

// Training plans with their check-ins and statistics, over TrainingPlanDao. The last
// list of active plans is kept behind a dirty flag and handed out as copies;
// statistics are computed afresh on every call. Each instance keeps its own list; its
// own plan writes mark it stale, session writes leave it alone.
class TrainingPlanService final : public ITrainingPlanService
{
public:
    // Returns the stored plan with its id.
    TrainingPlan createPlan(const NewTrainingPlan &plan);
    // Every column, with updatedAt = now.
    void updatePlan(const TrainingPlan &plan);
    // Pinned first, then newest first; always a new list.
    QList<TrainingPlan> loadPlans();
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    // In any state; never cached.
    std::optional<TrainingPlan> getPlan(qint64 id);
    void deletePlan(qint64 id);
    void togglePin(qint64 id);
    // The next load reads the database.
    void markDirty();

    // Oldest date first.
    QList<TrainingSession> loadAllSessions(qint64 planId);
    // Month 1 to 12.
    QList<TrainingSession> loadSessionsByMonth(qint64 planId, int year, int month);
    // Stored with updatedAt = now, replacing the plan's session of that day.
    void upsertSession(const TrainingSession &session);
    void deleteSession(qint64 planId, const QString &sessionDate);

    // Throws TrainingPlanNotFoundError for an id without a plan (a deleted plan has
    // statistics too).
    TrainingPlanStats getStats(qint64 planId);
    // The statistics of every active plan in list order; a plan whose statistics
    // cannot be computed is left out.
    QList<TrainingPlanStats> loadPlanStats();

    // The calendar day of a session date: "yyyy-MM-dd", optionally followed by a time
    // of day (with "T" or a space, and an optional zone), which is dropped. None for
    // any other text or a day the calendar does not have.
    static std::optional<QDate> sessionDay(const QString &sessionDate);

    // The figures of a plan from the dates of its done check-ins, as of `today`.
    static TrainingPlanStats statsOf(const TrainingPlan &plan, const QStringList &doneDates, const QDate &today);

private:
    std::optional<QList<TrainingPlan>> m_cache;
    bool m_dirty = true;
};

} // namespace tarnu
