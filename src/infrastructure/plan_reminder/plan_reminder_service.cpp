#include "infrastructure/plan_reminder/plan_reminder_service.h"

#include "core/models/record_fields.h"
#include "database/app_database.h"
#include "database/dao/plan_reminder_dao.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"
#include "infrastructure/scheduled/change_counters.h"

#include <algorithm>
#include <exception>

namespace tarnu {

namespace {

// Appends one target per row until a row cannot be read: an "id" that is not an
// integer or a "name" that is not text ends the source, keeping what it added.
void appendRowTargets(QList<PlanReminderTarget> &targets, PlanReminderTargetType type, const SqlRows &rows)
{
    for (const SqlRow &row : rows) {
        const QVariant id = row.value(QStringLiteral("id"));
        const QVariant name = row.value(QStringLiteral("name"));
        if (!RecordFields::isInteger(id) || !RecordFields::isText(name))
            return;
        targets.append({type, id.toLongLong(), name.toString()});
    }
}

// Runs one source of targets; its failure ends only that source. The data-access
// object has logged it already.
template<typename Source> void guarded(Source &&source)
{
    try {
        source();
    } catch (const std::exception &) {
    }
}

// The active plans of one table as id and name only, in the order of that kind's list
// screen: a rule needs nothing else, and the full rows (schedules included) cost tens
// of milliseconds on a thousand plans.
SqlRows activePlanNames(const char *tag, const QString &table, const QString &orderBy)
{
    return daoGuard(tag, [&] {
        return DatabaseHelper::database().query(table, {.columns = {QStringLiteral("id"), QStringLiteral("name")},
                                                        .where = QStringLiteral("is_deleted = ?"),
                                                        .whereArgs = {qint64(0)},
                                                        .orderBy = orderBy});
    });
}

} // namespace

QList<PlanReminderRule> PlanReminderService::getRules()
{
    return PlanReminderDao::getAll();
}

QList<PlanReminderRule> PlanReminderService::getEnabledRules()
{
    QList<PlanReminderRule> enabled;
    for (const PlanReminderRule &rule : getRules()) {
        if (rule.enabled && rule.id)
            enabled.append(rule);
    }
    return enabled;
}

void PlanReminderService::saveRule(const PlanReminderRule &rule)
{
    if (rule.id)
        PlanReminderDao::update(rule);
    else
        PlanReminderDao::insert(rule);
    PlanReminderEvents::notifyRulesChanged();
}

void PlanReminderService::updateEnabled(const PlanReminderRule &rule, bool enabled)
{
    if (!rule.id)
        return;
    PlanReminderDao::updateEnabled(*rule.id, enabled);
    PlanReminderEvents::notifyRulesChanged();
}

void PlanReminderService::deleteRule(qint64 id)
{
    PlanReminderDao::deleteById(id);
    PlanReminderEvents::notifyRulesChanged();
}

QList<PlanReminderTarget> PlanReminderService::getTargets()
{
    QList<PlanReminderTarget> targets;
    guarded([&] {
        appendRowTargets(targets, PlanReminderTargetType::compound,
                         activePlanNames("PlanReminderService.compoundTargets", QStringLiteral("plan_records"),
                                         QStringLiteral("is_pinned DESC, created_at DESC")));
    });
    guarded([&] {
        appendRowTargets(targets, PlanReminderTargetType::savings,
                         activePlanNames("PlanReminderService.savingsTargets", QStringLiteral("savings_plan_records"),
                                         QStringLiteral("is_pinned DESC, updated_at DESC")));
    });
    guarded([&] {
        appendRowTargets(targets, PlanReminderTargetType::training,
                         activePlanNames("PlanReminderService.trainingTargets", QStringLiteral("training_plans"),
                                         QStringLiteral("is_pinned DESC, created_at DESC")));
    });
    return targets;
}

QList<PlanReminderRule> PlanReminderService::getSchedulableRules()
{
    const QList<PlanReminderRuleSummary> summaries = getRuleSummaries();
    QList<PlanReminderRule> rules;
    for (const PlanReminderRuleSummary &summary : summaries) {
        if (summary.targetExists && summary.rule.enabled && summary.rule.id)
            rules.append(summary.rule);
    }
    return rules;
}

QList<PlanReminderRuleSummary> PlanReminderService::getRuleSummaries()
{
    const QList<PlanReminderRule> rules = getRules();
    const QList<PlanReminderTarget> targets = getTargets();
    QList<PlanReminderRuleSummary> summaries;
    summaries.reserve(rules.size());
    for (const PlanReminderRule &rule : rules) {
        const bool exists = std::any_of(targets.cbegin(), targets.cend(), [&](const PlanReminderTarget &target) {
            return target.type == rule.targetType && target.id == rule.planId;
        });
        summaries.append({rule, exists});
    }
    return summaries;
}

} // namespace tarnu
