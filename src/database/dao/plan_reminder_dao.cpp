/*
 * Stores PlanReminderRule values in plan_reminder_rules, converting them with the rule's toMap and
 * fromMap. Each operation runs on the DatabaseHelper connection inside daoGuard.
 */
#include "database/dao/plan_reminder_dao.h"

#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

namespace tarnu {

namespace {
const QString table = QStringLiteral("plan_reminder_rules");
} // namespace

QList<PlanReminderRule> PlanReminderDao::getAll()
{
    return daoGuard("PlanReminderDao.getAll", [&] {
        auto &db = DatabaseHelper::database();
        // Enabled rules sort first, then by most recent updated_at.
        const SqlRows rows = db.query(table, {.orderBy = QStringLiteral("enabled DESC, updated_at DESC")});
        QList<PlanReminderRule> rules;
        rules.reserve(rows.size());
        for (const SqlRow &row : rows)
            rules.append(PlanReminderRule::fromMap(row));
        return rules;
    });
}

PlanReminderRule PlanReminderDao::insert(const PlanReminderRule &rule)
{
    return daoGuard("PlanReminderDao.insert", [&] {
        auto &db = DatabaseHelper::database();
        SqlRow values = rule.toMap();
        // The id is dropped so the database assigns a fresh one, and copyWith puts that id on the
        // returned rule.
        values.remove(QStringLiteral("id"));
        const qint64 id = db.insert(table, values);
        return rule.copyWith(id);
    });
}

void PlanReminderDao::update(const PlanReminderRule &rule)
{
    // A rule with no id returns before daoGuard, so nothing is written or logged.
    if (!rule.id)
        return;
    daoGuard("PlanReminderDao.update", [&] {
        auto &db = DatabaseHelper::database();
        db.update(table, rule.toMap(), QStringLiteral("id = ?"), {*rule.id});
    });
}

void PlanReminderDao::updateEnabled(qint64 id, bool enabled)
{
    daoGuard("PlanReminderDao.updateEnabled", [&] {
        auto &db = DatabaseHelper::database();
        // Clears next_due_at to NULL whichever way the switch goes, and stamps updated_at with the
        // current time.
        db.update(table,
                  {{QStringLiteral("enabled"), qint64(enabled ? 1 : 0)},
                   {QStringLiteral("next_due_at"), QVariant()},
                   {QStringLiteral("updated_at"), Clock::nowMs()}},
                  QStringLiteral("id = ?"), {id});
    });
}

void PlanReminderDao::deleteById(qint64 id)
{
    // Logs under "delete", not the method name, so search for that label.
    daoGuard("PlanReminderDao.delete", [&] {
        auto &db = DatabaseHelper::database();
        db.deleteRows(table, QStringLiteral("id = ?"), {id});
    });
}

} // namespace tarnu
