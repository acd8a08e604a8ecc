/*
 * Reads and writes training plans and their dated sessions on the handle DatabaseHelper gives the
 * calling thread, each public operation wrapped in daoGuard so a failure is logged under its tag
 * and rethrown. Plans and sessions pass through the models' toJson and fromJson. Month queries
 * turn a year and month into a half-open range of date texts, and loadDoneSessionDates reads the
 * done dates of many plans in one statement while flagging plans whose session rows fromJson could
 * not read.
 */
#include "database/dao/training_plan_dao.h"

#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

#include <stdexcept>

namespace tarnu {

namespace {

const QString plansTable = QStringLiteral("training_plans");
const QString sessionsTable = QStringLiteral("training_sessions");

// Keeps the query's row order.
QList<TrainingSession> toSessions(const SqlRows &rows)
{
    QList<TrainingSession> sessions;
    sessions.reserve(rows.size());
    for (const auto &row : rows)
        sessions.append(TrainingSession::fromJson(row));
    return sessions;
}

// "2025-03-01": the year in plain digits, the month in two.
QString firstOfMonth(int year, int month)
{
    // The month is zero-padded to two digits and the year printed as is: (2025, 3) gives
    // 2025-03-01.
    return QStringLiteral("%1-%2-01").arg(year).arg(month, 2, 10, QLatin1Char('0'));
}

// The done dates of several plans, with each row's readability.
const QString doneDatesSql =
    QStringLiteral("SELECT plan_id, session_date, status IS 'skipped' AS skipped, "
                   "typeof(session_date) = 'text' AND (status IS NULL OR typeof(status) = 'text') "
                   "AND (duration IS NULL OR typeof(duration) = 'integer') AND (note IS NULL OR typeof(note) = 'text') "
                   "AND (rating IS NULL OR typeof(rating) = 'integer') AND typeof(created_at) = 'integer' "
                   "AND typeof(updated_at) = 'integer' AS readable FROM training_sessions WHERE plan_id IN (%1)");

} // namespace

qint64 TrainingPlanDao::insert(const TrainingPlan &plan)
{
    return daoGuard("TrainingPlanDao.insert", [&] {
        SqlRow row = plan.toJson();
        row.remove(QStringLiteral("id"));
        // Returns the id the database reports for the new row.
        return DatabaseHelper::database().insert(plansTable, row);
    });
}

void TrainingPlanDao::update(const TrainingPlan &plan)
{
    daoGuard("TrainingPlanDao.update", [&] {
        // toJson includes id, so the id column is written back with the value it is matched on.
        DatabaseHelper::database().update(plansTable, plan.toJson(), QStringLiteral("id = ?"), {plan.id});
    });
}

qint64 TrainingPlanDao::countActivePlans()
{
    return daoGuard("TrainingPlanDao.countActivePlans", [&] {
        const SqlRows rows = DatabaseHelper::database().rawQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE is_deleted = 0").arg(plansTable));
        return rows.isEmpty() ? qint64(0) : rows.first().value(QStringLiteral("n")).toLongLong();
    });
}

QList<TrainingPlan> TrainingPlanDao::loadActivePlans()
{
    return daoGuard("TrainingPlanDao.loadActivePlans", [&] {
        const auto rows = DatabaseHelper::database().query(
            plansTable, {.where = QStringLiteral("is_deleted = ?"),
                         .whereArgs = {qint64(0)},
                         .orderBy = QStringLiteral("is_pinned DESC, created_at DESC")});
        QList<TrainingPlan> plans;
        plans.reserve(rows.size());
        for (const auto &row : rows)
            plans.append(TrainingPlan::fromJson(row));
        return plans;
    });
}

std::optional<TrainingPlan> TrainingPlanDao::getPlanById(qint64 id)
{
    return daoGuard("TrainingPlanDao.getPlanById", [&]() -> std::optional<TrainingPlan> {
        const auto rows = DatabaseHelper::database().query(
            plansTable, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        return TrainingPlan::fromJson(rows.first());
    });
}

void TrainingPlanDao::softDelete(qint64 id, qint64 deletedAt)
{
    daoGuard("TrainingPlanDao.softDelete", [&] {
        // Only the flag and deleted_at change; sessions stay in place.
        DatabaseHelper::database().update(
            plansTable, {{QStringLiteral("is_deleted"), qint64(1)}, {QStringLiteral("deleted_at"), deletedAt}},
            QStringLiteral("id = ?"), {id});
    });
}

void TrainingPlanDao::togglePin(qint64 id)
{
    daoGuard("TrainingPlanDao.togglePin", [&] {
        // Calls the public getPlanById, whose own daoGuard logs a read failure under its tag
        // before this guard logs it again.
        const auto plan = getPlanById(id);
        if (!plan)
            return;
        // Writes the opposite of the stored pin as 0 or 1.
        DatabaseHelper::database().update(plansTable, {{QStringLiteral("is_pinned"), qint64(plan->isPinned ? 0 : 1)}},
                                          QStringLiteral("id = ?"), {id});
    });
}

QList<TrainingSession> TrainingPlanDao::loadAllSessions(qint64 planId)
{
    return daoGuard("TrainingPlanDao.loadAllSessions", [&] {
        return toSessions(
            DatabaseHelper::database().query(sessionsTable, {.where = QStringLiteral("plan_id = ?"),
                                                             .whereArgs = {planId},
                                                             .orderBy = QStringLiteral("session_date ASC")}));
    });
}

QList<TrainingSession> TrainingPlanDao::loadSessionsByMonth(qint64 planId, int year, int month)
{
    return daoGuard("TrainingPlanDao.loadSessionsByMonth", [&] {
        // A month outside 1 to 12 would compare against texts like "2025-13-01" and
        // quietly answer the wrong days.
        if (month < 1 || month > 12)
            throw std::invalid_argument(QStringLiteral("month %1 is not 1 to 12").arg(month).toStdString());
        const QString from = firstOfMonth(year, month);
        // The upper bound is exclusive, the first of the next month; December rolls to January of
        // the next year: (2025, 12) gives 2025-12-01 up to 2026-01-01.
        const QString to = month == 12 ? firstOfMonth(year + 1, 1) : firstOfMonth(year, month + 1);
        // The range is a text comparison on session_date, which matches calendar order for dates
        // written in the same zero-padded form.
        return toSessions(DatabaseHelper::database().query(
            sessionsTable, {.where = QStringLiteral("plan_id = ? AND session_date >= ? AND session_date < ?"),
                            .whereArgs = {planId, from, to},
                            .orderBy = QStringLiteral("session_date ASC")}));
    });
}

void TrainingPlanDao::upsertSession(const TrainingSession &session)
{
    daoGuard("TrainingPlanDao.upsertSession", [&] {
        SqlRow row = session.toJson();
        // With id 0 the column is dropped so SQLite assigns one; under REPLACE, any row clashing
        // on the id or a unique key is removed and the new row takes its place.
        if (session.id == 0)
            row.remove(QStringLiteral("id"));
        DatabaseHelper::database().insert(sessionsTable, row, AppConflictAlgorithm::replace);
    });
}

void TrainingPlanDao::deleteSession(qint64 planId, const QString &sessionDate)
{
    daoGuard("TrainingPlanDao.deleteSession", [&] {
        // Removes by plan and date, not by id.
        DatabaseHelper::database().deleteRows(sessionsTable, QStringLiteral("plan_id = ? AND session_date = ?"),
                                              {planId, sessionDate});
    });
}

TrainingPlanDao::DoneSessionDates TrainingPlanDao::loadDoneSessionDates(const QList<qint64> &planIds)
{
    return daoGuard("TrainingPlanDao.loadDoneSessionDates", [&] {
        DoneSessionDates done;
        // An empty id list returns an empty result before any statement runs.
        if (planIds.isEmpty())
            return done;
        QStringList marks;
        QVariantList args;
        // One '?' per id, repeats included; the ids are only bound, never spliced into the SQL
        // text.
        for (const qint64 id : planIds) {
            marks << QStringLiteral("?");
            args << id;
        }
        // "readable": the column types TrainingSession::fromJson accepts (id and plan_id
        // are integers in every row this statement finds).
        const SqlRows rows = DatabaseHelper::database().rawQuery(doneDatesSql.arg(marks.join(QLatin1Char(','))), args);
        for (const auto &row : rows) {
            const qint64 plan = row.value(QStringLiteral("plan_id")).toLongLong();
            // A row failing the type checks marks its plan unreadable and adds no date; among
            // readable rows, every status other than the text 'skipped' gives a date, NULL
            // included, since IS compares NULL as a value.
            if (row.value(QStringLiteral("readable")).toLongLong() == 0)
                done.unreadablePlans.insert(plan);
            else if (row.value(QStringLiteral("skipped")).toLongLong() == 0)
                done.dates[plan].append(row.value(QStringLiteral("session_date")).toString());
        }
        return done;
    });
}

} // namespace tarnu
