/*
 * Builds database rows for tests as SqlRow column maps and turns them into snapshot JSON. Small
 * builders, one per table, fill fixed values, withCalculation supplies the calculation columns
 * shared by history and plan rows, and setIfGiven lets a few builders drop a column when given an
 * invalid QVariant. seedDatabase inserts one set of rows across the tables in a single
 * transaction, with ids chosen so that rows point at each other. jsonRow converts a row column by
 * column according to each value's type, and snapshotDocument wraps arrays of such rows under a
 * fixed header.
 */
#pragma once

// Row builders for the snapshot and migration tests: every NOT NULL column filled, so
// that the rows can be inserted as they are or sent inside a snapshot.

#include "core/utils/ordered_json.h"
#include "database/app_database.h"

#include <QString>
#include <QVariant>

#include <utility>

namespace tarnu::test {

// The difference from a plain insert is that the column is missing from the row altogether, not
// present with an empty value. The builders below use this to produce rows that lack a column.
inline void setIfGiven(SqlRow &row, const QString &column, const QVariant &value)
{
    // Only an invalid QVariant is skipped. A valid value of any type, including an empty string or
    // zero, is inserted.
    if (value.isValid())
        row.insert(column, value);
}

// Takes the row by value and returns the extended copy, so a caller can pass a temporary or an
// already started row.
inline SqlRow withCalculation(SqlRow row)
{
    // The totals below are consistent with one another: 12 periods of 100 plus 1000.5 gives a
    // total_principal of 2200.5, and adding 30.25 interest gives a final_amount of 2230.75.
    row.insert(QStringLiteral("initial_amount"), 1000.5);
    row.insert(QStringLiteral("contribution"), 100.0);
    row.insert(QStringLiteral("rate"), 5.25);
    row.insert(QStringLiteral("target_amount"), 0.0);
    row.insert(QStringLiteral("contribution_is_monthly"), qint64(1));
    row.insert(QStringLiteral("rate_is_monthly"), qint64(0));
    row.insert(QStringLiteral("target_is_wan"), qint64(0));
    row.insert(QStringLiteral("periods_needed"), qint64(12));
    row.insert(QStringLiteral("total_principal"), 2200.5);
    row.insert(QStringLiteral("total_interest"), 30.25);
    row.insert(QStringLiteral("final_amount"), 2230.75);
    // Stored as JSON text: an empty array, so there are no period records.
    row.insert(QStringLiteral("period_records"), QStringLiteral("[]"));
    return row;
}

// An invalid timestamp leaves the column out.
inline SqlRow historyRow(const QVariant &timestamp, double initial = 1000.5)
{
    SqlRow row;
    setIfGiven(row, QStringLiteral("timestamp"), timestamp);
    // The timestamp is set before the calculation columns, so when given it comes first in the
    // column order.
    row = withCalculation(row);
    // Inserted after withCalculation's own 1000.5, so the caller's amount is the later value. The
    // totals are not recomputed, so a different initial amount leaves total_principal at 2200.5.
    row.insert(QStringLiteral("initial_amount"), initial);
    return row;
}

inline SqlRow planRow(qint64 id, const QString &name, qint64 isDeleted = 0)
{
    // Starts from id and name, so these two lead the column order, and then adds the shared
    // calculation columns.
    SqlRow row = withCalculation({{QStringLiteral("id"), id}, {QStringLiteral("name"), name}});
    // Completed periods are stored as JSON text listing periods 1 and 2.
    row.insert(QStringLiteral("completed_periods"), QStringLiteral("[1,2]"));
    row.insert(QStringLiteral("created_at"), qint64(1700000000000));
    row.insert(QStringLiteral("is_pinned"), qint64(0));
    row.insert(QStringLiteral("is_deleted"), isDeleted);
    // Any nonzero isDeleted gets a deleted_at 500 later than created_at. For a live plan the
    // column is still present, with an empty QVariant.
    row.insert(QStringLiteral("deleted_at"), isDeleted ? QVariant(qint64(1700000000500)) : QVariant());
    return row;
}

// Only the columns listed here are set. Each one is a fixed value apart from id and name.
inline SqlRow savingsPlanRow(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("target_amount"), 5000.0},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow savingsEntryRow(qint64 id, qint64 planId, double amount = 200.0)
{
    // The note column is present but empty. entry_type is always a deposit.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("plan_id"), planId},
            {QStringLiteral("entry_type"), QStringLiteral("deposit")},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("note"), QVariant()},
            {QStringLiteral("happened_at"), qint64(1700000000000)},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow reminderRuleRow(qint64 id, const QString &planType, qint64 planId)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("plan_type"), planType},
            {QStringLiteral("plan_id"), planId},
            {QStringLiteral("plan_name"), QStringLiteral("plan %1").arg(planId)},
            {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
            {QStringLiteral("hour"), qint64(9)},
            {QStringLiteral("minute"), qint64(30)},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

// An invalid key leaves the column out.
inline SqlRow preferenceRow(const QVariant &key, const QString &value)
{
    // With an invalid key the row holds only value and updated_at.
    SqlRow row;
    setIfGiven(row, QStringLiteral("key"), key);
    row.insert(QStringLiteral("value"), value);
    row.insert(QStringLiteral("updated_at"), qint64(1700000000000));
    return row;
}

inline SqlRow reminderRow(qint64 id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("repeat_mode"), QStringLiteral("monthly")},
            {QStringLiteral("hour"), qint64(20)},
            {QStringLiteral("minute"), qint64(0)},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

// A null QVariant for parent gives a top-level group. A group id gives a nested group.
inline SqlRow noteGroupRow(qint64 id, const QString &name, const QVariant &parent)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("parent_group_id"), parent},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow noteRow(qint64 id, const QString &title, const QVariant &group)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("group_id"), group},
            {QStringLiteral("title"), title},
            {QStringLiteral("content"), QStringLiteral("# %1\n\n正文").arg(title)},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow bookRow(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("description"), QVariant()},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow categoryRow(qint64 id, const QString &name, const QString &icon, qint64 isExpense)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("is_expense"), isExpense},
            {QStringLiteral("sort_order"), qint64(0)},
            {QStringLiteral("created_at"), qint64(1700000000000)}};
}

// The category name, icon, note and expense flag are fixed, whatever categoryId is passed.
inline SqlRow billRow(qint64 id, qint64 bookId, qint64 categoryId, double amount)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("account_book_id"), bookId},
            {QStringLiteral("category_id"), categoryId},
            {QStringLiteral("category_name"), QStringLiteral("餐饮")},
            {QStringLiteral("category_icon"), QStringLiteral("restaurant")},
            {QStringLiteral("amount"), amount},
            {QStringLiteral("is_expense"), qint64(1)},
            {QStringLiteral("note"), QStringLiteral("午饭")},
            {QStringLiteral("created_at"), qint64(1700000000000)}};
}

inline SqlRow ruleRow(qint64 id, qint64 bookId, qint64 categoryId)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("account_book_id"), bookId},
            {QStringLiteral("category_id"), categoryId},
            {QStringLiteral("amount"), 30.0},
            {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
            {QStringLiteral("hour"), qint64(8)},
            {QStringLiteral("minute"), qint64(0)},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

// Invalid values leave their column out.
inline SqlRow runRow(const QVariant &ruleId, const QVariant &dueAt, const QVariant &billId)
{
    // rule_id and due_at are omitted when invalid. bill_record_id is always a column of the row.
    SqlRow row;
    setIfGiven(row, QStringLiteral("rule_id"), ruleId);
    setIfGiven(row, QStringLiteral("due_at"), dueAt);
    row.insert(QStringLiteral("bill_record_id"), billId.isValid() ? billId : QVariant());
    row.insert(QStringLiteral("created_at"), qint64(1700000000000));
    return row;
}

inline SqlRow conversationRow(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow messageRow(qint64 id, qint64 conversationId, const QString &content)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("conversation_id"), conversationId},
            {QStringLiteral("turn_id"), qint64(1)},
            {QStringLiteral("role"), QStringLiteral("user")},
            {QStringLiteral("content"), content},
            {QStringLiteral("created_at"), qint64(1700000000000)}};
}

inline SqlRow trainingPlanRow(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

inline SqlRow modelConfigRow(const QString &id)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("display_name"), id},
            {QStringLiteral("provider"), QStringLiteral("deepseek")},
            {QStringLiteral("base_url"), QStringLiteral("https://example.invalid")},
            {QStringLiteral("model_id"), id},
            {QStringLiteral("created_at"), qint64(1700000000000)},
            {QStringLiteral("updated_at"), qint64(1700000000000)}};
}

// A bit of everything, with references between the tables.
inline void seedDatabase(AppDatabase &db)
{
    // All inserts run inside one transaction. Parents are inserted before the rows that refer to
    // them.
    db.transaction([](AppDatabase &tx) {
        tx.insert(QStringLiteral("history_records"), historyRow(qint64(1700000000000)));
        tx.insert(QStringLiteral("plan_records"), planRow(1, QStringLiteral("养老计划")));
        // A soft-deleted plan, so that deleted rows are part of the data.
        tx.insert(QStringLiteral("plan_records"), planRow(2, QStringLiteral("deleted plan"), 1));
        tx.insert(QStringLiteral("savings_plan_records"), savingsPlanRow(1, QStringLiteral("旅行基金")));
        tx.insert(QStringLiteral("savings_plan_entries"), savingsEntryRow(1, 1));
        // The two rules share plan_id 1 but point at different tables: the savings plan and the
        // compound plan.
        tx.insert(QStringLiteral("plan_reminder_rules"), reminderRuleRow(1, QStringLiteral("savings"), 1));
        tx.insert(QStringLiteral("plan_reminder_rules"), reminderRuleRow(2, QStringLiteral("compound"), 1));
        tx.insert(QStringLiteral("preferences"), preferenceRow(QStringLiteral("theme"), QStringLiteral("dark")));
        tx.insert(QStringLiteral("reminders"), reminderRow(1));
        tx.insert(QStringLiteral("note_groups"), noteGroupRow(1, QStringLiteral("工作"), QVariant()));
        // Group 2 is nested under group 1. Note 1 below sits in group 2, and note 2 has no group.
        tx.insert(QStringLiteral("note_groups"), noteGroupRow(2, QStringLiteral("会议"), qint64(1)));
        tx.insert(QStringLiteral("note_records"), noteRow(1, QStringLiteral("周会"), qint64(2)));
        tx.insert(QStringLiteral("note_records"), noteRow(2, QStringLiteral("loose"), QVariant()));
        tx.insert(QStringLiteral("account_books"), bookRow(1, QStringLiteral("日常")));
        tx.insert(QStringLiteral("bill_categories"),
                  categoryRow(1, QStringLiteral("Food"), QStringLiteral("restaurant"), 1));
        tx.insert(QStringLiteral("bill_records"), billRow(1, 1, 1, 25.5));
        // Points at category -3, which no inserted row has.
        tx.insert(QStringLiteral("bill_records"), billRow(2, 1, -3, 0.1));
        tx.insert(QStringLiteral("scheduled_bill_rules"), ruleRow(1, 1, 1));
        // Runs rule 1 and refers to bill 1.
        tx.insert(QStringLiteral("scheduled_bill_runs"), runRow(qint64(1), qint64(1000), qint64(1)));
        tx.insert(QStringLiteral("ai_conversations"), conversationRow(1, QStringLiteral("chat")));
        tx.insert(QStringLiteral("ai_messages"), messageRow(1, 1, QStringLiteral("你好")));
        tx.insert(QStringLiteral("training_plans"), trainingPlanRow(1, QStringLiteral("跑步")));
        tx.insert(QStringLiteral("ai_model_configs"), modelConfigRow(QStringLiteral("local-model")));
    });
}

inline OrderedJsonObject jsonRow(const SqlRow &row)
{
    OrderedJsonObject object;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // values() and columns() are read by the same index, so column i is paired with value i.
        const QVariant &value = row.values().at(i);
        OrderedJsonValue json;
        if (value.typeId() == QMetaType::Double)
            json = value.toDouble();
        else if (value.typeId() == QMetaType::QString)
            json = value.toString();
        else if (!value.isNull())
            json = value.toLongLong();
        object.insert(row.columns().at(i), json);
    }
    return object;
}

// A snapshot document with the given tables (name and rows), in the given order.
inline OrderedJsonObject snapshotDocument(const QList<std::pair<QString, SqlRows>> &tables)
{
    OrderedJsonObject tableObject;
    // Each pair becomes one key of the tables object, holding that table's rows as an array. An
    // empty list gives an empty tables object.
    for (const auto &[name, rows] : tables) {
        OrderedJsonArray array;
        for (const auto &row : rows)
            array.append(jsonRow(row));
        tableObject.insert(name, array);
    }
    // The header fields are fixed. Only the tables part depends on the arguments.
    return {{QStringLiteral("type"), QStringLiteral("Tarnu_database_snapshot")},
            {QStringLiteral("version"), 1},
            {QStringLiteral("createdAt"), qint64(1700000000000)},
            {QStringLiteral("tables"), tableObject}};
}

} // namespace tarnu::test
