/*
 * Keeps savings plans and their deposit and withdrawal entries over SavingsPlanDao. Summaries add
 * up each plan's entries in memory after one batched entry load. loadPlans caches the active
 * summaries and returns copies until a write or markDirty sets m_dirty. Before the DAO is called,
 * entry writes check that the amount is finite. For a withdrawal they also check that the balance,
 * without the entry being edited, stays at or above zero within balanceTolerance.
 */
#include "domain/savings/savings_plan_service.h"

#include "core/clock.h"
#include "database/dao/savings_plan_dao.h"
#include "database/recycle_bin.h"
#include "domain/restore_naming.h"
#include "domain/savings/savings_plan_rows.h"

#include <cmath>
#include <stdexcept>

namespace tarnu {

namespace {

// Shortfalls up to this much count as rounding, not as an overdraft.
constexpr double balanceTolerance = 0.000001;

// A NaN or infinite amount would poison every balance computed from it and cannot
// travel in a snapshot.
void requireFinite(double amount, const char *what)
{
    // The what argument names the field in the message, giving for example "A savings target must
    // be a finite number".
    if (!std::isfinite(amount))
        throw std::invalid_argument(std::string(what) + " must be a finite number");
}

QList<SavingsPlanEntry> entriesOf(const SqlRows &rows)
{
    QList<SavingsPlanEntry> entries;
    entries.reserve(rows.size());
    for (const auto &row : rows)
        entries.append(SavingsPlanRows::entryFromRow(row));
    return entries;
}

// Entries newest first.
SavingsPlanSummary summaryOf(const SavingsPlanRecord &plan, const QList<SavingsPlanEntry> &entries)
{
    SavingsPlanSummary summary;
    summary.plan = plan;
    double amount = 0.0;
    for (const auto &entry : entries)
        amount += entry.isWithdrawal() ? -entry.amount : entry.amount;
    summary.currentAmount = amount;
    summary.entryCount = entries.size();
    if (!entries.isEmpty())
        summary.lastEntryAt = entries.first().occurredAt;
    return summary;
}

SqlRow withoutId(SqlRow row)
{
    row.remove(QStringLiteral("id"));
    return row;
}

} // namespace

QList<SavingsPlanSummary> SavingsPlanService::summariesOf(const SqlRows &planRows)
{
    QList<qint64> ids;
    ids.reserve(planRows.size());
    for (const auto &row : planRows)
        ids.append(SavingsPlanRows::intValue(row.value(QStringLiteral("id"))).value_or(0));
    // One query loads the entries of all plans instead of one query per plan; ids stay aligned
    // with planRows by index.
    const QHash<qint64, SqlRows> entryRows = SavingsPlanDao::loadEntriesForPlanIds(ids);

    QList<SavingsPlanSummary> summaries;
    summaries.reserve(planRows.size());
    for (qsizetype i = 0; i < planRows.size(); ++i) {
        const SavingsPlanRecord plan = SavingsPlanRows::recordFromRow(planRows.at(i));
        // A plan with no entries finds no key and gets an empty row list, so its balance and count
        // are zero.
        summaries.append(summaryOf(plan, entriesOf(entryRows.value(ids.at(i)))));
    }
    return summaries;
}

QList<SavingsPlanSummary> SavingsPlanService::loadPlans()
{
    if (!m_dirty && m_cache)
        return QList<SavingsPlanSummary>(*m_cache);
    QList<SavingsPlanSummary> summaries = summariesOf(SavingsPlanDao::loadActivePlans());
    m_cache = summaries;
    m_dirty = false;
    return summaries;
}

QList<SavingsPlanSummary> SavingsPlanService::loadDeletedPlanSummaries()
{
    return summariesOf(SavingsPlanDao::loadDeletedPlans());
}

std::optional<SavingsPlanRecord> SavingsPlanService::getPlan(qint64 planId)
{
    const auto row = SavingsPlanDao::getPlanById(planId);
    if (!row)
        return std::nullopt;
    return SavingsPlanRows::recordFromRow(*row);
}

std::optional<SavingsPlanSummary> SavingsPlanService::getSummary(qint64 planId)
{
    const auto plan = getPlan(planId);
    if (!plan)
        return std::nullopt;
    // Reads the plan and its entries in two separate queries.
    return summaryOf(*plan, loadEntries(planId));
}

QList<SavingsPlanEntry> SavingsPlanService::loadEntries(qint64 planId)
{
    return entriesOf(SavingsPlanDao::loadEntries(planId));
}

double SavingsPlanService::currentAmountForPlan(qint64 planId, std::optional<qint64> editingEntryId)
{
    double amount = 0.0;
    for (const auto &entry : loadEntries(planId)) {
        // Skipping the stored version of the entry being edited lets its new amount be checked on
        // its own. Example: deposits of 100 and a stored withdrawal of 30 edited to 50 give 100 −
        // 50 = 50.
        if (editingEntryId && entry.id == *editingEntryId)
            continue;
        amount += entry.isWithdrawal() ? -entry.amount : entry.amount;
    }
    return amount;
}

void SavingsPlanService::validateEntryBalance(const SavingsPlanEntry &entry, std::optional<qint64> editingEntryId)
{
    // A deposit can never overdraw, so only withdrawals are checked.
    if (!entry.isWithdrawal())
        return;
    const double balance = currentAmountForPlan(entry.savingsPlanId, editingEntryId);
    // Example: a balance of 10 and a withdrawal of 10.0000005 leave −0.0000005, which is within
    // the tolerance, so it passes; a withdrawal of 10.01 throws.
    if (balance - entry.amount < -balanceTolerance)
        throw SavingsPlanBalanceException();
}

SavingsPlanEntry SavingsPlanService::addEntry(const SavingsPlanEntry &entry)
{
    requireFinite(entry.amount, "A savings amount");
    // Both checks run before the insert, so a refused entry writes nothing.
    validateEntryBalance(entry, std::nullopt);
    const qint64 now = Clock::nowMs();
    const qint64 id =
        SavingsPlanDao::insertEntry(withoutId(SavingsPlanRows::entryToRow(entry)), entry.savingsPlanId, now);
    m_dirty = true;
    return entry.copyWith(id);
}

void SavingsPlanService::updateEntry(const SavingsPlanEntry &entry)
{
    requireFinite(entry.amount, "A savings amount");
    validateEntryBalance(entry, entry.id);
    const qint64 now = Clock::nowMs();
    // copyWith({}, now) gives the row updatedAt = now, and the same now goes to the DAO together
    // with the plan id.
    SavingsPlanDao::updateEntry(entry.id, withoutId(SavingsPlanRows::entryToRow(entry.copyWith({}, now))),
                                entry.savingsPlanId, now);
    m_dirty = true;
}

void SavingsPlanService::deleteEntry(const SavingsPlanEntry &entry)
{
    SavingsPlanDao::deleteEntry(entry.id, entry.savingsPlanId, Clock::nowMs());
    m_dirty = true;
}

SavingsPlanRecord SavingsPlanService::createPlan(const QString &name, double targetAmount)
{
    requireFinite(targetAmount, "A savings target");
    const qint64 now = Clock::nowMs();
    SavingsPlanRecord plan;
    plan.name = name;
    plan.targetAmount = targetAmount;
    plan.createdAt = now;
    plan.updatedAt = now;
    // isPinned and isDeleted keep their defaults, and the returned record carries the new id.
    plan.id = SavingsPlanDao::insertPlan(withoutId(SavingsPlanRows::recordToRow(plan)));
    m_dirty = true;
    return plan;
}

void SavingsPlanService::updatePlan(const SavingsPlanRecord &plan)
{
    requireFinite(plan.targetAmount, "A savings target");
    const qint64 now = Clock::nowMs();
    // Every column is rewritten from the record, with updatedAt replaced by now.
    SavingsPlanDao::updatePlan(plan.id, withoutId(SavingsPlanRows::recordToRow(plan.copyWith({}, {}, {}, now))));
    m_dirty = true;
}

void SavingsPlanService::deletePlan(qint64 planId)
{
    const qint64 now = Clock::nowMs();
    // The same time is passed for both time arguments.
    SavingsPlanDao::softDeletePlan(planId, now, now);
    m_dirty = true;
}

void SavingsPlanService::togglePin(qint64 planId)
{
    const auto stored = SavingsPlanDao::getPinStatus(planId);
    if (!stored)
        return;
    // Any value but the number 1 (2, a text, NULL) counts as not pinned.
    const bool pinnedNow = RecordFields::isNumber(*stored) && stored->toDouble() == 1.0;
    SavingsPlanDao::setPinStatus(planId, pinnedNow ? 0 : 1, Clock::nowMs());
    m_dirty = true;
}

QString SavingsPlanService::resolveRestoredName(const QString &name)
{
    return RestoreNaming::resolve(name,
                                  [](const QString &candidate) { return SavingsPlanDao::activeNameExists(candidate); });
}

void SavingsPlanService::restorePlan(qint64 planId)
{
    const auto plan = getPlan(planId);
    // An active plan would find its own name taken and be renamed: a second tap on a
    // stale recycle-bin row must change nothing.
    if (!plan || !plan->isDeleted)
        return;
    const QString name = resolveRestoredName(plan->name);
    SavingsPlanDao::restorePlan(planId, name, Clock::nowMs());
    m_dirty = true;
}

void SavingsPlanService::permanentlyDeletePlan(qint64 planId)
{
    SavingsPlanDao::permanentlyDeletePlan(planId);
    m_dirty = true;
}

void SavingsPlanService::emptyDeletedPlans()
{
    SavingsPlanDao::emptyDeletedPlans();
    m_dirty = true;
}

void SavingsPlanService::purgeExpiredDeletedPlans()
{
    SavingsPlanDao::purgeExpiredPlans(RecycleBin::cutoff(Clock::nowMs()));
    m_dirty = true;
}

qint64 SavingsPlanService::countPlans()
{
    // Reads the count directly; the cache and the dirty flag stay as they are.
    return SavingsPlanDao::countActivePlans();
}

} // namespace tarnu
