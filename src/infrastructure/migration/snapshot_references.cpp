#include "infrastructure/migration/snapshot_references.h"

#include "core/logging.h"
#include "database/sqlite_connection.h"
#include "infrastructure/migration/i_data_snapshot_service.h"
#include "infrastructure/migration/snapshot_messages.h"
#include "infrastructure/migration/snapshot_row_writer.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

namespace tarnu::snapshot {

namespace {

const QString reminderRules = QStringLiteral("plan_reminder_rules");
// How a reminder of a training plan stores its plan type.
const QString trainingPlanType = QStringLiteral("training");

qint64 integerOf(const SqlRows &rows)
{
    if (rows.isEmpty() || rows.first().values().isEmpty())
        return 0;
    const QVariant value = rows.first().values().first();
    return value.isNull() ? 0 : value.toLongLong();
}

// A reference the app keeps when its row is gone (a rule of a deleted book, a run of a
// deleted rule or bill, a bill of a purged category, a reminder of a purged plan): the
// screens and the engines pass over it.
struct KeptReference
{
    const char *table;
    const char *column;
    const char *parent;
    const char *condition;
};

constexpr KeptReference keptReferences[] = {
    {"bill_records", "category_id", "bill_categories", ""},
    {"scheduled_bill_rules", "category_id", "bill_categories", ""},
    {"scheduled_bill_rules", "account_book_id", "account_books", ""},
    {"scheduled_bill_runs", "rule_id", "scheduled_bill_rules", ""},
    {"scheduled_bill_runs", "bill_record_id", "bill_records", ""},
    {"plan_reminder_rules", "plan_id", "savings_plan_records", " AND plan_type = 'savings'"},
    {"plan_reminder_rules", "plan_id", "plan_records", " AND plan_type NOT IN ('savings', 'training')"},
};

// SQLite hands out the id after the larger of the table's largest id and its counter.
void passCounter(AppDatabase &tx, const QString &table, qint64 id)
{
    if (id <= largestIdTaken(tx, table))
        return;
    tx.prepare(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ?"))->run({id, table});
    tx.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?, ? WHERE NOT EXISTS "
                              "(SELECT 1 FROM sqlite_sequence WHERE name = ?)"))
        ->run({table, id, table});
}

[[noreturn]] void refuse(const QString &table, const QString &column, const char *why)
{
    qCWarning(lcMigration).noquote()
        << QStringLiteral("[DataSnapshotService.import] Refused: %1 (%2.%3)").arg(QLatin1String(why), table, column);
    throw SnapshotFormatError(SnapshotMessages::current().invalidColumnText(table, column));
}

} // namespace

qint64 largestIdTaken(AppDatabase &tx, const QString &table)
{
    const qint64 largest =
        integerOf(tx.rawQuery(QStringLiteral("SELECT MAX(id) FROM %1").arg(SqliteConnection::quoteIdentifier(table))));
    const qint64 counter =
        integerOf(tx.rawQuery(QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence WHERE name = ?"), {table}));
    return std::max(largest, counter);
}

bool isTrainingReminder(const SqlRow &row)
{
    const QVariant type = row.value(QStringLiteral("plan_type"));
    return type.typeId() == QMetaType::QString && type.toString() == trainingPlanType;
}

KeptTrainingReminders::KeptTrainingReminders(AppDatabase &tx)
    : m_rows(tx.rawQuery(QStringLiteral("SELECT * FROM %1 WHERE plan_type = ? ORDER BY id").arg(reminderRules),
                         {trainingPlanType}))
{}

void KeptTrainingReminders::restore(AppDatabase &tx)
{
    if (m_rows.isEmpty())
        return;
    QSet<qint64> taken;
    for (const auto &row : tx.rawQuery(QStringLiteral("SELECT id FROM %1").arg(reminderRules)))
        taken.insert(row.values().first().toLongLong());
    RowWriter writer(tx, reminderRules, nullptr);
    SqlRows moved;
    for (auto &row : m_rows) {
        if (taken.contains(row.value(QStringLiteral("id")).toLongLong()))
            moved.append(std::move(row));
        else
            writer.add(row.columns(), row.takeValues());
    }
    writer.flush();
    // Above every id the table has handed out, as the app's next rule would be.
    qint64 next = largestIdTaken(tx, reminderRules);
    for (auto &row : moved) {
        row.insert(QStringLiteral("id"), ++next);
        writer.add(row.columns(), row.takeValues());
    }
    writer.flush();
    m_rows.clear();
}

void settleReferences(AppDatabase &tx, qint64 firstImportedGroupId)
{
    const QString groups = QStringLiteral("note_groups");
    const QString parent = QStringLiteral("parent_group_id");
    // The note tree lists a group only under a stored parent; a restore moves a group
    // whose parent is gone to the top level, and so does this.
    tx.prepare(QStringLiteral("UPDATE note_groups SET parent_group_id = NULL WHERE id >= ? AND parent_group_id IS "
                              "NOT NULL AND parent_group_id NOT IN (SELECT id FROM note_groups)"))
        ->run({firstImportedGroupId});
    // Every group now either climbs to the top level or sits on a loop (or below one).
    const SqlRows looped = tx.rawQuery(
        QStringLiteral("WITH RECURSIVE placed(id) AS (SELECT id FROM note_groups WHERE parent_group_id IS NULL "
                       "UNION SELECT g.id FROM note_groups g JOIN placed p ON g.parent_group_id = p.id) "
                       "SELECT id FROM note_groups WHERE id >= ? AND id NOT IN (SELECT id FROM placed) LIMIT 1"),
        {firstImportedGroupId});
    if (!looped.isEmpty())
        refuse(groups, parent, "the groups' parents form a loop");

    for (const auto &reference : keptReferences) {
        const qint64 named =
            integerOf(tx.rawQuery(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %1 > 0%3")
                                      .arg(QLatin1String(reference.column), QLatin1String(reference.table),
                                           QLatin1String(reference.condition))));
        if (named > 0)
            passCounter(tx, QLatin1String(reference.parent), named);
    }
}

} // namespace tarnu::snapshot
