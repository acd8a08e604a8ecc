#include "infrastructure/migration/snapshot_merge.h"

#include "database/sqlite_connection.h"
#include "infrastructure/migration/snapshot_references.h"
#include "infrastructure/migration/snapshot_row_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarnu::snapshot {

namespace {

const QString idColumn = QStringLiteral("id");

using IdMap = QHash<qint64, qint64>;

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// `next`, and `next` moves on; none left once it would reach `last`. Like a row the
// app adds, a merged row takes an id a JSON number holds exactly, so it can travel on.
qint64 nextId(qint64 &next, const QString &table, qint64 last = largestExactInteger + 1)
{
    if (next >= last)
        throw SnapshotFormatError(QStringLiteral("No free ids left in table ") + table);
    return next++;
}

bool rewriteRequired(SqlRow &row, const QString &column, const IdMap &ids)
{
    const auto value = DataSnapshotService::readInteger(row.value(column));
    if (!value)
        return false;
    const auto it = ids.constFind(*value);
    if (it == ids.cend())
        return false;
    row.insert(column, *it);
    return true;
}

void rewriteOptional(SqlRow &row, const QString &column, const IdMap &ids)
{
    const auto value = DataSnapshotService::readInteger(row.value(column));
    const auto it = value ? ids.constFind(*value) : ids.cend();
    row.insert(column, it == ids.cend() ? QVariant() : QVariant(*it));
}

// Negative category ids are the built-in categories, which live in code.
bool rewriteCategory(SqlRow &row, const IdMap &categories)
{
    const QString column = QStringLiteral("category_id");
    const auto value = DataSnapshotService::readInteger(row.value(column));
    if (!value)
        return false;
    if (*value < 0) {
        row.insert(column, *value);
        return true;
    }
    return rewriteRequired(row, column, categories);
}

QString categoryKey(const SqlRow &row)
{
    const QChar separator(0x0001);
    const auto isExpense = DataSnapshotService::readInteger(row.value(QStringLiteral("is_expense")));
    return textOf(row.value(QStringLiteral("name"))) + separator + textOf(row.value(QStringLiteral("icon"))) +
           separator + QString::number(isExpense.value_or(1));
}

// A merge of a checked text, written as it is read again, table by table in the order
// of run(), with the existing rows asked of the database only for what the rules
// compare (largest ids, preference keys, history timestamps, categories, runs) and
// references rewritten through maps of integer ids. No table's rows are held.
class StreamedMerge
{
public:
    StreamedMerge(AppDatabase &tx, const QHash<QString, CheckedTable> &checked, ColumnRulesCache &rules,
                  WriteProgress &written, qint64 nowMs)
        : m_tx(tx)
        , m_checked(checked)
        , m_rules(rules)
        , m_written(written)
        , m_nowMs(nowMs)
    {}

    void run()
    {
        mergePreferences();
        mergeHistory();
        const IdMap compoundPlans = appendWithNewIds(QStringLiteral("plan_records"));
        const IdMap savingsPlans = appendWithNewIds(QStringLiteral("savings_plan_records"));
        appendWithNewIds(QStringLiteral("savings_plan_entries"), [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("plan_id"), savingsPlans);
        });
        appendWithNewIds(QStringLiteral("plan_reminder_rules"), [&](SqlRow &row, const IdMap &) {
            // Training plans are not in a snapshot, so their rules have nothing to remind of.
            if (isTrainingReminder(row))
                return false;
            const QString planType = textOf(row.value(QStringLiteral("plan_type")));
            return rewriteRequired(row, QStringLiteral("plan_id"),
                                   planType == QLatin1String("savings") ? savingsPlans : compoundPlans);
        });
        appendWithNewIds(QStringLiteral("reminders"));
        const IdMap noteGroups = appendWithNewIds(QStringLiteral("note_groups"), [](SqlRow &row, const IdMap &own) {
            rewriteOptional(row, QStringLiteral("parent_group_id"), own);
            return true;
        });
        appendWithNewIds(QStringLiteral("note_records"), [&](SqlRow &row, const IdMap &) {
            rewriteOptional(row, QStringLiteral("group_id"), noteGroups);
            return true;
        });
        const IdMap books = appendWithNewIds(QStringLiteral("account_books"));
        const IdMap categories = mergeCategories();
        const auto bookAndCategory = [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("account_book_id"), books) && rewriteCategory(row, categories);
        };
        IdMap bills = appendWithNewIds(QStringLiteral("bill_records"), bookAndCategory);
        // A run follows only a rule that was added: the id of a dropped one names no row.
        QSet<qint64> addedRules;
        IdMap rules = appendWithNewIds(QStringLiteral("scheduled_bill_rules"), bookAndCategory, &addedRules);
        rules.removeIf([&](const IdMap::iterator it) { return !addedRules.contains(it.value()); });
        mergeRuns(rules, bills);
        bills.clear();
        const IdMap conversations = appendWithNewIds(QStringLiteral("ai_conversations"));
        appendWithNewIds(QStringLiteral("ai_messages"), [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("conversation_id"), conversations);
        });
    }

private:
    // Runs a table's rows through a rule made by makeRule() (false: the row is not added)
    // and writes the rows it adds. Of added rows that share an integer id only the last
    // is written, as a replacing insert would keep it: when the text repeats ids, a first
    // run of a fresh rule finds which.
    template<typename MakeRule> void mergeTable(const QString &table, MakeRule &&makeRule)
    {
        const auto entry = m_checked.constFind(table);
        if (entry == m_checked.cend() || entry->count == 0) {
            // What the rule reads first may refuse the merge (no ids left) even so.
            makeRule();
            return;
        }
        const TableColumnRules &rules = m_rules.of(table);
        QList<qsizetype> replaced;
        if (!entry->replaced.isEmpty()) {
            auto trial = makeRule();
            QList<std::pair<qint64, qsizetype>> ids;
            qsizetype added = 0;
            readCheckedRows(*entry, table, rules, [&](SqlRow &row) {
                if (!trial(row))
                    return;
                const QVariant id = row.value(idColumn);
                if (id.typeId() == QMetaType::LongLong)
                    ids.append({id.toLongLong(), added});
                ++added;
            });
            replaced = replacedRows(std::move(ids));
        }
        auto rule = makeRule();
        RowWriter writer(m_tx, table, &m_written);
        // Checked only for rows the merge writes: it drops some (no id, say) on purpose.
        RowCheck required(table, rules, false);
        qsizetype added = 0;
        qint64 passed = 0;
        auto nextReplaced = replaced.cbegin();
        readCheckedRows(*entry, table, rules, [&](SqlRow &row) {
            if (!rule(row)) {
                ++passed;
                return;
            }
            if (nextReplaced != replaced.cend() && *nextReplaced == added++) {
                ++nextReplaced;
                ++passed;
                return;
            }
            if (const auto missing = required.missingColumn(row.columns()))
                throw SnapshotFormatError(*missing);
            writer.add(row.columns(), row.takeValues());
        });
        writer.flush();
        if (passed > 0)
            m_written.add(passed);
    }

    // 1 above the largest id the table has handed out; 1 when none is above 0.
    qint64 baseId(const QString &table)
    {
        // Ids the table handed out before, to rows since deleted, may still be named by
        // rows left behind: the counter remembers them.
        qint64 next = std::max(largestIdTaken(m_tx, table), qint64(0));
        nextId(next, table);
        return next;
    }

    // Each distinct incoming id gets the next new id at its first appearance; a row
    // without an id is dropped. Returns the id map, which also holds the ids of rows
    // that the rewrite then refused.
    // `added`, if given, collects the new ids of the rows the rewrite let through.
    template<typename Rewrite>
    IdMap appendWithNewIds(const QString &table, Rewrite &&rewrite, QSet<qint64> *added = nullptr)
    {
        IdMap ids;
        qint64 next = baseId(table);
        if (const auto entry = m_checked.constFind(table); entry != m_checked.cend()) {
            ids.reserve(entry->distinctIds.size());
            for (const qint64 id : entry->distinctIds)
                ids.insert(id, nextId(next, table));
        }
        mergeTable(table, [&] {
            return [&](SqlRow &row) {
                const auto id = DataSnapshotService::readInteger(row.value(idColumn));
                if (!id)
                    return false;
                const qint64 newId = ids.value(*id);
                row.insert(idColumn, newId);
                if (!rewrite(row, ids))
                    return false;
                if (added)
                    added->insert(newId);
                return true;
            };
        });
        return ids;
    }

    IdMap appendWithNewIds(const QString &table)
    {
        return appendWithNewIds(table, [](SqlRow &, const IdMap &) { return true; });
    }

    void mergePreferences()
    {
        const QString keyColumn = QStringLiteral("key");
        mergeTable(QStringLiteral("preferences"), [&] {
            QSet<QString> keys;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT key FROM preferences"))) {
                if (!row.value(keyColumn).isNull())
                    keys.insert(textOf(row.value(keyColumn)));
            }
            return [&keyColumn, keys = std::move(keys)](SqlRow &row) mutable {
                const QVariant key = row.value(keyColumn);
                if (key.isNull() || keys.contains(textOf(key)))
                    return false;
                keys.insert(textOf(key));
                return true;
            };
        });
    }

    void mergeHistory()
    {
        const QString column = QStringLiteral("timestamp");
        mergeTable(QStringLiteral("history_records"), [&] {
            QSet<qint64> used;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT timestamp FROM history_records"))) {
                if (const auto timestamp = DataSnapshotService::readInteger(row.value(column)))
                    used.insert(*timestamp);
            }
            return [&column, nowMs = m_nowMs, used = std::move(used)](SqlRow &row) mutable {
                qint64 timestamp = DataSnapshotService::readInteger(row.value(column)).value_or(nowMs);
                // A time moved on stays one an import takes, so the merged rows can
                // travel again.
                while (used.contains(timestamp))
                    nextId(timestamp, QStringLiteral("history_records"), latestKeyTimeMs);
                used.insert(timestamp);
                row.insert(column, timestamp);
                return true;
            };
        });
    }

    IdMap mergeCategories()
    {
        const QString table = QStringLiteral("bill_categories");
        IdMap categories;
        mergeTable(table, [&] {
            QHash<QString, qint64> idsByKey;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT * FROM bill_categories"))) {
                if (const auto id = DataSnapshotService::readInteger(row.value(idColumn)))
                    idsByKey.insert(categoryKey(row), *id);
            }
            qint64 next = baseId(table);
            categories.clear();
            return [&, idsByKey = std::move(idsByKey), next](SqlRow &row) mutable {
                const auto id = DataSnapshotService::readInteger(row.value(idColumn));
                if (!id)
                    return false;
                const QString key = categoryKey(row);
                const auto existing = idsByKey.constFind(key);
                if (existing != idsByKey.cend()) {
                    categories.insert(*id, *existing);
                    return false;
                }
                const qint64 newId = nextId(next, table);
                row.insert(idColumn, newId);
                idsByKey.insert(key, newId);
                categories.insert(*id, newId);
                return true;
            };
        });
        return categories;
    }

    void mergeRuns(const IdMap &rules, const IdMap &bills)
    {
        const QString ruleColumn = QStringLiteral("rule_id");
        const QString dueColumn = QStringLiteral("due_at");
        const QString billColumn = QStringLiteral("bill_record_id");
        mergeTable(QStringLiteral("scheduled_bill_runs"), [&] {
            QSet<std::pair<qint64, qint64>> used;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT rule_id, due_at FROM scheduled_bill_runs"))) {
                used.insert({DataSnapshotService::readInteger(row.value(ruleColumn)).value_or(-1),
                             DataSnapshotService::readInteger(row.value(dueColumn)).value_or(-1)});
            }
            return [&, used = std::move(used)](SqlRow &row) mutable {
                const auto rule = DataSnapshotService::readInteger(row.value(ruleColumn));
                const auto due = DataSnapshotService::readInteger(row.value(dueColumn));
                if (!rule || !due || !rules.contains(*rule))
                    return false;
                const qint64 newRule = rules.value(*rule);
                if (used.contains({newRule, *due}))
                    return false;
                row.insert(ruleColumn, newRule);
                rewriteOptional(row, billColumn, bills);
                used.insert({newRule, *due});
                return true;
            };
        });
    }

    AppDatabase &m_tx;
    const QHash<QString, CheckedTable> &m_checked;
    ColumnRulesCache &m_rules;
    WriteProgress &m_written;
    qint64 m_nowMs;
};

} // namespace

void mergeCheckedSnapshot(AppDatabase &tx, const QHash<QString, CheckedTable> &checked, ColumnRulesCache &rules,
                          WriteProgress &written, qint64 nowMs)
{
    StreamedMerge(tx, checked, rules, written, nowMs).run();
}

} // namespace tarnu::snapshot
