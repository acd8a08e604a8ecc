/*
 * Runs training plans, their check-ins and their figures over TrainingPlanDao, which does all
 * reads and writes. Plan writes set m_dirty so the next loadPlans reads the database again, and
 * session writes leave the held list alone. Statistics take a plan and the dates of its done
 * check-ins and go through statsOf, which reads each date with sessionDay. loadPlanStats first
 * tries one query for all plans and, if that throws, falls back to getStats plan by plan.
 */
#include "domain/training/training_plan_service.h"

#include "core/clock.h"
#include "database/dao/training_plan_dao.h"
#include "domain/training/training_plan_events.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace tarnu {

namespace {

// Completed and partial sessions count as done, so a partial day keeps a streak going and counts
// towards doneCount.
bool isDone(const TrainingSession &session)
{
    return session.status == TrainingSessionStatus::completed || session.status == TrainingSessionStatus::partial;
}

} // namespace

// A day the calendar does not have is refused on both paths, so "2024-02-30" gives none.
// "2024-03-05T08:30:00Z" fails the fast path's length check and is read by the expression as
// 2024-03-05.
std::optional<QDate> TrainingPlanService::sessionDay(const QString &sessionDate)
{
    // The stored form "yyyy-MM-dd" is read without the expression: the statistics read
    // every check-in of every plan.
    if (sessionDate.size() == 10 && sessionDate.at(4) == QLatin1Char('-') && sessionDate.at(7) == QLatin1Char('-')) {
        int parts[3] = {0, 0, 0};
        const int starts[3] = {0, 5, 8};
        const int lengths[3] = {4, 2, 2};
        bool digits = true;
        for (int p = 0; p < 3 && digits; ++p) {
            for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
                const QChar c = sessionDate.at(i);
                if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                    digits = false;
                    break;
                }
                parts[p] = parts[p] * 10 + (c.unicode() - '0');
            }
        }
        // A non-digit in the fast form falls through to the expression, which refuses it as well.
        if (digits) {
            const QDate day(parts[0], parts[1], parts[2]);
            if (!day.isValid())
                return std::nullopt;
            return day;
        }
    }
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[T ][0-9]{2}(?::?[0-9]{2}(?::?[0-9]{2}(?:[.,][0-9]+)?)?)?(?: ?[zZ]| ?[-+][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    const auto match = form.match(sessionDate);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

TrainingPlan TrainingPlanService::createPlan(const NewTrainingPlan &plan)
{
    const qint64 now = Clock::nowMs();
    TrainingPlan stored;
    stored.name = plan.name;
    stored.icon = plan.icon;
    stored.color = plan.color;
    stored.trainingType = plan.trainingType;
    stored.frequencyType = plan.frequencyType;
    stored.frequencyCount = plan.frequencyCount;
    stored.targetDuration = plan.targetDuration;
    stored.note = plan.note;
    stored.createdAt = now;
    stored.updatedAt = now;
    // The id comes back from the insert. If the insert throws, the dirty flag is not set and
    // nothing is returned.
    stored.id = TrainingPlanDao::insert(stored);
    m_dirty = true;
    return stored;
}

void TrainingPlanService::updatePlan(const TrainingPlan &plan)
{
    TrainingPlanDao::update(plan.copyWith({.updatedAt = Clock::nowMs()}));
    m_dirty = true;
}

QList<TrainingPlan> TrainingPlanService::loadPlans()
{
    // A cache hit hands out a copy, so callers cannot change the held list.
    if (!m_dirty && m_cache)
        return QList<TrainingPlan>(*m_cache);
    QList<TrainingPlan> plans = TrainingPlanDao::loadActivePlans();
    // If the read throws, m_dirty stays set and the next call tries the database again.
    m_cache = plans;
    m_dirty = false;
    return plans;
}

std::optional<TrainingPlan> TrainingPlanService::getPlan(qint64 id)
{
    return TrainingPlanDao::getPlanById(id);
}

void TrainingPlanService::deletePlan(qint64 id)
{
    // A soft delete with a timestamp, so getPlan and getStats still find the plan.
    TrainingPlanDao::softDelete(id, Clock::nowMs());
    m_dirty = true;
    // After the write: a failed delete announces nothing.
    TrainingPlanEvents::notifyChanged();
}

void TrainingPlanService::togglePin(qint64 id)
{
    TrainingPlanDao::togglePin(id);
    m_dirty = true;
}

void TrainingPlanService::markDirty()
{
    m_dirty = true;
    // Dropping the list as well means no later call can serve it, even if the flag is cleared.
    m_cache.reset();
}

QList<TrainingSession> TrainingPlanService::loadAllSessions(qint64 planId)
{
    return TrainingPlanDao::loadAllSessions(planId);
}

QList<TrainingSession> TrainingPlanService::loadSessionsByMonth(qint64 planId, int year, int month)
{
    return TrainingPlanDao::loadSessionsByMonth(planId, year, month);
}

void TrainingPlanService::upsertSession(const TrainingSession &session)
{
    TrainingPlanDao::upsertSession(session.copyWith(Clock::nowMs()));
}

void TrainingPlanService::deleteSession(qint64 planId, const QString &sessionDate)
{
    TrainingPlanDao::deleteSession(planId, sessionDate);
}

TrainingPlanStats TrainingPlanService::getStats(qint64 planId)
{
    const auto plan = TrainingPlanDao::getPlanById(planId);
    if (!plan)
        throw TrainingPlanNotFoundError(planId);
    QStringList doneDates;
    for (const auto &session : loadAllSessions(planId)) {
        if (isDone(session))
            doneDates.append(session.sessionDate);
    }
    // Today is taken as a local calendar day from the clock's milliseconds.
    return statsOf(*plan, doneDates, QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date());
}

TrainingPlanStats TrainingPlanService::statsOf(const TrainingPlan &plan, const QStringList &doneDates,
                                               const QDate &today)
{
    TrainingPlanStats stats;
    stats.plan = plan;
    // A daily plan aims at every day of the current month, for example 31 in May. Every other
    // frequency aims at frequencyCount.
    stats.targetCount = plan.frequencyType == TrainingFrequencyType::daily ? today.daysInMonth() : plan.frequencyCount;

    // dayOfWeek runs from Monday = 1 to Sunday = 7. A Wednesday the 15th gives Monday the 13th and
    // Sunday the 19th.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    const QDate sunday = monday.addDays(6);
    auto inCurrentPeriod = [&](const QDate &day) {
        if (plan.frequencyType == TrainingFrequencyType::weekly)
            return day >= monday && day <= sunday;
        return day.year() == today.year() && day.month() == today.month();
    };

    QList<QDate> doneDays;
    doneDays.reserve(doneDates.size());
    for (const QString &date : doneDates) {
        const auto day = sessionDay(date);
        if (!day)
            continue;
        // doneCount is taken per entry, before repeated dates are removed below.
        if (inCurrentPeriod(*day))
            ++stats.doneCount;
        doneDays.append(*day);
    }
    std::sort(doneDays.begin(), doneDays.end());
    // Sorting makes the binary searches valid. Removing duplicates keeps a repeated day from
    // resetting a run, because daysTo would be 0 there.
    doneDays.erase(std::unique(doneDays.begin(), doneDays.end()), doneDays.end());

    // Streaks step by calendar day, so they run across month and year ends.
    for (QDate day = today; std::binary_search(doneDays.cbegin(), doneDays.cend(), day); day = day.addDays(-1))
        ++stats.currentStreak;

    qint64 run = 0;
    // The dates 1, 2, 3 and 5 give runs of 1, 2, 3 and 1, so the longest is 3. An empty list
    // leaves 0. The current streak above is 0 unless today itself is done, and for the done days
    // 14 and 15 with today the 15th it is 2.
    for (qsizetype i = 0; i < doneDays.size(); ++i) {
        run = (i > 0 && doneDays.at(i - 1).daysTo(doneDays.at(i)) == 1) ? run + 1 : 1;
        stats.longestStreak = std::max(stats.longestStreak, run);
    }
    return stats;
}

QList<TrainingPlanStats> TrainingPlanService::loadPlanStats()
{
    QList<TrainingPlanStats> all;
    const QList<TrainingPlan> plans = loadPlans();
    // The done dates of every plan in one statement: reading and converting each
    // plan's whole history cost about a frame for ten plans over five years.
    QList<qint64> ids;
    ids.reserve(plans.size());
    for (const auto &plan : plans)
        ids.append(plan.id);
    std::optional<TrainingPlanDao::DoneSessionDates> done;
    try {
        done = TrainingPlanDao::loadDoneSessionDates(ids);
    } catch (const std::exception &) {
        // Plan by plan then, leaving out only those that cannot be read.
    }
    if (done) {
        const QDate today = QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
        all.reserve(plans.size());
        for (const auto &plan : plans) {
            // As getStats would fail for it, a plan with an unreadable check-in is left out.
            if (!done->unreadablePlans.contains(plan.id))
                all.append(statsOf(plan, done->dates.value(plan.id), today));
        }
        return all;
    }
    // Fallback path: each plan is read on its own through getStats.
    for (const auto &plan : plans) {
        try {
            all.append(getStats(plan.id));
        } catch (const std::exception &) {
            // One plan's unreadable rows must not hide the others.
        }
    }
    return all;
}

qint64 TrainingPlanService::countPlans()
{
    // Counted in the database on every call; the held list is neither used nor changed.
    return TrainingPlanDao::countActivePlans();
}

} // namespace tarnu
