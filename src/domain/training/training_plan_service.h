#pragma once

#include "domain/training/i_training_plan_service.h"

#include <QDate>

namespace tarnu {

// The training plan service over TrainingPlanDao. Each instance keeps its own list;
// its own plan writes mark it stale, session writes leave it alone.
class TrainingPlanService final : public ITrainingPlanService
{
public:
    TrainingPlan createPlan(const NewTrainingPlan &plan) override;
    void updatePlan(const TrainingPlan &plan) override;
    QList<TrainingPlan> loadPlans() override;
    // The number of active plans, read afresh (one COUNT; no list is cached).
    qint64 countPlans();
    std::optional<TrainingPlan> getPlan(qint64 id) override;
    void deletePlan(qint64 id) override;
    void togglePin(qint64 id) override;
    void markDirty() override;

    QList<TrainingSession> loadAllSessions(qint64 planId) override;
    QList<TrainingSession> loadSessionsByMonth(qint64 planId, int year, int month) override;
    void upsertSession(const TrainingSession &session) override;
    void deleteSession(qint64 planId, const QString &sessionDate) override;

    TrainingPlanStats getStats(qint64 planId) override;
    QList<TrainingPlanStats> loadPlanStats() override;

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
