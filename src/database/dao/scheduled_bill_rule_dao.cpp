/*
 * Maps the scheduled_bill_rules table to ScheduledBillRule values through fromMap and toMap, on
 * the handle DatabaseHelper gives the calling thread; every public operation runs in daoGuard, so
 * a failure is logged under its tag and rethrown. Writes never send the id column: insert lets the
 * database choose it and update matches on it instead.
 */
#include "database/dao/scheduled_bill_rule_dao.h"

#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

namespace tarnu {

namespace {

const QString table = QStringLiteral("scheduled_bill_rules");

// Keeps the query's row order.
QList<ScheduledBillRule> toRules(const SqlRows &rows)
{
    QList<ScheduledBillRule> rules;
    rules.reserve(rows.size());
    for (const SqlRow &row : rows)
        rules.append(ScheduledBillRule::fromMap(row));
    return rules;
}

SqlRow columnsWithoutId(const ScheduledBillRule &rule)
{
    SqlRow values = rule.toMap();
    values.remove(QStringLiteral("id"));
    return values;
}

} // namespace

QList<ScheduledBillRule> ScheduledBillRuleDao::getAll()
{
    return daoGuard("ScheduledBillRuleDao.getAll", [&] {
        auto &db = DatabaseHelper::database();
        // id DESC breaks ties between equal updated_at values, so repeated reads give the same
        // order.
        return toRules(db.query(table, {.orderBy = QStringLiteral("enabled DESC, updated_at DESC, id DESC")}));
    });
}

QList<ScheduledBillRule> ScheduledBillRuleDao::getEnabled()
{
    return daoGuard("ScheduledBillRuleDao.getEnabled", [&] {
        auto &db = DatabaseHelper::database();
        // enabled is compared with the integer 1; ascending next_due_at puts NULLs first, as
        // SQLite orders them.
        return toRules(db.query(
            table,
            {.where = QStringLiteral("enabled = ?"), .whereArgs = {1}, .orderBy = QStringLiteral("next_due_at ASC")}));
    });
}

std::optional<ScheduledBillRule> ScheduledBillRuleDao::getById(qint64 id)
{
    return daoGuard("ScheduledBillRuleDao.getById", [&]() -> std::optional<ScheduledBillRule> {
        auto &db = DatabaseHelper::database();
        const SqlRows rows = db.query(table, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
        if (rows.isEmpty())
            return std::nullopt;
        return ScheduledBillRule::fromMap(rows.first());
    });
}

ScheduledBillRule ScheduledBillRuleDao::insert(const ScheduledBillRule &rule)
{
    return daoGuard("ScheduledBillRuleDao.insert", [&] {
        auto &db = DatabaseHelper::database();
        ScheduledBillRule stored = rule;
        stored.id = db.insert(table, columnsWithoutId(rule));
        return stored;
    });
}

void ScheduledBillRuleDao::update(const ScheduledBillRule &rule)
{
    // A rule without id has no row to match, so nothing is written and daoGuard is not entered.
    if (!rule.id)
        return;
    daoGuard("ScheduledBillRuleDao.update", [&] {
        auto &db = DatabaseHelper::database();
        db.update(table, columnsWithoutId(rule), QStringLiteral("id = ?"), {*rule.id});
    });
}

void ScheduledBillRuleDao::deleteById(qint64 id)
{
    // Logged under the tag ScheduledBillRuleDao.delete.
    daoGuard("ScheduledBillRuleDao.delete", [&] {
        auto &db = DatabaseHelper::database();
        db.deleteRows(table, QStringLiteral("id = ?"), {id});
    });
}

int ScheduledBillRuleDao::deleteByBookId(qint64 accountBookId)
{
    return daoGuard("ScheduledBillRuleDao.deleteByBookId", [&] {
        auto &db = DatabaseHelper::database();
        // Returns the count deleteRows reports; 0 when the book has no rules.
        return db.deleteRows(table, QStringLiteral("account_book_id = ?"), {accountBookId});
    });
}

} // namespace tarnu
