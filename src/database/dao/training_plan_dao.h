#pragma once

#include "core/models/training_plan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnu {

// Training plans (training_plans) and their check-ins (training_sessions, at most one
// per plan and day). Training plans have no restore path: they are soft-deleted and
// purged when the database opens, their sessions going with them. Stateless.
class TrainingPlanDao
{
public:
    // The plan's columns without id; returns the new id.
    static qint64 insert(const TrainingPlan &plan);
    // Every column, where the id is the plan's.
    static void update(const TrainingPlan &plan);
    // Pinned first, then newest first.
    static QList<TrainingPlan> loadActivePlans();
    // How many plans are active (one COUNT).
    static qint64 countActivePlans();
    // The plan in any state.
    static std::optional<TrainingPlan> getPlanById(qint64 id);
    static void softDelete(qint64 id, qint64 deletedAt);
    // Flips the pin of an existing plan; a missing one is left alone.
    static void togglePin(qint64 id);

    // Oldest date first.
    static QList<TrainingSession> loadAllSessions(qint64 planId);
    // The sessions dated in that calendar month (month 1 to 12), oldest first.
    static QList<TrainingSession> loadSessionsByMonth(qint64 planId, int year, int month);
    // Replaces any session of the same plan and day, or (for a stored session) its own
    // row; a session with id 0 gets a fresh id.
    static void upsertSession(const TrainingSession &session);
    static void deleteSession(qint64 planId, const QString &sessionDate);
    // The dates of the plans' done check-ins (every status but "skipped" reads as
    // completed or partial), by plan id, in one statement; and the plans that have a
    // check-in row loadAllSessions could not read.
    struct DoneSessionDates
    {
        QHash<qint64, QStringList> dates;
        QSet<qint64> unreadablePlans;
    };
    static DoneSessionDates loadDoneSessionDates(const QList<qint64> &planIds);

    TrainingPlanDao() = delete;
};

} // namespace tarnu
