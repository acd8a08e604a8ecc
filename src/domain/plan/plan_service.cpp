/*
 * Stores compound-interest plans through PlanDao and keeps the last list of active plans in
 * m_cache, handed out as copies while m_dirty is false. Adding and updating check every amount
 * through recordToRow before writing. Both then store the done-prefix figures in the same
 * transaction, and loadPlanList reads those figures back instead of rebuilding each schedule.
 * Every write sets m_dirty, so the next loadPlans reads again. A row that fails to convert is
 * skipped and counted in m_unreadable or m_unreadableDeleted instead of failing the whole load.
 */
#include "domain/plan/plan_service.h"

#include "core/clock.h"
#include "core/models/record_type_error.h"
#include "database/app_database.h"
#include "database/dao/plan_dao.h"
#include "database/database_helper.h"
#include "database/recycle_bin.h"
#include "database/unreadable_rows.h"
#include "domain/restore_naming.h"

#include <cmath>
#include <stdexcept>

namespace tarnu {

namespace {

// Checks all seven stored amounts, so a NaN or infinity in any one of them, for example an
// infinite target, throws before a row is built.
void requireFiniteAmounts(const PlanRecord &plan)
{
    const bool finite = std::isfinite(plan.initialAmount) && std::isfinite(plan.contribution) &&
                        std::isfinite(plan.rate) && std::isfinite(plan.targetAmount) &&
                        std::isfinite(plan.totalPrincipal) && std::isfinite(plan.totalInterest) &&
                        std::isfinite(plan.finalAmount);
    if (!finite)
        throw std::invalid_argument("A compound-interest plan's amounts must be finite numbers");
}

// A row that cannot be read is left out, logged once and counted: one bad schedule
// never hides the other plans.
QList<PlanRecord> recordsOf(const SqlRows &rows, PlanRecord (*convert)(const SqlRow &), const char *tag,
                            int &unreadable)
{
    QList<PlanRecord> plans;
    plans.reserve(rows.size());
    // Reset on each call, so the count describes only the rows of this load.
    unreadable = 0;
    for (const auto &row : rows) {
        try {
            plans.append(convert(row));
        } catch (const RecordTypeError &error) {
            ++unreadable;
            logUnreadableRow(tag, QStringLiteral("id ") + row.value(QStringLiteral("id")).toString(), error);
        }
    }
    return plans;
}

} // namespace

SqlRow PlanService::recordToRow(const PlanRecord &plan)
{
    requireFiniteAmounts(plan);
    // The period rows go through the JSON writer, which refuses non-finite numbers.
    return plan.toRow();
}

PlanRecord PlanService::rowToRecord(const SqlRow &row)
{
    return PlanRecord::fromRow(row);
}

QList<PlanRecord> PlanService::loadPlans()
{
    // Returns a copy of the cache, so a caller that edits its list cannot change what the next
    // call returns.
    if (!m_dirty && m_cache)
        return QList<PlanRecord>(*m_cache);
    QList<PlanRecord> plans =
        recordsOf(PlanDao::loadActivePlans(), &PlanService::rowToRecord, "PlanService.loadPlans", m_unreadable);
    m_cache = plans;
    m_dirty = false;
    return plans;
}

QList<PlanRecord> PlanService::loadDeletedPlans()
{
    return recordsOf(PlanDao::loadDeletedPlans(), &PlanService::rowToRecord, "PlanService.loadDeletedPlans",
                     m_unreadableDeleted);
}

QList<PlanListEntry> PlanService::loadPlanList()
{
    const SqlRows rows = PlanDao::loadActivePlanListRows();
    QList<PlanListEntry> entries;
    entries.reserve(rows.size());
    // Shares the counter with loadPlans, so after this call unreadableCount reports the plans this
    // list left out.
    m_unreadable = 0;
    for (const SqlRow &row : rows) {
        // As in the full list, a plan that cannot be read is left out, logged and counted.
        try {
            PlanListEntry entry{PlanRecord::fromRowWithoutSchedule(row), {}};
            const QVariant invested = row.value(QStringLiteral("invested_amount"));
            // Stored figures are used only when invested_amount is a number, and the other two
            // columns are then taken unchecked. Otherwise the whole row is read; if the plan is
            // gone by then, the figures stay at their defaults.
            if (RecordFields::isNumber(invested)) {
                entry.figures.investedAmount = invested.toDouble();
                entry.figures.earnedInterest = row.value(QStringLiteral("earned_interest")).toDouble();
                entry.figures.currentBalance = row.value(QStringLiteral("current_balance")).toDouble();
            } else if (const auto whole = PlanDao::getPlanById(entry.plan.id)) {
                // Written around the app (an import): the schedule is read for this plan.
                entry.figures = PlanFigures::ofDonePrefix(rowToRecord(*whole));
            }
            entries.append(std::move(entry));
        } catch (const RecordTypeError &error) {
            ++m_unreadable;
            logUnreadableRow("PlanService.loadPlanList",
                             QStringLiteral("id ") + row.value(QStringLiteral("id")).toString(), error);
        }
    }
    return entries;
}

void PlanService::storeListFigures(const PlanRecord &plan)
{
    // The figures come from the schedule in the record as passed, so they match the row just
    // written in the same transaction.
    const PlanFigures figures = PlanFigures::ofDonePrefix(plan);
    PlanDao::storeListFigures(plan.id, figures.investedAmount, figures.earnedInterest, figures.currentBalance);
}

PlanRecord PlanService::addPlan(const PlanRecord &plan)
{
    // Built outside the transaction so that a non-finite amount throws before anything is written.
    const SqlRow row = recordToRow(plan);
    // The plan and its list figures in one commit.
    const PlanRecord stored = DatabaseHelper::database().transaction([&](AppDatabase &) {
        // The returned record carries the id the insert gave, and its figures are stored under
        // that id, not under the caller's.
        const PlanRecord added = plan.copyWith(PlanDao::insert(row));
        storeListFigures(added);
        return added;
    });
    m_dirty = true;
    return stored;
}

void PlanService::updatePlan(const PlanRecord &plan)
{
    SqlRow row = recordToRow(plan);
    // The id selects the row and is not written as a column.
    row.remove(QStringLiteral("id"));
    DatabaseHelper::database().transaction([&](AppDatabase &) {
        PlanDao::update(plan.id, row);
        storeListFigures(plan);
    });
    m_dirty = true;
}

void PlanService::deletePlan(qint64 id)
{
    // A soft delete stamped with the current time, which moves the plan to the recycle bin.
    PlanDao::softDelete(id, Clock::nowMs());
    m_dirty = true;
}

void PlanService::togglePin(qint64 id)
{
    const auto stored = PlanDao::getPinStatus(id);
    if (!stored)
        return;
    // Any value but the number 1 counts as unpinned: a stored 1 becomes 0, while 0, 2, a text or
    // NULL become 1.
    const bool pinnedNow = RecordFields::isNumber(*stored) && stored->toDouble() == 1.0;
    PlanDao::setPinStatus(id, pinnedNow ? 0 : 1);
    m_dirty = true;
}

QString PlanService::resolveRestoredName(const QString &name)
{
    return RestoreNaming::resolve(name, [](const QString &candidate) { return PlanDao::activeNameExists(candidate); });
}

void PlanService::restorePlan(qint64 id)
{
    const auto row = PlanDao::getPlanById(id);
    if (!row)
        return;
    // An unreadable row throws RecordTypeError to the caller here, unlike in the loads.
    const PlanRecord plan = rowToRecord(*row);
    // An active plan would find its own name taken and be renamed: a second tap on a
    // stale recycle-bin row must change nothing.
    if (!plan.isDeleted)
        return;
    // resolveRestoredName asks PlanDao once per candidate name until it finds one that is free
    // among the active plans.
    PlanDao::restorePlan(id, resolveRestoredName(plan.name));
    m_dirty = true;
}

void PlanService::permanentlyDeletePlan(qint64 id)
{
    PlanDao::permanentlyDelete(id);
    m_dirty = true;
}

void PlanService::emptyDeletedPlans()
{
    PlanDao::emptyDeleted();
    m_dirty = true;
}

void PlanService::markDirty()
{
    m_dirty = true;
}

void PlanService::purgeExpiredDeletedPlans()
{
    // PlanDao purges against the cutoff that RecycleBin derives from the current time.
    PlanDao::purgeExpired(RecycleBin::cutoff(Clock::nowMs()));
    m_dirty = true;
}

qint64 PlanService::countPlans()
{
    // Reads the count directly and leaves the cache and the dirty flag untouched.
    return PlanDao::countActivePlans();
}

} // namespace tarnu
