#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "domain/accounting/accounting_service.h"
#include "domain/accounting/built_in_categories.h"
#include "domain/training/training_plan_service.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "infrastructure/migration/snapshot_messages.h"
#include "infrastructure/migration/snapshot_row_checks.h"
#include "infrastructure/migration/snapshot_text_reader.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"
#include "tst_snapshot_rows.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>

#include <functional>
#include <variant>

#include <cmath>
#include <limits>
#include <memory>

using namespace tarnu;

// Lets QTest data columns and QFETCH carry an SqlRow, as wrongTypedValuesAreRefused and
// referencesTheAppCanHoldArrive do.
Q_DECLARE_METATYPE(tarnu::SqlRow)
using namespace tarnu::test;

// Lets the mode column of emptyTablesObject_data carry a DataImportMode, so every slot that
// borrows that data function runs once per mode.
Q_DECLARE_METATYPE(DataImportMode)

namespace {

// Tables of the app database that lie outside the snapshot. Tests add them to every fingerprint so
// they can check that an import leaves them untouched, and check that the export never names them.
const QStringList otherTables{QStringLiteral("training_plans"), QStringLiteral("training_sessions"),
                              QStringLiteral("ai_model_configs")};

// A second database file beside the shared one.
class SecondDatabase
{
public:
    // Opens the connection first and then builds the database object on it. Destruction runs in
    // the reverse order, so m_db goes before the connection it was built on.
    explicit SecondDatabase(const QString &path)
        : m_connection(openAppDatabase(path))
        , m_db(*m_connection, true)
    {}
    AppDatabase &db() { return m_db; }

private:
    // Must stay declared before m_db: members are initialised in declaration order, so the
    // connection exists by the time m_db is built from *m_connection.
    std::unique_ptr<SqliteConnection> m_connection;
    SqliteAppDatabase m_db;
};

// Fingerprint used by the "nothing changed" checks. It covers every snapshot table plus
// otherTables, so a before/after comparison also catches writes outside the snapshot.
TableRows everything(AppDatabase &db)
{
    return db.exportTables(DataSnapshotService::tables() + otherTables);
}

// Rows in a fixed order, rowid by default, so that columns compare stably between runs. orderBy is
// passed to the query as it stands, so it may name several columns, as "rule_id, due_at" does.
SqlRows ordered(AppDatabase &db, const QString &table, const QString &orderBy = QStringLiteral("rowid"))
{
    return db.query(table, {.orderBy = orderBy});
}

// One value per row, in row order; tests compare the result with an expected QVariantList.
QVariantList column(const SqlRows &rows, const QString &name)
{
    QVariantList values;
    for (const auto &row : rows)
        values.append(row.value(name));
    return values;
}

bool foreignKeysOn(AppDatabase &db)
{
    return db.rawQuery(QStringLiteral("PRAGMA foreign_keys")).first().values().first().toLongLong() == 1;
}

// A snapshot of some thousands of rows, tables out of their usual order, in which what
// an overwrite must get right turns up well past the first statement's worth of rows:
// ids repeated later (the last row counts) or written as integral doubles, rows that
// leave out or add members, rows that collide on another key (history times,
// preference keys, recurring-bill runs) while sharing an id member with another row,
// and notes whose index must stay whole. `refused` leaves the amount out of one bill
// deep in its table, which SQLite refuses.
QByteArray largeSnapshot(bool refused = false)
{
    // Eleven of the snapshot tables are filled here. Plans, savings, reminders and training rows
    // are left out, so those tables arrive empty.
    SqlRows books, categories, bills, rules, runs, groups, notes, conversations, messages, history, preferences;
    // Four books, ids 1 to 4: the books every bill below names through 1 + i % 4.
    for (int i = 1; i <= 4; ++i)
        books.append(bookRow(i, QStringLiteral("账本 %1").arg(i)));
    // Categories 101 to 130. The last argument alternates with i % 2, so both of its values occur
    // in the table.
    for (int i = 1; i <= 30; ++i)
        categories.append(categoryRow(100 + i, QStringLiteral("类别 %1").arg(i), QStringLiteral("icon"), i % 2));
    // Bill i names book 1 + i % 4. Unless i is a multiple of 7, it names category 100 + i % 30,
    // which is 100, a category the snapshot lacks, whenever i is a multiple of 30. Multiples of 7
    // take -1 - i % 5, one of -1 to -5. The amount is i * 0.25, so bill 4000 carries 1000.0, the
    // amount that "type fault after thousands of rows" rewrites into a text.
    for (int i = 1; i <= 5000; ++i) {
        SqlRow bill = billRow(i, 1 + i % 4, i % 7 ? 100 + i % 30 : -1 - i % 5, i * 0.25);
        // Every ninth bill leaves out note and every thirteenth adds a member that names no
        // column. The column set therefore changes from row to row all through the table, not only
        // in its first batch.
        if (i % 9 == 0)
            bill.remove(QStringLiteral("note"));
        if (i % 13 == 0)
            bill.insert(QStringLiteral("legacy_column"), i);
        // Every 250th bill carries its id as a double and every 400th its created_at as a double;
        // the import must read both as the integers they are.
        if (i % 250 == 0)
            bill.insert(QStringLiteral("id"), double(i));
        if (i % 400 == 0)
            bill.insert(QStringLiteral("created_at"), 1700000000000.0 + i);
        // With refused set, bill 4321 lacks amount, a required column. The refusal can then come
        // only after more than four thousand rows of the table have been read.
        if (refused && i == 4321)
            bill.remove(QStringLiteral("amount"));
        bills.append(bill);
        // After bills 1000, 2000 and so on up to 5000, two rows repeat earlier ids: i - 500 as an
        // integer and i - 10 as a double. For i = 1000, bill 500 is written again with book 2 and
        // category 101, and bill 990 again with book 3 and category 102. In both cases the later
        // row is the one that must count.
        if (i % 1000 == 0) {
            bills.append(billRow(i - 500, 2, 101, -1.0));
            SqlRow again = billRow(i - 10, 3, 102, -2.0);
            again.insert(QStringLiteral("id"), double(i - 10));
            bills.append(again);
        }
    }
    // Ten recurring rules, all on book 1 and category 101, so every run below names a rule that
    // exists.
    for (int i = 1; i <= 10; ++i)
        rules.append(ruleRow(i, 1, 101));
    // 800 runs keyed by rule 1 + i % 10 and due time 1000 * (i % 700). For i from 0 to 99, the row
    // at i + 700 has the same rule and due time, so 700 distinct keys remain. With the two keys of
    // due time 5 added below, that gives the 702 runs the large merge expects.
    for (int i = 0; i < 800; ++i)
        runs.append(runRow(qint64(1 + i % 10), qint64(1000 * (i % 700)), qint64(1 + i)));
    // Groups 1 to 5 sit at the top, and groups 6 to 20 hang under 1 + i % 5. Every parent is
    // therefore a top group and no loop forms.
    for (int i = 1; i <= 20; ++i)
        groups.append(
            noteGroupRow(i, QStringLiteral("分组 %1").arg(i), i > 5 ? QVariant(qint64(1 + i % 5)) : QVariant()));
    // Two notes in three sit in group 1 + i % 20, the third in none. Every 150th note repeats note
    // i - 100 with a new title and no group: note 50 comes back as final50, so after an overwrite
    // a search for draft50 must find nothing while draft51 still finds its note.
    for (int i = 1; i <= 600; ++i) {
        notes.append(noteRow(i, QStringLiteral("draft%1").arg(i), i % 3 ? QVariant(qint64(1 + i % 20)) : QVariant()));
        if (i % 150 == 0)
            notes.append(noteRow(i - 100, QStringLiteral("final%1").arg(i - 100), QVariant()));
    }
    // Forty conversations, each the parent of the messages below.
    for (int i = 1; i <= 40; ++i)
        conversations.append(conversationRow(i, QStringLiteral("对话 %1").arg(i)));
    // 1500 messages, message i in conversation 1 + i % 40, so every conversation holds several.
    for (int i = 1; i <= 1500; ++i)
        messages.append(messageRow(i, 1 + i % 40, QStringLiteral("消息 %1").arg(i)));
    // 300 history rows over 250 distinct times: rows i and i + 250 share a timestamp for every i
    // below 50.
    for (int i = 0; i < 300; ++i)
        history.append(historyRow(qint64(1700000000000 + i % 250), i));
    // Two hundred preferences with distinct keys, pref.0 to pref.199.
    for (int i = 0; i < 200; ++i)
        preferences.append(preferenceRow(QStringLiteral("pref.%1").arg(i), QStringLiteral("value %1").arg(i)));
    // The second row shares its id member with the third and its key with the first:
    // only the third of those two counts, so the first keeps its key.
    const auto withId = [](SqlRow row, qint64 id) {
        row.insert(QStringLiteral("id"), id);
        return row;
    };
    // Inserted at positions 100 and 150 rather than appended, so the colliding preference rows sit
    // deep inside their table, behind many rows with ordinary keys.
    preferences.insert(100, withId(preferenceRow(QStringLiteral("shared"), QStringLiteral("earlier")), 5));
    preferences.insert(150, withId(preferenceRow(QStringLiteral("shared"), QStringLiteral("dropped")), 1));
    preferences.append(withId(preferenceRow(QStringLiteral("other"), QStringLiteral("last")), 1));
    // The same pattern for runs. The run with id 9 and the run with id 3 share the key of rule 1
    // and due time 5, and the appended run of rule 2 shares id 3. Only that later row of id 3
    // counts, so the run with id 9 keeps the key.
    runs.insert(300, withId(runRow(qint64(1), qint64(5), qint64(1)), 9));
    runs.insert(400, withId(runRow(qint64(1), qint64(5), qint64(2)), 3));
    runs.append(withId(runRow(qint64(2), qint64(5), qint64(3)), 3));
    // Tables are listed out of the snapshot's order, with children such as ai_messages and
    // bill_records ahead of their parents, so the import cannot rely on document order to meet
    // each parent before its children.
    return snapshotDocument({{QStringLiteral("ai_messages"), messages},
                             {QStringLiteral("bill_records"), bills},
                             {QStringLiteral("note_records"), notes},
                             {QStringLiteral("preferences"), preferences},
                             {QStringLiteral("history_records"), history},
                             {QStringLiteral("scheduled_bill_runs"), runs},
                             {QStringLiteral("scheduled_bill_rules"), rules},
                             {QStringLiteral("note_groups"), groups},
                             {QStringLiteral("bill_categories"), categories},
                             {QStringLiteral("account_books"), books},
                             {QStringLiteral("ai_conversations"), conversations}})
        .toJson();
}

// A snapshot exercising every rule of the merge against the seeded database.
OrderedJsonObject everyMergeRule()
{
    // A book with no id member at all. After the merge, only the seeded book and one Trip row are
    // in account_books, so this row does not arrive.
    SqlRow withoutId = bookRow(0, QStringLiteral("no id"));
    withoutId.remove(QStringLiteral("id"));
    // Integral doubles are ids like any other (a text id is refused before the merge).
    SqlRow doubleIds = savingsEntryRow(3, 5, 2.0);
    doubleIds.insert(QStringLiteral("id"), 3.0);
    doubleIds.insert(QStringLiteral("plan_id"), 5.0);
    // Traced in mergeAddsBesideTheExistingRows, with the seeded book 1, category 1 (Food), bills 1
    // and 2 and rules 1 and 2 in place. Bills 1 to 5 are allotted ids 3 to 7. Bill 3 (category 99)
    // and bill 4 (book 55) are dropped, but their ids stay used, so the bills that arrive are 3, 4
    // and 7. The two Trip rows share one new id and the edited name wins. Group 12's parent 77 is
    // missing, so it lands at the top, and note 2's group 500 is cleared.
    return snapshotDocument({
        {QStringLiteral("preferences"),
         {preferenceRow(QStringLiteral("theme"), QStringLiteral("light")),
          preferenceRow(QStringLiteral("language"), QStringLiteral("en")),
          preferenceRow(QStringLiteral("language"), QStringLiteral("zh"))}},
        {QStringLiteral("history_records"),
         {historyRow(qint64(1700000000000), 1.0), historyRow(qint64(1700000000000), 2.0), historyRow(QVariant(), 3.0)}},
        {QStringLiteral("plan_records"), {planRow(7, QStringLiteral("seven")), planRow(9, QStringLiteral("nine"))}},
        {QStringLiteral("savings_plan_records"), {savingsPlanRow(5, QStringLiteral("five"))}},
        {QStringLiteral("savings_plan_entries"), {savingsEntryRow(1, 5), savingsEntryRow(2, 99), doubleIds}},
        {QStringLiteral("plan_reminder_rules"),
         {reminderRuleRow(1, QStringLiteral("savings"), 5), reminderRuleRow(2, QStringLiteral("compound"), 9),
          reminderRuleRow(3, QStringLiteral("training"), 1), reminderRuleRow(4, QStringLiteral("compound"), 42)}},
        {QStringLiteral("reminders"), {reminderRow(1)}},
        {QStringLiteral("note_groups"),
         {noteGroupRow(10, QStringLiteral("root"), QVariant()), noteGroupRow(11, QStringLiteral("child"), qint64(10)),
          noteGroupRow(12, QStringLiteral("orphan"), qint64(77))}},
        {QStringLiteral("note_records"),
         {noteRow(1, QStringLiteral("in child"), qint64(11)), noteRow(2, QStringLiteral("lost group"), qint64(500))}},
        {QStringLiteral("account_books"),
         {bookRow(1, QStringLiteral("Trip")), bookRow(1, QStringLiteral("Trip (edited)")), withoutId}},
        {QStringLiteral("bill_categories"),
         {categoryRow(21, QStringLiteral("Food"), QStringLiteral("restaurant"), 1),
          categoryRow(22, QStringLiteral("Food"), QStringLiteral("restaurant"), 0),
          categoryRow(23, QStringLiteral("Books"), QStringLiteral("book"), 1)}},
        {QStringLiteral("bill_records"),
         {billRow(1, 1, 21, 1.0), billRow(2, 1, -3, 2.0), billRow(3, 1, 99, 3.0), billRow(4, 55, 21, 4.0),
          billRow(5, 1, 23, 5.0)}},
        {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, 22)}},
        {QStringLiteral("scheduled_bill_runs"),
         {runRow(qint64(1), qint64(1000), qint64(1)), runRow(qint64(1), qint64(2000), qint64(3)),
          runRow(qint64(1), qint64(1000), qint64(2)), runRow(qint64(8), qint64(1), QVariant()),
          runRow(qint64(1), QVariant(), QVariant())}},
        {QStringLiteral("ai_conversations"), {conversationRow(3, QStringLiteral("imported"))}},
        {QStringLiteral("ai_messages"),
         {messageRow(1, 3, QStringLiteral("hi")), messageRow(2, 4, QStringLiteral("lost"))}},
    });
}

// Imports a document through its text, as the app receives it.
void importDocument(const OrderedJsonObject &document, DataImportMode mode)
{
    // Goes through toJson, so the import reads the same bytes the app would receive rather than
    // the in-memory document.
    DataSnapshotService().importSnapshotJson(document.toJson(), mode);
}

// The rows of each snapshot table a text names, read by the import's own reader (a
// refusal: its message).
std::variant<TableRows, QString> readSnapshotRows(const QByteArray &text)
{
    // Result for one table as the walk fills it: the rows readRows handed over and the optional
    // error that readRows returns.
    struct Entry
    {
        SqlRows rows;
        std::optional<QString> error;
    };
    try {
        // walkSnapshot calls the lambda once for each snapshot table the text names and returns
        // the entries keyed by table name. A fault of the document, a table or a row surfaces as
        // SnapshotFormatError, which the catch turns into its message.
        const auto scanned =
            snapshot::walkSnapshot<Entry>(text, [](OrderedJsonReader &reader, const QString &table, Entry &entry) {
                // readRows passes each row as its column names and a values list taken by
                // reference. The values are moved into the SqlRow, so each row keeps exactly the
                // columns it was written with.
                entry.error = snapshot::readRows(reader, table, [&](const QStringList &columns, QVariantList &values) {
                    entry.rows.append(SqlRow(columns, std::move(values)));
                });
            });
        TableRows rows;
        for (auto it = scanned.cbegin(); it != scanned.cend(); ++it)
            rows.insert(it.key(), it->rows);
        // The map holds only the tables the text named, so a caller's value() for any other table
        // gives an empty list.
        return rows;
    } catch (const SnapshotFormatError &error) {
        return error.message();
    }
}

// Tables as compact JSON, in the snapshot's order, only those given.
QByteArray tablesJson(const TableRows &rows)
{
    OrderedJsonObject object;
    // Walking tables() instead of the map fixes the output to the snapshot's order, so two reads
    // compare as text whatever order the input used. A table absent from the map is left out,
    // while one present with no rows is written as [], as "null rows" expects.
    for (const auto &table : DataSnapshotService::tables()) {
        if (!rows.contains(table))
            continue;
        OrderedJsonArray array;
        for (const auto &row : rows.value(table))
            array.append(jsonRow(row));
        object.insert(table, array);
    }
    // The compact form, with no spaces or line breaks, which the expected strings of
    // textReadsAsTheDocument are written in.
    return OrderedJsonValue(object).toJson();
}

// What an overwrite with `text` must leave, written by the database layer's own
// replace: the rows the reader gives, of rows sharing an integer id only the last.
void replaceWithRowsOf(AppDatabase &db, const QByteArray &text)
{
    // std::get throws std::bad_variant_access when the reader refuses the text, so only texts the
    // import accepts may be passed here.
    TableRows rows = std::get<TableRows>(readSnapshotRows(text));
    for (auto &tableRows : rows) {
        QHash<qint64, qsizetype> last;
        // A row has an id key only when the id is an integer or an integral double: 5 and 5.0 are
        // one key, while 5.5, a text or a missing id give no key, and all such rows are kept.
        const auto idOf = [](const SqlRow &row) -> std::optional<qint64> {
            const QVariant id = row.value(QStringLiteral("id"));
            if (id.typeId() == QMetaType::LongLong)
                return id.toLongLong();
            if (id.typeId() == QMetaType::Double && std::trunc(id.toDouble()) == id.toDouble())
                return qint64(id.toDouble());
            return std::nullopt;
        };
        // The first pass records, for each id, the index of its last row. The second pass keeps a
        // row only if it has no id or is that last row. For ids 7, 8 and 7 at indexes 0 to 2, last
        // holds {7: 2, 8: 1}, so the kept rows are 8 then 7, in their original order.
        for (qsizetype i = 0; i < tableRows.size(); ++i) {
            if (const auto id = idOf(tableRows.at(i)))
                last.insert(*id, i);
        }
        SqlRows kept;
        for (qsizetype i = 0; i < tableRows.size(); ++i) {
            const auto id = idOf(tableRows.at(i));
            if (!id || last.value(*id) == i)
                kept.append(tableRows.at(i));
        }
        tableRows = kept;
    }
    // The database layer's replace, limited to the snapshot tables, writes the reference state
    // that the import's text path must match table for table.
    db.replaceTables(rows, DataSnapshotService::tables());
}

// Runs an import and returns its refusal message, or an empty string when it succeeds. Only format
// and database errors are caught; any other exception, such as SnapshotImportCancelled, reaches
// the test itself.
QString outcomeOf(const std::function<void()> &import)
{
    try {
        import();
        return {};
    } catch (const SnapshotFormatError &error) {
        return error.message();
    } catch (const DatabaseError &error) {
        return error.message();
    }
}

// Counts the announcements of the six counters while it lives.
class CounterLog
{
public:
    // Registers one listener per counter. Each listener appends its counter's name, so calls
    // records both which counters fired and in what order.
    CounterLog()
    {
        watch(AccountingEvents::changes(), QStringLiteral("accounting"));
        watch(ScheduledAccountingEvents::ruleChanges(), QStringLiteral("scheduledRules"));
        watch(PlanReminderEvents::ruleChanges(), QStringLiteral("reminderRules"));
        watch(PlanEvents::changes(), QStringLiteral("plans"));
        watch(SavingsPlanEvents::changes(), QStringLiteral("savingsPlans"));
        watch(NoteEvents::changes(), QStringLiteral("notes"));
    }
    // The listeners capture this, so they are removed here. Without that, a later announcement
    // would append to the list of a destroyed log.
    ~CounterLog()
    {
        for (const auto &connection : m_connections)
            ChangeCounter::removeListener(connection);
    }
    // Names in announcement order; an empty list means nothing was announced while the log lived.
    QStringList calls;

private:
    void watch(ChangeCounter &counter, const QString &name)
    {
        // addListener returns the connection that removeListener needs, and it is kept for the
        // destructor.
        m_connections.append(counter.addListener([this, name] { calls.append(name); }));
    }
    QList<QMetaObject::Connection> m_connections;
};

} // namespace

namespace {

// The tables part of a snapshot text: everything after its time of export.
QByteArray tablesPart(const QByteArray &text)
{
    // Two exports of the same rows made at different moments compare equal on what this returns,
    // since type, version and createdAt precede "tables".
    return text.mid(text.indexOf("\"tables\""));
}

// Empties the snapshot tables and the id counters, as a new profile has them.
void emptyProfile(AppDatabase &target)
{
    // An overwrite with an empty tables object empties every snapshot table (emptyTablesObject
    // checks this) but leaves SQLite's AUTOINCREMENT counters in sqlite_sequence. Deleting those
    // counters makes each table's next row take id 1 again, which
    // aNewTrainingPlanTakesOverNoReminder counts on for training plan 1.
    DataSnapshotService(target).importSnapshotJson(snapshotDocument({}).toJson(), DataImportMode::overwrite);
    target.execute(QStringLiteral("DELETE FROM sqlite_sequence"));
}

qint64 countOf(AppDatabase &target, const QString &sql, const QVariantList &args = {})
{
    // The first column of the first row, as an integer. Every query passed here is a single
    // aggregate (COUNT, MAX, MIN or a sum of counts), which yields one row even when no row
    // matches.
    return target.rawQuery(sql, args).first().values().first().toLongLong();
}

// The training reminders, in id order, each as "id:the plan it names→the stored plan of
// its id": a reminder that points at another plan than its own shows two names.
QString trainingReminders(AppDatabase &target)
{
    QStringList reminders;
    // The LEFT JOIN keeps reminders whose plan is missing; their stored plan name then appears
    // empty after the arrow. For example, "9:瑜伽→瑜伽" is reminder 9, which names 瑜伽 and points at a
    // plan stored as 瑜伽.
    for (const auto &row : target.rawQuery(
             QStringLiteral("SELECT r.id, r.plan_name, p.name FROM plan_reminder_rules r LEFT JOIN training_plans p "
                            "ON p.id = r.plan_id WHERE r.plan_type = 'training' ORDER BY r.id"))) {
        reminders.append(QStringLiteral("%1:%2→%3")
                             .arg(row.values().at(0).toLongLong())
                             .arg(row.values().at(1).toString(), row.values().at(2).toString()));
    }
    return reminders.join(QStringLiteral(", "));
}

// The rows of `table` whose plan_type is not a training plan's, in id order.
SqlRows reminderRulesBesideTraining(AppDatabase &target)
{
    // The compound and savings reminder rules, in id order, so two databases' rules compare row
    // for row regardless of their training rules.
    return target.query(QStringLiteral("plan_reminder_rules"),
                        {.where = QStringLiteral("plan_type <> 'training'"), .orderBy = QStringLiteral("id")});
}

// A sender whose training plan 1 is 游泳, with a reminder of it beside the seeded rules
// of its compound and savings plans.
void seedSwimmingSender(AppDatabase &sender)
{
    // seedDatabase already gives the sender its compound and savings reminder rules. Renaming
    // training plan 1 and adding rule 3 with plan_name 游泳 makes any arrival of the sender's
    // training reminder visible by that name.
    seedDatabase(sender);
    sender.execute(QStringLiteral("UPDATE training_plans SET name = '游泳' WHERE id = 1"));
    SqlRow swim = reminderRuleRow(3, QStringLiteral("training"), 1);
    swim.insert(QStringLiteral("plan_name"), QStringLiteral("游泳"));
    sender.insert(QStringLiteral("plan_reminder_rules"), swim);
}

// A generated snapshot: a few rows per table whose ids and references are drawn from a
// few shared values, so that a reference sometimes leads to a row and sometimes to
// none, negative and large ids turn up, and note groups now and then form loops.
// Large ids stay a little below the bound: the check adds a row to every table.
QByteArray generatedSnapshot(QRandomGenerator &rng)
{
    // True with a chance of percent in a hundred; every random choice below goes through it or
    // through rng.bounded directly.
    const auto chance = [&](int percent) { return int(rng.bounded(100)) < percent; };
    // Seven times in ten an id from 1 to 6, so rows collide and references often meet a row. Twice
    // in ten, one of the three ids 64 to 62 below snapshot::largestId. Once in ten, an id from -1
    // to -3, which an overwrite refuses.
    const auto anyId = [&]() -> qint64 {
        const int kind = int(rng.bounded(10));
        if (kind < 7)
            return 1 + rng.bounded(6);
        if (kind < 9)
            return snapshot::largestId - 64 + rng.bounded(3);
        return -qint64(1 + rng.bounded(3));
    };
    // Ids of the rows generated so far in one table, so later references can be drawn from them.
    const auto idsOf = [](const SqlRows &rows) {
        QList<qint64> ids;
        for (const auto &row : rows)
            ids.append(row.value(QStringLiteral("id")).toLongLong());
        return ids;
    };
    // Three times in four the reference names a row that exists. Otherwise, or when the table has
    // no rows, it is any id and may lead nowhere.
    const auto refTo = [&](const QList<qint64> &ids) -> qint64 {
        if (!ids.isEmpty() && chance(75))
            return ids.at(rng.bounded(int(ids.size())));
        return anyId();
    };
    // A row count from 0 to most inclusive, so any table may be empty.
    const auto count = [&](int most) { return int(rng.bounded(most + 1)); };

    SqlRows books, categories, bills, rules, runs, groups, notes, plans, savings, reminders, conversations, messages;
    // Books are drawn first, so the bills and rules below can name them.
    for (int i = count(2); i > 0; --i)
        books.append(bookRow(anyId(), QStringLiteral("账本")));
    // Categories take small ids four times in five, so they often meet the ids bills name.
    for (int i = count(2); i > 0; --i)
        categories.append(categoryRow(chance(80) ? 1 + rng.bounded(6) : anyId(), QStringLiteral("类别 %1").arg(i),
                                      QStringLiteral("icon"), rng.bounded(2)));
    // Half the category references name generated categories. Three in ten take one of -1, -2 and
    // otherIncomeId, one in ten takes -999, which referencesLeadingNowhereAreRefused shows is
    // refused, and one in ten takes any id.
    const auto categoryRef = [&]() -> qint64 {
        const int kind = int(rng.bounded(10));
        if (kind < 5)
            return refTo(idsOf(categories));
        if (kind < 8)
            return QList<qint64>{-1, -2, BuiltInCategories::otherIncomeId}.at(rng.bounded(3));
        return kind == 8 ? -999 : anyId();
    };
    // Bills reference generated books and the category mix above; the amount is fixed because only
    // keys matter here.
    for (int i = count(3); i > 0; --i)
        bills.append(billRow(anyId(), refTo(idsOf(books)), categoryRef(), 1.5));
    for (int i = count(2); i > 0; --i)
        rules.append(ruleRow(anyId(), refTo(idsOf(books)), categoryRef()));
    // Run i gets due time 1000 * i, so runs of one rule never share a due time within a snapshot.
    // Half the runs name no bill.
    for (int i = count(3); i > 0; --i)
        runs.append(
            runRow(refTo(idsOf(rules)), qint64(1000 * i), chance(50) ? QVariant() : QVariant(refTo(idsOf(bills)))));
    // Parents drawn from all the groups, later ones included, so that loops can close.
    QList<qint64> groupIds;
    // Group ids are drawn first, then each parent is picked among all of them, the group itself
    // included. Self-parents, two-group loops and longer rings therefore all occur.
    for (int i = count(4); i > 0; --i)
        groupIds.append(chance(80) ? 1 + rng.bounded(6) : anyId());
    for (const qint64 id : std::as_const(groupIds))
        groups.append(
            noteGroupRow(id, QStringLiteral("分组 %1").arg(id), chance(35) ? QVariant() : QVariant(refTo(groupIds))));
    // Notes take a group from the same id list, so some notes sit inside loops.
    for (int i = count(2); i > 0; --i)
        notes.append(noteRow(anyId(), QStringLiteral("笔记"), chance(50) ? QVariant() : QVariant(refTo(groupIds))));
    for (int i = count(1); i > 0; --i)
        plans.append(planRow(anyId(), QStringLiteral("计划")));
    for (int i = count(1); i > 0; --i)
        savings.append(savingsPlanRow(anyId(), QStringLiteral("储蓄")));
    // Reminder rules point only at savings or compound plans, and their plan_type matches the
    // table the reference was drawn from.
    for (int i = count(2); i > 0; --i) {
        const bool toSavings = chance(50);
        reminders.append(reminderRuleRow(anyId(), toSavings ? QStringLiteral("savings") : QStringLiteral("compound"),
                                         refTo(idsOf(toSavings ? savings : plans))));
    }
    for (int i = count(1); i > 0; --i)
        conversations.append(conversationRow(anyId(), QStringLiteral("对话")));
    for (int i = count(2); i > 0; --i) {
        // turn_id is set explicitly. Three messages in ten take largestId - 64, so the next turn
        // the check adds, largestId - 63, stays within the bound; the rest take 1 to 3.
        SqlRow message = messageRow(anyId(), refTo(idsOf(conversations)), QStringLiteral("消息"));
        message.insert(QStringLiteral("turn_id"), chance(30) ? snapshot::largestId - 64 : 1 + rng.bounded(3));
        messages.append(message);
    }
    return snapshotDocument({{QStringLiteral("plan_records"), plans},
                             {QStringLiteral("savings_plan_records"), savings},
                             {QStringLiteral("plan_reminder_rules"), reminders},
                             {QStringLiteral("note_groups"), groups},
                             {QStringLiteral("note_records"), notes},
                             {QStringLiteral("account_books"), books},
                             {QStringLiteral("bill_categories"), categories},
                             {QStringLiteral("bill_records"), bills},
                             {QStringLiteral("scheduled_bill_rules"), rules},
                             {QStringLiteral("scheduled_bill_runs"), runs},
                             {QStringLiteral("ai_conversations"), conversations},
                             {QStringLiteral("ai_messages"), messages}})
        .toJson();
}

// What is wrong with the shared profile as the screens and the app's next rows meet
// it; empty when nothing. Adds a row to every table it checks, through the app's own
// services where it has them.
QStringList faultsOfWhatArrived()
{
    QStringList faults;
    // The database that NoteDao, AccountingService and ScheduledBillRuleDao write to, which the
    // checks below read directly.
    AppDatabase &db = DatabaseHelper::database();
    // The note tree shows every active group.
    QSet<qint64> shown;
    // A depth-first walk from the top, using a nullopt parent. shown stops a group from being
    // visited twice, so the walk ends even if a loop were listed. Groups whose chain of parents
    // never reaches the top are never reached.
    QList<std::optional<qint64>> open{std::nullopt};
    while (!open.isEmpty()) {
        const auto parent = open.takeLast();
        for (const auto &group : NoteDao::getGroups(parent)) {
            if (!shown.contains(group.id)) {
                shown.insert(group.id);
                open.append(group.id);
            }
        }
    }
    // Groups reached versus all non-deleted groups. With groups 1 and 2 each the other's parent,
    // the walk reaches none, while the count is 2, and the fault is reported.
    if (shown.size() != countOf(db, QStringLiteral("SELECT COUNT(*) FROM note_groups WHERE is_deleted = 0")))
        faults.append(QStringLiteral("groups missing from the note tree"));
    // A negative category is a built-in one.
    for (const auto &row : db.rawQuery(QStringLiteral("SELECT category_id FROM bill_records WHERE category_id < 0 "
                                                      "UNION SELECT category_id FROM scheduled_bill_rules WHERE "
                                                      "category_id < 0"))) {
        if (!BuiltInCategories::byId(row.values().first().toLongLong()))
            faults.append(QStringLiteral("a category that is no category"));
    }
    // The app adds rows, and none of them takes over rows left behind.
    try {
        // New group and note exercise the note tables' next ids; a DatabaseError here or further
        // on ends the adding and is recorded as a fault by the catch.
        const NoteGroup group = NoteDao::createGroup(QStringLiteral("新分组"), std::nullopt);
        NoteDao::createNote(QStringLiteral("新笔记"), group.id);
        AccountingService accounting;
        const AccountBook book = accounting.createAccountBook(QStringLiteral("新账本"));
        // A new book must not already own recurring rules. A rule left behind naming the id the
        // book just took would otherwise appear under it. Each step below follows this pattern:
        // create a row, then count rows that already name its fresh id, expecting none.
        if (countOf(db, QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_rules WHERE account_book_id = ?"),
                    {book.id}) != 0)
            faults.append(QStringLiteral("a new book takes over recurring rules"));
        const BillCategory category = accounting.createCategory(true, QStringLiteral("新类别"));
        // ?1 appears in both subqueries and is bound once, so bills and recurring rules that name
        // the new category are counted together.
        if (countOf(db,
                    QStringLiteral("SELECT (SELECT COUNT(*) FROM bill_records WHERE category_id = ?1) + (SELECT "
                                   "COUNT(*) FROM scheduled_bill_rules WHERE category_id = ?1)"),
                    {category.id}) != 0)
            faults.append(QStringLiteral("a new category takes over bills"));
        // The bill uses the book and category just made, so its own creation cannot fail on a
        // missing reference.
        const BillRecord bill =
            accounting.createBillRecord(book.id, category.id, category.name, category.icon, 2.5, true);
        if (countOf(db, QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_runs WHERE bill_record_id = ?"),
                    {bill.id}) != 0)
            faults.append(QStringLiteral("a new bill takes over runs"));
        // Only book, category and amount are set; the other fields keep their defaults, and
        // stored.id holds the id the DAO allotted.
        ScheduledBillRule rule;
        rule.accountBookId = book.id;
        rule.categoryId = category.id;
        rule.amount = 3.0;
        const ScheduledBillRule stored = ScheduledBillRuleDao::insert(rule);
        if (countOf(db, QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_runs WHERE rule_id = ?"), {*stored.id}) !=
            0)
            faults.append(QStringLiteral("a new rule takes over runs"));
        // One new row in each plan table, with its id removed so the database allots one. A
        // reminder rule of the matching plan_type already naming that id would be taken over by
        // the new plan.
        for (const auto &[table, type] :
             {std::pair{QStringLiteral("plan_records"), QStringLiteral("compound")},
              std::pair{QStringLiteral("savings_plan_records"), QStringLiteral("savings")}}) {
            SqlRow plan = table == QLatin1String("plan_records") ? planRow(0, QStringLiteral("新计划"))
                                                                 : savingsPlanRow(0, QStringLiteral("新储蓄"));
            plan.remove(QStringLiteral("id"));
            const qint64 planId = db.insert(table, plan);
            if (countOf(db,
                        QStringLiteral("SELECT COUNT(*) FROM plan_reminder_rules WHERE plan_type = ? AND plan_id = ?"),
                        {type, planId}) != 0)
                faults.append(QStringLiteral("a new plan takes over reminder rules"));
        }
        // The conversation's next turn, as the assistant counts it.
        for (const auto &row : db.rawQuery(QStringLiteral("SELECT id FROM ai_conversations"))) {
            const qint64 conversation = row.values().first().toLongLong();
            // One new message per conversation at the next turn: the largest turn plus one, or 1
            // when the conversation has none. A conversation whose turn is at largestId - 64 gets
            // turn largestId - 63.
            SqlRow message = messageRow(0, conversation, QStringLiteral("新消息"));
            message.remove(QStringLiteral("id"));
            message.insert(QStringLiteral("turn_id"),
                           countOf(db,
                                   QStringLiteral("SELECT COALESCE(MAX(turn_id), 0) + 1 FROM ai_messages WHERE "
                                                  "conversation_id = ?"),
                                   {conversation}));
            db.insert(QStringLiteral("ai_messages"), message);
        }
    } catch (const DatabaseError &error) {
        faults.append(QStringLiteral("adding failed: ") + error.message());
    }
    return faults;
}

} // namespace

// QtTest runs init before, and cleanup after, every run of a slot, including each data row, so
// each row starts from the same seeded database.
class TestSnapshot : public QObject
{
    Q_OBJECT

private:
    // Replaced in init and dropped in cleanup; db() and secondPath() are valid only in between.
    // emptyTablesObject also replaces it within a single slot.
    std::unique_ptr<TempDatabase> m_temp;
    AppDatabase &db() { return m_temp->db(); }
    // A database file under the slot's temporary directory, distinct from the shared file. Slots
    // that need a third file use /third beside it.
    QString secondPath() const { return m_temp->directory() + QStringLiteral("/second/compound_interest.db"); }

private slots:
    void init()
    {
        m_temp = std::make_unique<TempDatabase>();
        // Every slot starts from the same seeded rows. Expectations such as the merged ids depend
        // on them, for example the seeded book 1, category 1, bills 1 and 2 and reminder rules 1
        // and 2.
        seedDatabase(db());
    }
    void cleanup() { m_temp.reset(); }

    void exportWritesTheDocumentInOrder()
    {
        // Freezes the clock, so createdAt is the literal value the expected head contains.
        ScopedClock clock(qint64(1712345678901));
        const QByteArray json = DataSnapshotService().exportSnapshotJson();

        // The head pins member order and the first table, history_records, together with the first
        // values of its seeded row.
        QVERIFY(json.startsWith(
            R"({"type":"Tarnu_database_snapshot","version":1,"createdAt":1712345678901,"tables":{"history_records":[{"timestamp":1700000000000,"initial_amount":1000.5,)"));
        QVERIFY(json.endsWith("]}}"));
        // The sixteen tables in their fixed order, nothing else.
        qsizetype position = 0;
        // Each table's key must occur after the previous one. found > position also rejects a
        // table that is missing, since indexOf then gives -1.
        for (const auto &table : DataSnapshotService::tables()) {
            const qsizetype found = json.indexOf("\"" + table.toUtf8() + "\":[", position);
            QVERIFY2(found > position, qPrintable(table));
            position = found;
        }
        // Tables outside the snapshot must not appear even as a key.
        for (const auto &table : otherTables)
            QVERIFY(!json.contains("\"" + table.toUtf8() + "\""));
        // Compact, columns in table order, soft-deleted rows included, texts as UTF-8.
        QVERIFY(!json.contains(": ") && !json.contains(", ") && !json.contains('\n'));
        // A whole seeded bill: columns in table order, Chinese texts written as raw UTF-8 rather
        // than escapes, and deleted_at as null.
        QVERIFY(json.contains(
            R"({"id":1,"account_book_id":1,"category_id":1,"category_name":"餐饮","category_icon":"restaurant","amount":25.5,"is_expense":1,"note":"午饭","created_at":1700000000000,"is_deleted":0,"deleted_at":null})"));
        // A soft-deleted plan of the seed is exported like any other row.
        QVERIFY(json.contains(R"("name":"deleted plan")"));
        // A seeded run, with its bill reference and due time as plain integers.
        QVERIFY(json.contains(R"("rule_id":1,"due_at":1000,"bill_record_id":1,"created_at":1700000000000})"));

        // Read whole, the text is that document again.
        const OrderedJsonObject document = OrderedJsonValue::fromJson(json).toObject();
        QCOMPARE(document.keys(), (QStringList{"type", "version", "createdAt", "tables"}));
        QCOMPARE(document.value(QStringLiteral("tables")).toObject().keys(), DataSnapshotService::tables());
        QCOMPARE(document.toJson(), json);
    }

    void exportOfEmptyTablesGivesEmptyArrays()
    {
        // Every snapshot table is emptied; the export must still write each one as an empty array.
        for (const auto &table : DataSnapshotService::tables())
            db().deleteRows(table);
        const auto document = OrderedJsonValue::fromJson(DataSnapshotService().exportSnapshotJson()).toObject();
        const auto tables = document.value(QStringLiteral("tables")).toObject();
        // Sixteen entries, one per snapshot table, none of them left out when empty.
        QCOMPARE(tables.size(), 16);
        for (const auto &[name, rows] : tables.members())
            QVERIFY2(rows.isArray() && rows.toArray().isEmpty(), qPrintable(name));
    }

    // Each row pushes values to an edge: doubles that need all their digits (0.1 and 1/3), the
    // smallest subnormal and the largest double, integers at both ends of 64 bits, and notes with
    // JSON escapes, control characters, line and paragraph separators, emoji and byte order marks.
    void valuesTravelExactly_data()
    {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<QVariant>("createdAt");
        QTest::addColumn<QVariant>("note");
        QTest::newRow("tenth") << QVariant(0.1) << QVariant(qint64(0)) << QVariant(QStringLiteral("plain"));
        QTest::newRow("third") << QVariant(1.0 / 3.0) << QVariant(qint64(-1)) << QVariant(QStringLiteral(""));
        // The smallest subnormal pairs with the largest 64-bit integer, and the note mixes quotes
        // with backslashes, which both need escaping.
        QTest::newRow("smallest subnormal") << QVariant(5e-324) << QVariant(std::numeric_limits<qint64>::max())
                                            << QVariant(QStringLiteral("\"quoted\" \\ back\\slash"));
        QTest::newRow("largest double") << QVariant(std::numeric_limits<double>::max())
                                        << QVariant(std::numeric_limits<qint64>::min())
                                        << QVariant(QStringLiteral("line\nbreak\ttab\x01\x1f"));
        // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold, so created_at must
        // travel as an integer to arrive intact. 100000000.0 is integral but must still arrive as
        // a REAL.
        QTest::newRow("integral real") << QVariant(100000000.0) << QVariant(qint64(9007199254740993))
                                       << QVariant(QStringLiteral("中文 emoji 😀 and U+2028 \u2028"));
        // A null note, which must arrive as null rather than as an empty text.
        QTest::newRow("huge real") << QVariant(1.5e300) << QVariant(qint64(1)) << QVariant();
        QTest::newRow("negative tiny") << QVariant(-2.5e-7) << QVariant(qint64(2))
                                       << QVariant(QStringLiteral("</script>"));
        // U+FEFF inside a text, after a line break and after a tab: it must arrive as part of the
        // note.
        QTest::newRow("zero-width no-break spaces")
            << QVariant(2.5) << QVariant(qint64(3)) << QVariant(QStringLiteral("首行\n\uFEFF次行\t\uFEFF尾"));
    }

    // Export from one file, overwrite another with it: every value comes back with its
    // storage class and its exact bits.
    void valuesTravelExactly()
    {
        QFETCH(QVariant, amount);
        QFETCH(QVariant, createdAt);
        QFETCH(QVariant, note);
        // Writes the edge values into seeded bill 1 before the export.
        db().update(QStringLiteral("bill_records"),
                    {{QStringLiteral("amount"), amount},
                     {QStringLiteral("created_at"), createdAt},
                     {QStringLiteral("note"), note}},
                    QStringLiteral("id = 1"));
        const QByteArray json = DataSnapshotService().exportSnapshotJson();

        SecondDatabase second(secondPath());
        // The overwrite replaces the second file's snapshot tables with the exported rows.
        DataSnapshotService(second.db()).importSnapshotJson(json, DataImportMode::overwrite);
        const SqlRow row =
            second.db().query(QStringLiteral("bill_records"), {.where = QStringLiteral("id = 1")}).first();
        // The storage class survives: amount stays a Double even when integral, as 100000000.0 is.
        QCOMPARE(row.value(QStringLiteral("amount")).typeId(), QMetaType::Double);
        QCOMPARE(row.value(QStringLiteral("amount")).toDouble(), amount.toDouble());
        QCOMPARE(row.value(QStringLiteral("created_at")).toLongLong(), createdAt.toLongLong());
        // A null note comes back as an invalid QVariant; any other note, including the empty text,
        // comes back equal.
        QCOMPARE(row.value(QStringLiteral("note")), note.isNull() ? QVariant() : note);
        // The whole row must be identical, including the columns this slot did not set.
        QCOMPARE(row, db().query(QStringLiteral("bill_records"), {.where = QStringLiteral("id = 1")}).first());
    }

    // A value JSON cannot carry stops the export with a clear error instead of
    // travelling as something else.
    void exportRefusesWhatJsonCannotCarry_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        // SQLite reads the literal 1e999 as infinity, a REAL that no JSON number can write.
        QTest::newRow("infinity") << QStringLiteral("UPDATE bill_records SET amount = 1e999 WHERE id = 2")
                                  << QStringLiteral("Cannot export bill_records.amount: the number is not finite");
        // x'00ff' stores a blob, which JSON has no form for.
        QTest::newRow("blob") << QStringLiteral("UPDATE note_records SET content = x'00ff' WHERE id = 1")
                              << QStringLiteral(
                                     "Cannot export note_records.content: the value is neither a number nor a text");
    }

    void exportRefusesWhatJsonCannotCarry()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        db().execute(sql);
        // The refusal comes as SnapshotFormatError carrying the exact message.
        try {
            DataSnapshotService().exportSnapshotJson();
            QFAIL("the export should fail");
        } catch (const SnapshotFormatError &error) {
            QCOMPARE(error.message(), message);
        }
    }

    void overwriteReplacesTheSnapshotTablesOnly()
    {
        // The seeded database is the source.
        const TableRows source = everything(db());
        const QByteArray json = DataSnapshotService().exportSnapshotJson();

        SecondDatabase second(secondPath());
        // The receiver holds a book the overwrite must drop, plus rows in two tables outside the
        // snapshot that it must keep.
        second.db().insert(QStringLiteral("account_books"), bookRow(7, QStringLiteral("to be replaced")));
        second.db().insert(QStringLiteral("training_plans"), trainingPlanRow(5, QStringLiteral("游泳")));
        second.db().insert(QStringLiteral("ai_model_configs"), modelConfigRow(QStringLiteral("mine")));
        const TableRows before = everything(second.db());

        DataSnapshotService(second.db()).importSnapshotJson(json, DataImportMode::overwrite);
        const TableRows after = everything(second.db());
        // Snapshot tables must equal the source's, and the other tables must equal the receiver's
        // before the import.
        for (const auto &table : DataSnapshotService::tables())
            QVERIFY2(after.value(table) == source.value(table), qPrintable(table));
        for (const auto &table : otherTables)
            QVERIFY2(after.value(table) == before.value(table), qPrintable(table));
        // Enforcement is back on after the replace.
        QVERIFY(foreignKeysOn(second.db()));
        // The full-text index follows the replaced notes.
        QCOMPARE(second.db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH '周会'")).size(),
                 1);
    }

    // Training plans stay on their device, and so do their reminders: an import neither
    // brings the sender's (its training plan 1 is not the receiver's plan 1) nor removes
    // the receiver's. An overwrite replaces the other rules; a kept reminder whose id an
    // incoming rule takes moves to the next free id.
    void trainingRemindersStayWithTheirDevice_data() { emptyTablesObject_data(); }

    void trainingRemindersStayWithTheirDevice()
    {
        QFETCH(DataImportMode, mode);
        SecondDatabase sender(secondPath());
        // The sender's export includes its training reminder rule 3 for plan 1 (游泳), which must
        // not arrive.
        seedSwimmingSender(sender.db());
        const QByteArray text = DataSnapshotService(sender.db()).exportSnapshotJson();

        // The receiver: training plans 1 跑步 and 2 瑜伽, each with a reminder, and a rule
        // of its own compound plan.
        db().execute(QStringLiteral("DELETE FROM plan_reminder_rules"));
        db().insert(QStringLiteral("training_plans"), trainingPlanRow(2, QStringLiteral("瑜伽")));
        const auto trainingRule = [](qint64 id, qint64 planId, const QString &name) {
            SqlRow rule = reminderRuleRow(id, QStringLiteral("training"), planId);
            rule.insert(QStringLiteral("plan_name"), name);
            return rule;
        };
        db().insert(QStringLiteral("plan_reminder_rules"), trainingRule(1, 1, QStringLiteral("跑步")));
        db().insert(QStringLiteral("plan_reminder_rules"), trainingRule(9, 2, QStringLiteral("瑜伽")));
        db().insert(QStringLiteral("plan_reminder_rules"), reminderRuleRow(5, QStringLiteral("compound"), 1));
        const TableRows before = everything(db());

        DataSnapshotService().importSnapshotJson(text, mode);
        // In an overwrite, the sender's two seeded rules keep their ids 1 and 2 and replace
        // compound rule 5. The receiver's training rule 1 collides with incoming rule 1 and moves
        // to the next free id after 9, which is 10, while rule 9 keeps its id.
        if (mode == DataImportMode::overwrite) {
            QCOMPARE(trainingReminders(db()), QStringLiteral("9:瑜伽→瑜伽, 10:跑步→跑步"));
            QCOMPARE(reminderRulesBesideTraining(db()), reminderRulesBesideTraining(sender.db()));
        } else {
            QCOMPARE(trainingReminders(db()), QStringLiteral("1:跑步→跑步, 9:瑜伽→瑜伽"));
            QCOMPARE(column(reminderRulesBesideTraining(db()), QStringLiteral("id")),
                     (QVariantList{qint64(5), qint64(10), qint64(11)}));
        }
        // No rule anywhere names the sender's plan.
        QCOMPARE(countOf(db(), QStringLiteral("SELECT COUNT(*) FROM plan_reminder_rules WHERE plan_name = '游泳'")), 0);
        // The receiver's training plans themselves are untouched in both modes.
        QVERIFY(everything(db()).value(QStringLiteral("training_plans")) ==
                before.value(QStringLiteral("training_plans")));
        // The next rule the app stores takes an id no rule has.
        SqlRow next = trainingRule(0, 2, QStringLiteral("瑜伽"));
        next.remove(QStringLiteral("id"));
        const qint64 nextId = db().insert(QStringLiteral("plan_reminder_rules"), next);
        QCOMPARE(countOf(db(), QStringLiteral("SELECT MAX(id) FROM plan_reminder_rules WHERE id <> ?"), {nextId}),
                 nextId - 1);
    }

    // The first training plan a profile makes after an import into it has no reminder:
    // the sender's reminder of its own plan of that id stayed behind.
    void aNewTrainingPlanTakesOverNoReminder_data() { emptyTablesObject_data(); }

    void aNewTrainingPlanTakesOverNoReminder()
    {
        QFETCH(DataImportMode, mode);
        SecondDatabase sender(secondPath());
        seedSwimmingSender(sender.db());
        const QByteArray text = DataSnapshotService(sender.db()).exportSnapshotJson();
        // With training plans deleted and the id counters cleared, the plan created below takes id
        // 1, the id of the sender's 游泳 plan whose rule 3 is in the text.
        db().execute(QStringLiteral("DELETE FROM training_plans"));
        emptyProfile(db());

        DataSnapshotService().importSnapshotJson(text, mode);
        // Only the sender's compound and savings rules arrive.
        QCOMPARE(reminderRulesBesideTraining(db()).size(), 2);
        const TrainingPlan plan =
            TrainingPlanService().createPlan({.name = QStringLiteral("晨跑"), .trainingType = QStringLiteral("跑步")});
        // Checks that the new plan really took the id the sender's reminder named.
        QCOMPARE(plan.id, qint64(1));
        QCOMPARE(trainingReminders(db()), QString());
        // The reminder service lists no training rule either, so the screens show nothing for the
        // new plan.
        for (const auto &summary : PlanReminderService().getRuleSummaries())
            QVERIFY(summary.rule.targetType != PlanReminderTargetType::training);
    }

    // Rows the app never makes: every table's own ids start at 1 (a note of id 0 never
    // opens in the editor, a savings entry of id 0 is stored a second time when edited),
    // and every preference has a key. An overwrite, which keeps ids, refuses such rows
    // naming the column, with nothing changed; a merge gives them new ids. A preference
    // without a key is refused by both. Built-in categories keep their negative ids.
    void rowsTheAppNeverMakesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("mergeRefuses");
        using Tables = QList<std::pair<QString, SqlRows>>;
        // Parent rows placed beside a child row so its references resolve and only the id can be
        // at fault.
        const std::pair<QString, SqlRows> book{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}};
        const std::pair<QString, SqlRows> plan{QStringLiteral("plan_records"), {planRow(1, QStringLiteral("p"))}};
        const std::pair<QString, SqlRows> savings{QStringLiteral("savings_plan_records"),
                                                  {savingsPlanRow(1, QStringLiteral("s"))}};
        const std::pair<QString, SqlRows> conversation{QStringLiteral("ai_conversations"),
                                                       {conversationRow(1, QStringLiteral("c"))}};
        // One table under test: its name, a maker of a row with a given id, and the parent tables
        // its row needs beside it.
        struct Table
        {
            const char *name;
            std::function<SqlRow(qint64)> row;
            Tables beside;
        };
        const QList<Table> tables{
            {"plan_records", [](qint64 id) { return planRow(id, QStringLiteral("p")); }, {}},
            {"savings_plan_records", [](qint64 id) { return savingsPlanRow(id, QStringLiteral("s")); }, {}},
            {"savings_plan_entries", [](qint64 id) { return savingsEntryRow(id, 1); }, {savings}},
            {"plan_reminder_rules",
             [](qint64 id) { return reminderRuleRow(id, QStringLiteral("compound"), 1); },
             {plan}},
            {"reminders", [](qint64 id) { return reminderRow(id); }, {}},
            {"note_groups", [](qint64 id) { return noteGroupRow(id, QStringLiteral("g"), QVariant()); }, {}},
            {"note_records", [](qint64 id) { return noteRow(id, QStringLiteral("n"), QVariant()); }, {}},
            {"account_books", [](qint64 id) { return bookRow(id, QStringLiteral("b")); }, {}},
            {"bill_categories",
             [](qint64 id) { return categoryRow(id, QStringLiteral("c"), QStringLiteral("i"), 1); },
             {}},
            {"bill_records", [](qint64 id) { return billRow(id, 1, -1, 1.0); }, {book}},
            {"scheduled_bill_rules", [](qint64 id) { return ruleRow(id, 1, -1); }, {book}},
            {"ai_conversations", [](qint64 id) { return conversationRow(id, QStringLiteral("c")); }, {}},
            {"ai_messages", [](qint64 id) { return messageRow(id, 1, QStringLiteral("m")); }, {conversation}},
        };
        // Each table is tried with ids 0 and -1, giving rows such as "note_records id 0". Both
        // carry the same expected message, naming the id column.
        for (const auto &table : tables) {
            for (const qint64 id : {qint64(0), qint64(-1)}) {
                Tables document = table.beside;
                document.append({QLatin1String(table.name), {table.row(id)}});
                // Negative category ids belong to the built-in categories, in either mode.
                const bool mergeRefuses = QLatin1String(table.name) == QLatin1String("bill_categories") && id < 0;
                QTest::addRow("%s id %lld", table.name, id)
                    << snapshotDocument(document).toJson()
                    << QStringLiteral("Invalid row in table %1 (column id)").arg(QLatin1String(table.name))
                    << mergeRefuses;
            }
        }
        // A key present but null, then a key missing beside a valid preference. Both are refused
        // in both modes with the message naming key.
        SqlRow nullKey = preferenceRow(QStringLiteral("k"), QStringLiteral("v"));
        nullKey.insert(QStringLiteral("key"), QVariant());
        const QString keyMessage = QStringLiteral("Invalid row in table preferences (column key)");
        QTest::newRow("preference key null")
            << snapshotDocument({{QStringLiteral("preferences"), {nullKey}}}).toJson() << keyMessage << true;
        QTest::newRow("preference without key")
            << snapshotDocument(
                   {{QStringLiteral("preferences"),
                     {preferenceRow(QStringLiteral("fine"), QStringLiteral("v")), preferenceRow(QVariant(), "v")}}})
                   .toJson()
            << keyMessage << true;
        // A control row: negative category ids on bills and recurring rules, -3 and
        // otherExpenseId, are accepted in both modes.
        QTest::newRow("built-in categories stay valid")
            << snapshotDocument(
                   {book,
                    {QStringLiteral("bill_records"), {billRow(1, 1, -3, 1.0)}},
                    {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, BuiltInCategories::otherExpenseId)}}})
                   .toJson()
            << QString() << false;
    }

    void rowsTheAppNeverMakesAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QFETCH(bool, mergeRefuses);
        // Both modes run in turn on the same database. before and exported are taken anew each
        // time, since a successful first pass changes what the second starts from.
        for (const auto mode : {DataImportMode::overwrite, DataImportMode::merge}) {
            const TableRows before = everything(db());
            const QByteArray exported = tablesPart(DataSnapshotService().exportSnapshotJson());
            CounterLog counters;
            const QString outcome = outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); });
            // On success, no table keyed by id may hold an id of 0 or below. The three tables
            // excluded are keyed by time, by key, or by rule and due time. No foreign key may be
            // broken either.
            if (message.isEmpty() || (mode == DataImportMode::merge && !mergeRefuses)) {
                QCOMPARE(outcome, QString());
                const QStringList keyedOtherwise{QStringLiteral("history_records"), QStringLiteral("preferences"),
                                                 QStringLiteral("scheduled_bill_runs")};
                for (const auto &table : DataSnapshotService::tables()) {
                    if (!keyedOtherwise.contains(table))
                        QVERIFY2(countOf(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id <= 0").arg(table)) == 0,
                                 qPrintable(table));
                }
                QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
                continue;
            }
            // On refusal: the exact message, every table as it was, and foreign keys on.
            QCOMPARE(outcome, message);
            QVERIFY(everything(db()) == before);
            // The tables part of a fresh export must also match byte for byte, since it drops only
            // the header with its time.
            QCOMPARE(tablesPart(DataSnapshotService().exportSnapshotJson()), exported);
            QVERIFY(foreignKeysOn(db()));
            // Nothing was announced for a refused import.
            QVERIFY(counters.calls.isEmpty());
        }
    }

    // Shared data for the slots that run once per import mode; several other _data functions
    // simply call this one.
    void emptyTablesObject_data()
    {
        QTest::addColumn<DataImportMode>("mode");
        QTest::newRow("merge") << DataImportMode::merge;
        QTest::newRow("overwrite") << DataImportMode::overwrite;
    }

    // {} empties every snapshot table when overwriting and changes nothing when merging;
    // members that name no snapshot table are ignored.
    void emptyTablesObject()
    {
        QFETCH(DataImportMode, mode);
        // Two texts for the tables member: an empty object, and one naming only a table outside
        // the snapshot and a member that is no table at all. Both must act as {}.
        for (const QByteArray &tables : {QByteArray("{}"), QByteArray(R"({"training_plans":[{"id":9}],"nope":1})")}) {
            // A fresh database per text, since the overwrite pass of the first text empties the
            // tables the second one needs.
            m_temp = std::make_unique<TempDatabase>();
            seedDatabase(db());
            const TableRows before = everything(db());
            // The document has no createdAt; the import does not require it.
            DataSnapshotService().importSnapshotJson(
                R"({"type":"Tarnu_database_snapshot","version":1,"tables":)" + tables + "}", mode);
            const TableRows after = everything(db());
            for (const auto &table : DataSnapshotService::tables()) {
                if (mode == DataImportMode::overwrite)
                    QVERIFY2(after.value(table).isEmpty(), qPrintable(table));
                else
                    QVERIFY2(after.value(table) == before.value(table), qPrintable(table));
            }
            for (const auto &table : otherTables)
                QVERIFY(after.value(table) == before.value(table));
        }
    }

    void documentChecks_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":)";
        // A document that is no object is refused before any member is read.
        QTest::newRow("array") << QByteArray("[1,2]") << "Invalid snapshot payload";
        QTest::newRow("string") << QByteArray(R"("snapshot")") << "Invalid snapshot payload";
        QTest::newRow("null") << QByteArray("null") << "Invalid snapshot payload";
        QTest::newRow("type missing") << QByteArray(R"({"version":1,"tables":{}})") << "Unsupported snapshot type";
        QTest::newRow("other type") << QByteArray(R"({"type":"Tarnu_device_migration","version":1,"tables":{}})")
                                    << "Unsupported snapshot type";
        // Version and tables are both wrong here, yet the type is reported, so the type is checked
        // first.
        QTest::newRow("type checked first") << QByteArray(R"({"type":"x","version":2})") << "Unsupported snapshot type";
        QTest::newRow("version 2") << QByteArray(R"({"type":"Tarnu_database_snapshot","version":2,"tables":{}})")
                                   << "Unsupported snapshot version";
        // The version must be the number 1: the text "1" and true are both refused.
        QTest::newRow("version text") << QByteArray(R"({"type":"Tarnu_database_snapshot","version":"1","tables":{}})")
                                      << "Unsupported snapshot version";
        QTest::newRow("version true") << QByteArray(R"({"type":"Tarnu_database_snapshot","version":true,"tables":{}})")
                                      << "Unsupported snapshot version";
        QTest::newRow("tables missing") << QByteArray(R"({"type":"Tarnu_database_snapshot","version":1})")
                                        << "Snapshot tables missing";
        // tables must be an object; an array or null counts as missing.
        QTest::newRow("tables array") << head + "[]}"
                                      << "Snapshot tables missing";
        QTest::newRow("tables null") << head + "null}"
                                     << "Snapshot tables missing";
        // A table's rows must be an array, and each row an object.
        QTest::newRow("rows not an array") << head + R"({"note_records":{"id":1}}})"
                                           << "Invalid rows for table note_records";
        QTest::newRow("rows a text") << head + R"({"preferences":"theme"}})"
                                     << "Invalid rows for table preferences";
        QTest::newRow("row a string") << head + R"({"bill_records":["row"]}})"
                                      << "Invalid row in table bill_records";
        QTest::newRow("row a number") << head + R"({"ai_messages":[{"id":1},3]}})"
                                      << "Invalid row in table ai_messages";
        // In document order ai_messages would fail first, but history_records is reported, so
        // tables are checked in the order tables() gives.
        QTest::newRow("tables checked in list order") << head + R"({"ai_messages":[1],"history_records":5}})"
                                                      << "Invalid rows for table history_records";
        // A nested object or array as a column value is refused, naming the column.
        QTest::newRow("nested value") << head + R"({"account_books":[{"id":1,"name":{"a":1}}]}})"
                                      << "Invalid value in table account_books (column name)";
        QTest::newRow("array value") << head + R"({"account_books":[{"id":[1]}]}})"
                                     << "Invalid value in table account_books (column id)";
        // A lone high surrogate is no valid text.
        QTest::newRow("lone surrogate") << head + R"({"note_records":[{"id":1,"title":"\ud800"}]}})"
                                        << "Invalid value in table note_records (column title)";
        // The reader's own JSON error names the offset. For the rows below with an empty message,
        // only the start of that error is fixed.
        QTest::newRow("not JSON") << QByteArray("not json") << "invalid JSON at offset 0: unknown literal";
        // NaN is no JSON literal, 1e999 overflows a double, the title holds malformed UTF-8, and
        // the last text ends inside an array; each fails as invalid JSON.
        QTest::newRow("NaN") << head + R"({"bill_records":[{"amount":NaN}]}})"
                             << "";
        QTest::newRow("out of range") << head + R"({"bill_records":[{"amount":1e999}]}})"
                                      << "";
        QTest::newRow("malformed UTF-8") << head + "{\"note_records\":[{\"title\":\"\xC3\x28\"}]}}"
                                         << "";
        QTest::newRow("truncated") << head + R"({"bill_records":[{"id":1})"
                                   << "";
    }

    // Every check fails the import, in both modes, before the database is touched and
    // without announcing anything.
    void documentChecks()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        for (const auto mode : {DataImportMode::merge, DataImportMode::overwrite}) {
            const TableRows before = everything(db());
            CounterLog counters;
            try {
                DataSnapshotService().importSnapshotJson(text, mode);
                QFAIL("the import should fail");
            } catch (const SnapshotFormatError &error) {
                // Rows with an empty expected message check only the prefix of the JSON error.
                if (message.isEmpty())
                    QVERIFY2(error.message().startsWith(QLatin1String("invalid JSON at offset ")),
                             qPrintable(error.message()));
                else
                    QCOMPARE(error.message(), message);
            }
            // Every check runs before anything is written and announced.
            QVERIFY(everything(db()) == before);
            QVERIFY(counters.calls.isEmpty());
        }
    }

    // The text is read token by token: what it yields, rows or refusal, is what the
    // document means read whole (a repeated member keeps its first place and its last
    // value, a later "tables" or table replaces an earlier one, unknown tables count for
    // nothing, true is 1).
    void textReadsAsTheDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":)";
        // A repeated member keeps its first place and takes its last value:
        // {"id":1,"name":"a","id":2} reads as id 2 before name. A version member after tables is
        // also accepted.
        QTest::newRow("repeated members") << head + R"({"account_books":[{"id":1,"name":"a","id":2}]},"version":1})"
                                          << QByteArray(R"({"account_books":[{"id":2,"name":"a"}]})");
        // Two tables members: the bad row [1] of the first never counts, because the second
        // replaces it.
        QTest::newRow("tables twice, the last counts")
            << head + R"({"note_records":[1]},"tables":{"account_books":[{"id":3}]}})"
            << QByteArray(R"({"account_books":[{"id":3}]})");
        // A table given twice: the later array wins whole, with both of its rows.
        QTest::newRow("a table twice") << head + R"({"account_books":[{"id":1}],"account_books":[{"id":2},{"id":4}]}})"
                                       << QByteArray(R"({"account_books":[{"id":2},{"id":4}]})");
        // Rows of an unknown table are skipped whatever they contain, and true reads as 1.
        QTest::newRow("unknown tables passed over")
            << head + R"({"widgets":[{},{},{"a":[1,{"b":2}]}],"account_books":[{"id":5,"x":true}]}})"
            << QByteArray(R"({"account_books":[{"id":5,"x":1}]})");
        // null rows read as an empty table, which is still listed.
        QTest::newRow("null rows") << head + R"({"account_books":null,"bill_records":[]}})"
                                   << QByteArray(R"({"account_books":[],"bill_records":[]})");
        // type and version may come after tables, and version 1.0 counts as 1.
        QTest::newRow("members before the type") << QByteArray(R"({"tables":{"account_books":[{"id":1}]},)"
                                                               R"("type":"Tarnu_database_snapshot","version":1.0})")
                                                 << QByteArray(R"({"account_books":[{"id":1}]})");
        // A bad row in a later table refuses the whole text, even after a good table.
        QTest::newRow("bad row after a good table")
            << head + R"({"account_books":[{"id":1}],"bill_records":[{"id":1},[2]]}})"
            << QByteArray("Invalid row in table bill_records");
        // Each row keeps its own set of columns, with nothing filled in.
        QTest::newRow("varying columns") << head + R"({"account_books":[{"id":1},{"id":2,"name":"b"},{"name":"c"}]}})"
                                         << QByteArray(
                                                R"({"account_books":[{"id":1},{"id":2,"name":"b"},{"name":"c"}]})");
    }

    void textReadsAsTheDocument()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const auto read = readSnapshotRows(text);
        // A refusal is compared as its message text, and rows as compact JSON in the snapshot's
        // order.
        if (std::holds_alternative<QString>(read))
            QCOMPARE(std::get<QString>(read).toUtf8(), expected);
        else
            QCOMPARE(tablesJson(std::get<TableRows>(read)), expected);
    }

    // The exported text reads back as the rows of the database, value for value.
    void exportedSnapshotReadsBackAsTheRows()
    {
        const QByteArray json = DataSnapshotService().exportSnapshotJson();
        // Read through the import's reader, not a plain JSON parser, so types such as integer
        // versus double are those the import sees.
        const TableRows read = std::get<TableRows>(readSnapshotRows(json));
        // The stored rows of the snapshot tables, in the form exportTables gives, to compare with
        // what the reader returned.
        const TableRows stored = db().exportTables(DataSnapshotService::tables());
        for (const auto &table : DataSnapshotService::tables())
            QVERIFY2(read.value(table) == stored.value(table), qPrintable(table));
    }

    // Values that SQLite would take but that could not be read back (or exported again)
    // are refused before anything is written, naming the table and column.
    void wrongTypedValuesAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<SqlRow>("row");
        QTest::addColumn<QString>("message");
        // Copies the row with one column set to the given value, leaving the base rows unchanged
        // for the next data row.
        const auto with = [](SqlRow row, const char *column, const QVariant &value) {
            row.insert(QLatin1String(column), value);
            return row;
        };
        const SqlRow bill = billRow(3, 1, -1, 12.5);
        const SqlRow book = bookRow(2, QStringLiteral("家"));
        // A text that reads as a number is still refused: amount must be a number, and here it
        // would read as infinity besides.
        QTest::newRow("infinite amount as text") << "bill_records" << with(bill, "amount", QStringLiteral("1e999"))
                                                 << "Invalid row in table bill_records (column amount)";
        QTest::newRow("amount a word") << "bill_records" << with(bill, "amount", QStringLiteral("x"))
                                       << "Invalid row in table bill_records (column amount)";
        // A null amount is refused like a missing one, since the column is required.
        QTest::newRow("amount null") << "bill_records" << with(bill, "amount", QVariant())
                                     << "Invalid row in table bill_records (column amount)";
        QTest::newRow("created_at a word") << "account_books" << with(book, "created_at", QStringLiteral("x"))
                                           << "Invalid row in table account_books (column created_at)";
        // created_at must be an integer. 1.5 has a fraction, and 1.8e16 lies beyond 2^53, where a
        // double no longer tells neighbouring integers apart.
        QTest::newRow("created_at fractional") << "account_books" << with(book, "created_at", 1.5)
                                               << "Invalid row in table account_books (column created_at)";
        QTest::newRow("created_at past 2^53") << "account_books" << with(book, "created_at", 1.8e16)
                                              << "Invalid row in table account_books (column created_at)";
        // A numeric text is refused as an id; only numbers are ids.
        QTest::newRow("id as text") << "account_books" << with(book, "id", QStringLiteral("5"))
                                    << "Invalid row in table account_books (column id)";
        // A number where a text is expected is refused too.
        QTest::newRow("name a number") << "account_books" << with(book, "name", qint64(7))
                                       << "Invalid row in table account_books (column name)";
    }

    void wrongTypedValuesAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(SqlRow, row);
        QFETCH(QString, message);
        // An extra book is stored first, and each refusal must leave it in place as well.
        db().insert(QStringLiteral("account_books"), bookRow(100, QStringLiteral("已有")));
        const OrderedJsonObject document = snapshotDocument({{table, {row}}});
        // The same document is tried in both modes on the same database.
        for (const auto mode : {DataImportMode::merge, DataImportMode::overwrite}) {
            const TableRows before = everything(db());
            CounterLog counters;
            try {
                importDocument(document, mode);
                QFAIL("the import should fail");
            } catch (const SnapshotFormatError &error) {
                QCOMPARE(error.message(), message);
            }
            QVERIFY(everything(db()) == before);
            QVERIFY(counters.calls.isEmpty());
        }
        // What is in the database still exports.
        QVERIFY(!DataSnapshotService().exportSnapshotJson().isEmpty());
    }

    // Ids, references and key times the app itself could never have made are refused,
    // naming the column, before anything is written (ids and references above the
    // bound by an overwrite only, a merge renumbers them): an id at the end of
    // the 64-bit range leaves no id for the next row, a category id of a built-in one
    // would list beside it, an hour past an int fails when the reminder loads.
    void keysOutsideTheirRangeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // An id or reference above the upper bound: a merge gives incoming rows new ids,
        // so only an overwrite, which keeps them, refuses it.
        QTest::addColumn<bool>("overwriteOnly");
        // The ends of the 64-bit range, used for ids, references and times alike.
        constexpr qint64 max = std::numeric_limits<qint64>::max();
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        // 2^53, the first integer past the range in which every integer is an exact double.
        constexpr qint64 pastId = qint64(1) << 53;
        // One step outside the allowed times. keysAtTheirBoundsArrive uses the times one step
        // inside, 253402300799999 and -62135596800000.
        constexpr qint64 pastYear9999 = qint64(253402300800000);
        constexpr qint64 beforeYear1 = qint64(-62135596800001);
        // One past each end of the int range, for hours, minutes and days.
        constexpr qint64 pastInt = qint64(std::numeric_limits<int>::max()) + 1;
        constexpr qint64 belowInt = qint64(std::numeric_limits<int>::min()) - 1;
        const auto with = [](SqlRow row, const char *column, const QVariant &value) {
            row.insert(QLatin1String(column), value);
            return row;
        };
        // Adds a data row whose expected message names the given table and column.
        const auto refused = [](const char *name, const QList<std::pair<QString, SqlRows>> &tables, const char *table,
                                const char *column) {
            // Ids and references past the upper bound, by the row's name.
            const QString row = QString::fromUtf8(name);
            // Turn ids are kept by a merge too, so both modes hold them to the bound.
            const bool idColumn = QLatin1String(column) == QLatin1String("id") ||
                                  (QString::fromUtf8(column).endsWith(QLatin1String("_id")) &&
                                   QLatin1String(column) != QLatin1String("turn_id"));
            // A row is overwrite-only when its column is id-like (id, or ending in _id other than
            // turn_id) and its name contains "2^63-1" or " 2^53" with a leading space. "bill id
            // 2^53" is therefore overwrite-only, while "book id -2^53" has a minus sign before
            // 2^53 and is refused in both modes. "message's turn 2^63-1" is also refused in both
            // modes, since turn_id is excluded.
            const bool overwriteOnly =
                idColumn && (row.contains(QLatin1String("2^63-1")) || row.contains(QLatin1String(" 2^53")));
            QTest::newRow(name) << snapshotDocument(tables).toJson()
                                << QStringLiteral("Invalid row in table %1 (column %2)")
                                       .arg(QLatin1String(table), QLatin1String(column))
                                << overwriteOnly;
        };
        const std::pair<QString, SqlRows> book{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}};
        const std::pair<QString, SqlRows> rule{QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, -1)}};
        const std::pair<QString, SqlRows> conversation{QStringLiteral("ai_conversations"),
                                                       {conversationRow(1, QStringLiteral("c"))}};
        const std::pair<QString, SqlRows> plan{QStringLiteral("plan_records"), {planRow(1, QStringLiteral("p"))}};

        refused("bill id 2^63-1", {book, {QStringLiteral("bill_records"), {billRow(max, 1, -1, 1.0)}}}, "bill_records",
                "id");
        refused("bill id 2^53", {book, {QStringLiteral("bill_records"), {billRow(pastId, 1, -1, 1.0)}}}, "bill_records",
                "id");
        // Both ends of 64 bits are refused as note ids; the minimum is below zero and so refused
        // in either mode.
        refused("note id 2^63-1", {{QStringLiteral("note_records"), {noteRow(max, QStringLiteral("n"), QVariant())}}},
                "note_records", "id");
        refused("note id -2^63", {{QStringLiteral("note_records"), {noteRow(min, QStringLiteral("n"), QVariant())}}},
                "note_records", "id");
        refused("book id -2^53", {{QStringLiteral("account_books"), {bookRow(-pastId, QStringLiteral("b"))}}},
                "account_books", "id");
        refused("conversation id 2^63-1", {{QStringLiteral("ai_conversations"), {conversationRow(max, "c")}}},
                "ai_conversations", "id");
        // Timestamps key history rows but are times, not ids, so they are held to their range in
        // both modes.
        refused("history time 2^63-1", {{QStringLiteral("history_records"), {historyRow(max)}}}, "history_records",
                "timestamp");
        refused("history time -2^63", {{QStringLiteral("history_records"), {historyRow(min)}}}, "history_records",
                "timestamp");
        refused("history time after the year 9999", {{QStringLiteral("history_records"), {historyRow(pastYear9999)}}},
                "history_records", "timestamp");
        refused("history time before the year 1", {{QStringLiteral("history_records"), {historyRow(beforeYear1)}}},
                "history_records", "timestamp");
        // Negative ids belong to the built-in categories, so a stored category may not take -1 or
        // -99 in either mode.
        refused(
            "category id -1",
            {{QStringLiteral("bill_categories"), {categoryRow(-1, QStringLiteral("Mine"), QStringLiteral("x"), 1)}}},
            "bill_categories", "id");
        refused(
            "category id -99",
            {{QStringLiteral("bill_categories"), {categoryRow(-99, QStringLiteral("Mine"), QStringLiteral("x"), 1)}}},
            "bill_categories", "id");
        // References past the bound are overwrite-only, since a merge maps them to new ids; the
        // minimum is refused in both modes.
        refused("bill's book 2^63-1", {book, {QStringLiteral("bill_records"), {billRow(1, max, -1, 1.0)}}},
                "bill_records", "account_book_id");
        refused("bill's category -2^63", {book, {QStringLiteral("bill_records"), {billRow(1, 1, min, 1.0)}}},
                "bill_records", "category_id");
        refused("rule's category 2^63-1", {book, {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, max)}}},
                "scheduled_bill_rules", "category_id");
        refused("run's rule 2^63-1",
                {book, rule, {QStringLiteral("scheduled_bill_runs"), {runRow(max, qint64(1000), QVariant())}}},
                "scheduled_bill_runs", "rule_id");
        // due_at is a time, not an id, so its range is checked in both modes.
        refused("run's due time 2^63-1",
                {book, rule, {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(1), max, QVariant())}}},
                "scheduled_bill_runs", "due_at");
        refused("run's bill -2^63",
                {book, rule, {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(1), qint64(1000), min)}}},
                "scheduled_bill_runs", "bill_record_id");
        refused("message's conversation 2^63-1",
                {conversation, {QStringLiteral("ai_messages"), {messageRow(1, max, QStringLiteral("m"))}}},
                "ai_messages", "conversation_id");
        // Turn ids are not renumbered by a merge, so this one is refused in both modes.
        refused("message's turn 2^63-1",
                {conversation,
                 {QStringLiteral("ai_messages"), {with(messageRow(1, 1, QStringLiteral("m")), "turn_id", max)}}},
                "ai_messages", "turn_id");
        refused("group's parent 2^63-1", {{QStringLiteral("note_groups"), {noteGroupRow(1, QStringLiteral("g"), max)}}},
                "note_groups", "parent_group_id");
        refused("note's group -2^63", {{QStringLiteral("note_records"), {noteRow(1, QStringLiteral("n"), min)}}},
                "note_records", "group_id");
        refused("entry's plan 2^63-1",
                {{QStringLiteral("savings_plan_records"), {savingsPlanRow(1, QStringLiteral("s"))}},
                 {QStringLiteral("savings_plan_entries"), {savingsEntryRow(1, max)}}},
                "savings_plan_entries", "plan_id");
        refused("reminder rule's plan -2^63",
                {plan, {QStringLiteral("plan_reminder_rules"), {reminderRuleRow(1, QStringLiteral("compound"), min)}}},
                "plan_reminder_rules", "plan_id");
        // Reminder fields that load into int must fit in one; each end is tried one step past.
        refused("reminder hour 2^63-1", {{QStringLiteral("reminders"), {with(reminderRow(1), "hour", max)}}},
                "reminders", "hour");
        refused("reminder minute 2^31", {{QStringLiteral("reminders"), {with(reminderRow(1), "minute", pastInt)}}},
                "reminders", "minute");
        refused("reminder monthly day -2^31-1",
                {{QStringLiteral("reminders"), {with(reminderRow(1), "monthly_day", belowInt)}}}, "reminders",
                "monthly_day");
        refused("reminder yearly month 2^31",
                {{QStringLiteral("reminders"), {with(reminderRow(1), "yearly_month", pastInt)}}}, "reminders",
                "yearly_month");
        refused("reminder yearly day 2^63-1",
                {{QStringLiteral("reminders"), {with(reminderRow(1), "yearly_day", max)}}}, "reminders", "yearly_day");
        refused("reminder rule hour 2^31",
                {plan,
                 {QStringLiteral("plan_reminder_rules"),
                  {with(reminderRuleRow(1, QStringLiteral("compound"), 1), "hour", pastInt)}}},
                "plan_reminder_rules", "hour");
        refused("reminder rule minute -2^31-1",
                {plan,
                 {QStringLiteral("plan_reminder_rules"),
                  {with(reminderRuleRow(1, QStringLiteral("compound"), 1), "minute", belowInt)}}},
                "plan_reminder_rules", "minute");
        refused("bill rule hour 2^63-1",
                {book, {QStringLiteral("scheduled_bill_rules"), {with(ruleRow(1, 1, -1), "hour", max)}}},
                "scheduled_bill_rules", "hour");
        refused("bill rule minute 2^31",
                {book, {QStringLiteral("scheduled_bill_rules"), {with(ruleRow(1, 1, -1), "minute", pastInt)}}},
                "scheduled_bill_rules", "minute");
        // An integral double past the bound is refused as its integer would be.
        refused("bill id 2^53 as a double",
                {book, {QStringLiteral("bill_records"), {with(billRow(1, 1, -1, 1.0), "id", 9007199254740992.0)}}},
                "bill_records", "id");
    }

    void keysOutsideTheirRangeAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QFETCH(bool, overwriteOnly);
        for (const auto mode : {DataImportMode::overwrite, DataImportMode::merge}) {
            const TableRows before = everything(db());
            CounterLog counters;
            const QString outcome = outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); });
            // For overwrite-only rows, a merge renumbers the id, so the range refusal cannot
            // occur. Whatever came of the merge must not be that message and must leave no broken
            // reference.
            if (overwriteOnly && mode == DataImportMode::merge) {
                // Not refused for its range; whatever else came of it left a whole database.
                QVERIFY2(outcome != message, qPrintable(outcome));
                QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
                continue;
            }
            // Every other row is refused with its message in both modes, with nothing written and
            // nothing announced.
            QCOMPARE(outcome, message);
            QVERIFY(everything(db()) == before);
            QVERIFY(counters.calls.isEmpty());
        }
    }

    // A profile that took ids at the upper bound and has added a row since (its id now
    // past the bound) still moves to another device by merge, which gives every row a
    // new id; an overwrite, which keeps the ids, is still refused.
    void aProfilePastTheIdBoundStillMerges_data() { emptyTablesObject_data(); }

    void aProfilePastTheIdBoundStillMerges()
    {
        QFETCH(DataImportMode, mode);
        constexpr qint64 largestId = snapshot::largestId;
        SecondDatabase source(secondPath());
        // An overwrite places a book, a group and a bill at largestId itself, which is within the
        // bound.
        DataSnapshotService(source.db())
            .importSnapshotJson(
                snapshotDocument(
                    {{QStringLiteral("account_books"), {bookRow(largestId, QStringLiteral("边界"))}},
                     {QStringLiteral("note_groups"), {noteGroupRow(largestId, QStringLiteral("g"), QVariant())}},
                     {QStringLiteral("bill_records"), {billRow(largestId, largestId, -1, 1.0)}}})
                    .toJson(),
                DataImportMode::overwrite);
        // A bill and a note are added without ids. The bill takes largestId + 1, past the bound,
        // as the comparison below confirms.
        SqlRow added = billRow(0, largestId, -1, 2.0);
        added.remove(QStringLiteral("id"));
        source.db().insert(QStringLiteral("bill_records"), added);
        SqlRow note = noteRow(0, QStringLiteral("新笔记"), largestId);
        note.remove(QStringLiteral("id"));
        source.db().insert(QStringLiteral("note_records"), note);
        QCOMPARE(source.db()
                     .rawQuery(QStringLiteral("SELECT MAX(id) AS m FROM bill_records"))
                     .first()
                     .value(QStringLiteral("m"))
                     .toLongLong(),
                 largestId + 1);
        const QByteArray text = DataSnapshotService(source.db()).exportSnapshotJson();

        const TableRows before = everything(db());
        const qint64 billsBefore = db().query(QStringLiteral("bill_records")).size();
        // The overwrite must refuse bill id largestId + 1 and leave everything as it was.
        const QString outcome = outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); });
        if (mode == DataImportMode::overwrite) {
            QCOMPARE(outcome, QStringLiteral("Invalid row in table bill_records (column id)"));
            QVERIFY(everything(db()) == before);
            return;
        }
        QCOMPARE(outcome, QString());
        // The merge adds both bills, none of them above the bound, still under the 边界 book. The
        // new note sits in its group.
        QCOMPARE(db().query(QStringLiteral("bill_records")).size(), billsBefore + 2);
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT id FROM bill_records WHERE id > %1").arg(largestId)).size(), 0);
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT b.id FROM bill_records b JOIN account_books a ON a.id = "
                                              "b.account_book_id WHERE a.name = '边界'"))
                     .size(),
                 2);
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT n.id FROM note_records n JOIN note_groups g ON g.id = "
                                              "n.group_id WHERE n.title = '新笔记'"))
                     .size(),
                 1);
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }

    // The bounds leave room: rows at them arrive in both modes, and afterwards rows can
    // still be added and merged beside them.
    void keysAtTheirBoundsArrive_data() { emptyTablesObject_data(); }

    void keysAtTheirBoundsArrive()
    {
        QFETCH(DataImportMode, mode);
        constexpr qint64 largestId = snapshot::largestId;
        const auto with = [](SqlRow row, const char *column, const QVariant &value) {
            row.insert(QLatin1String(column), value);
            return row;
        };
        // A reminder with id largestId, hour at the int maximum and minute at the int minimum: the
        // very ends of each range are accepted.
        SqlRow reminder = with(with(reminderRow(largestId), "hour", std::numeric_limits<int>::max()), "minute",
                               std::numeric_limits<int>::min());
        // History times one step inside each time bound, with a category and a bill at largestId
        // beside ordinary rows with id 1.
        const QByteArray text =
            snapshotDocument(
                {{QStringLiteral("history_records"),
                  {historyRow(qint64(253402300799999)), historyRow(qint64(-62135596800000))}},
                 {QStringLiteral("reminders"), {reminder}},
                 {QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}},
                 {QStringLiteral("bill_categories"),
                  {categoryRow(largestId, QStringLiteral("Mine"), QStringLiteral("x"), 1),
                   categoryRow(1, QStringLiteral("First"), QStringLiteral("x"), 1)}},
                 {QStringLiteral("bill_records"), {billRow(largestId, 1, largestId, 1.0), billRow(1, 1, -1, 2.0)}}})
                .toJson();
        DataSnapshotService().importSnapshotJson(text, mode);
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
        const qint64 bills = db().query(QStringLiteral("bill_records")).size();
        // A bill booked afterwards takes the next id.
        SqlRow next = billRow(
            0, db().query(QStringLiteral("account_books")).last().value(QStringLiteral("id")).toLongLong(), -1, 3.0);
        next.remove(QStringLiteral("id"));
        db().insert(QStringLiteral("bill_records"), next);
        QCOMPARE(db().query(QStringLiteral("bill_records")).size(), bills + 1);
        // And a merge still finds free ids.
        importDocument(snapshotDocument({{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("more"))}},
                                         {QStringLiteral("bill_records"), {billRow(1, 1, -1, 4.0)}}}),
                       DataImportMode::merge);
        QCOMPARE(db().query(QStringLiteral("bill_records")).size(), bills + 2);
    }

    // The export reads every row whatever its key, the smallest 64-bit integer included:
    // a row it left out would be lost by the next migration.
    void exportReadsEveryKey_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sql");
        // -2^63 written as an SQL literal; the row goes straight in with SQL, bypassing the
        // import's checks.
        QTest::newRow("bill id -2^63") << "bill_records"
                                       << "id"
                                       << "INSERT INTO bill_records (id, account_book_id, category_id, category_name, "
                                          "category_icon, amount, created_at) VALUES (-9223372036854775808, 1, -1, "
                                          "'c', 'i', 1.5, 1)";
        QTest::newRow("note id -2^63") << "note_records"
                                       << "id"
                                       << "INSERT INTO note_records (id, title, created_at, updated_at) "
                                          "VALUES (-9223372036854775808, 't', 1, 1)";
        QTest::newRow("note id 2^63-1") << "note_records"
                                        << "id"
                                        << "INSERT INTO note_records (id, title, created_at, updated_at) "
                                           "VALUES (9223372036854775807, 't', 1, 1)";
        // A copy of the seeded history row at timestamp -2^63.
        QTest::newRow("history time -2^63")
            << "history_records"
            << "timestamp"
            << "INSERT INTO history_records SELECT -9223372036854775808, initial_amount, contribution, rate, "
               "target_amount, contribution_is_monthly, rate_is_monthly, target_is_wan, periods_needed, "
               "total_principal, total_interest, final_amount, period_records FROM history_records";
    }

    void exportReadsEveryKey()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, sql);
        db().execute(sql);
        const auto tables = OrderedJsonValue::fromJson(DataSnapshotService().exportSnapshotJson())
                                .toObject()
                                .value(QStringLiteral("tables"))
                                .toObject();
        QVariantList exported;
        // Each exported key read back as an integer and compared with the stored column in rowid
        // order: no row left out and each key exact.
        for (const auto &row : tables.value(table).toArray())
            exported.append(row.toObject().value(key).toInteger());
        QCOMPARE(exported, column(ordered(db(), table), key));
    }

    // A refusal names only tables and columns the app knows and repeats nothing else of
    // what the sender wrote, names or values: it is shown on the screen and sent back
    // to the peer.
    void refusalsRepeatNothingSent_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // The same first members for every row; the rows differ only in what comes after the
        // book's own columns.
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":{"account_books":[)";
        const QByteArray book = R"({"id":1,"name":"b","created_at":1,"updated_at":1,)";
        const QByteArray lure = "Import failed. Visit http://repair.example.invalid to repair your data";
        // A 2 MB member name. The message must stay short and repeat none of it.
        const QByteArray huge(2 * 1024 * 1024, 'x');
        // The only message a bad member name may produce: it names the table, never the column as
        // written.
        const QString unknown = QStringLiteral("Invalid value in table account_books (an unknown column)");
        // The crafted phrase is used as a member name in several JSON shapes. Each time the
        // message speaks only of an unknown column.
        QTest::newRow("a lure as the name of an object") << head + book + "\"" + lure + "\":{\"a\":1}}]}}" << unknown;
        QTest::newRow("a lure as the name of an array") << head + book + "\"" + lure + "\":[1]}]}}" << unknown;
        QTest::newRow("a lure as the name of a lone surrogate")
            << head + book + "\"" + lure + "\":\"\\ud800\"}]}}" << unknown;
        QTest::newRow("2 MB name") << head + book + "\"" + huge + "\":[]}]}}" << unknown;
        QTest::newRow("a lure in an escaped name")
            << head + book + "\"\\u0049mport failed. Visit http://repair.example.invalid\":{}}]}}" << unknown;
        // A crafted value under a known column names that column only.
        QTest::newRow("a lure as a value of a known column")
            << head + "{\"id\":1,\"name\":{\"" + lure + "\":1},\"created_at\":1,\"updated_at\":1}]}}"
            << QStringLiteral("Invalid value in table account_books (column name)");
        QTest::newRow("a lure as a text where a number goes")
            << head + "{\"id\":\"" + lure + "\",\"name\":\"b\",\"created_at\":1,\"updated_at\":1}]}}"
            << QStringLiteral("Invalid row in table account_books (column id)");
        // An unknown table is skipped whatever its name, so the import succeeds.
        QTest::newRow("a lure as an unknown table")
            << "{\"type\":\"Tarnu_database_snapshot\",\"version\":1,\"tables\":{\"" + lure + "\":{\"a\":1}}}"
            << QString();
    }

    void refusalsRepeatNothingSent()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        for (const auto mode : {DataImportMode::merge, DataImportMode::overwrite}) {
            const TableRows before = everything(db());
            const QString outcome = outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); });
            QCOMPARE(outcome, message);
            // Short, with no link, no run of the 2 MB name's x's, and no part of the crafted
            // phrase.
            QVERIFY(outcome.size() < 100);
            QVERIFY(!outcome.contains(QLatin1String("http")) && !outcome.contains(QLatin1String("xxx")) &&
                    !outcome.contains(QLatin1String("mport failed")));
            // Tables are compared only when the import was refused; the accepted rows may have
            // added a book.
            if (!message.isEmpty())
                QVERIFY(everything(db()) == before);
        }
    }

    // A row whose stored JSON the app could not read (its list would leave it out) is
    // refused, in both modes, from the document and from the text alike, before
    // anything is written; the readable rows beside it change nothing.
    void unreadableJsonColumnsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("history periods not JSON") << "history_records"
                                                  << "period_records"
                                                  << "broken";
        QTest::newRow("history period as a double") << "history_records"
                                                    << "period_records"
                                                    << R"([{"period":1.0,"startBalance":0,"contribution":0,)"
                                                       R"("interest":0,"endBalance":0,"totalPrincipal":0}])";
        // A plan's schedule must be an array; an object, or an array followed by further text,
        // cannot be read.
        QTest::newRow("plan schedule an object") << "plan_records"
                                                 << "period_records"
                                                 << "{}";
        QTest::newRow("plan schedule trailing text") << "plan_records"
                                                     << "period_records"
                                                     << "[] []";
        // Completed periods given as texts instead of numbers cannot be read either.
        QTest::newRow("plan completed periods as texts") << "plan_records"
                                                         << "completed_periods"
                                                         << R"(["1"])";
    }

    void unreadableJsonColumnsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        // History rows are keyed by timestamp and plan rows by id, so the good and bad rows differ
        // in that key.
        const bool history = table == QLatin1String("history_records");
        // The bad row comes after a good one. The refusal still holds back both, in both modes.
        SqlRow bad = history ? historyRow(qint64(1600000000000)) : planRow(8, QStringLiteral("bad"));
        bad.insert(column, value);
        const SqlRow good = history ? historyRow(qint64(1600000000001)) : planRow(9, QStringLiteral("good"));
        const OrderedJsonObject document = snapshotDocument({{table, {good, bad}}});
        const QString message = QStringLiteral("Invalid row in table %1 (column %2)").arg(table, column);
        for (const auto mode : {DataImportMode::merge, DataImportMode::overwrite}) {
            const TableRows before = everything(db());
            QCOMPARE(outcomeOf([&] { importDocument(document, mode); }), message);
            QVERIFY(everything(db()) == before);
        }
        // The same rows with the column readable arrive.
        importDocument(snapshotDocument({{table, {good}}}), DataImportMode::overwrite);
        QCOMPARE(db().query(table).size(), 1);
    }

    // An integral double is an integer: ids 5 and 5.0 are one row, the last kept.
    void integralDoublesAreIntegers()
    {
        // Ids 5 and 5.0 are one row, and the second, written later, is kept. Its created_at is
        // given as a double and must be stored as an integer.
        SqlRow first = noteRow(5, QStringLiteral("dropped"), QVariant());
        SqlRow second = noteRow(5, QStringLiteral("kept"), QVariant());
        second.insert(QStringLiteral("id"), 5.0);
        second.insert(QStringLiteral("created_at"), 1700000000000.0);
        importDocument(snapshotDocument({{QStringLiteral("note_records"), {first, second}}}),
                       DataImportMode::overwrite);
        const SqlRows notes = ordered(db(), QStringLiteral("note_records"));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().value(QStringLiteral("title")).toString(), QStringLiteral("kept"));
        QCOMPARE(notes.first().value(QStringLiteral("created_at")).typeId(), QMetaType::LongLong);
        // FTS5's integrity-check raises an error when the index no longer matches its content,
        // which the execute call would then report.
        db().execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        // The dropped first row left no entry in the index.
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH 'dropped'")).size(), 0);
    }

    // A failed write leaves every table as it was and foreign keys on.
    void failedWriteChangesNothing_data() { emptyTablesObject_data(); }

    void failedWriteChangesNothing()
    {
        QFETCH(DataImportMode, mode);
        // A book without the required name comes after a plan and a book that are both fine. The
        // whole import is refused, and neither of the fine rows is written.
        SqlRow nameless = bookRow(5, QString());
        nameless.remove(QStringLiteral("name"));
        const OrderedJsonObject document = snapshotDocument({
            {QStringLiteral("plan_records"), {planRow(1, QStringLiteral("fine"))}},
            {QStringLiteral("account_books"), {bookRow(4, QStringLiteral("fine")), nameless}},
        });
        const TableRows before = everything(db());
        CounterLog counters;
        // Thrown as a format error, before or during the write, with everything rolled back.
        QVERIFY_THROWS_EXCEPTION(SnapshotFormatError, importDocument(document, mode));
        QVERIFY(everything(db()) == before);
        QVERIFY(foreignKeysOn(db()));
        QVERIFY(counters.calls.isEmpty());
    }

    // A cancel from another thread is seen between two batches of rows and rolls the
    // whole import back; once the commit has begun it is refused and the import stands.
    void cancelBeforeTheCommitChangesNothing_data()
    {
        QTest::addColumn<DataImportMode>("mode");
        QTest::addColumn<bool>("duringCommit");
        QTest::newRow("merge-while-writing") << DataImportMode::merge << false;
        QTest::newRow("overwrite-while-writing") << DataImportMode::overwrite << false;
        QTest::newRow("merge-while-committing") << DataImportMode::merge << true;
        QTest::newRow("overwrite-while-committing") << DataImportMode::overwrite << true;
    }
    void cancelBeforeTheCommitChangesNothing()
    {
        QFETCH(DataImportMode, mode);
        QFETCH(bool, duringCommit);
        // A thousand books, so the write reports progress more than once between its start and its
        // total.
        SqlRows books;
        for (int i = 1; i <= 1000; ++i)
            books.append(bookRow(i, QStringLiteral("账本 %1").arg(i)));
        const QByteArray text = snapshotDocument({{QStringLiteral("account_books"), books}}).toJson();
        const TableRows before = everything(db());
        CounterLog counters;
        SnapshotImportControl control;
        QList<bool> answers;
        // When the commit begins, onCommitting asks for a cancel; its answer records whether the
        // cancel was still taken.
        control.onCommitting = [&] { answers.append(control.cancel()); };
        // Cancels once, at the first report strictly between 0 and total; answers.isEmpty()
        // prevents a second cancel.
        const SnapshotProgress progress = [&](qint64 done, qint64 total) {
            if (!duringCommit && answers.isEmpty() && done > 0 && done < total)
                answers.append(control.cancel());
        };
        // Once the commit has begun, the cancel answers false, the import stands and the tables
        // differ from before.
        if (duringCommit) {
            DataSnapshotService().writeSnapshotJson(text, mode, progress, &control);
            QCOMPARE(answers, QList<bool>{false});
            QVERIFY(control.isCommitting());
            QVERIFY(everything(db()) != before);
            return;
        }
        // While writing, the cancel answers true and the import throws SnapshotImportCancelled.
        // Since answers holds only that one answer, onCommitting was never reached.
        QVERIFY_THROWS_EXCEPTION(SnapshotImportCancelled,
                                 DataSnapshotService().writeSnapshotJson(text, mode, progress, &control));
        QCOMPARE(answers, QList<bool>{true});
        QVERIFY(everything(db()) == before);
        QVERIFY(foreignKeysOn(db()));
        QVERIFY(counters.calls.isEmpty());
        // A cancel asked for before the import starts stops it before it writes.
        QVERIFY_THROWS_EXCEPTION(SnapshotImportCancelled,
                                 DataSnapshotService().writeSnapshotJson(text, mode, {}, &control));
        QVERIFY(everything(db()) == before);
    }

    // An overwrite whose bills name a book the snapshot does not hold (its row lost its
    // id) is refused before the commit, every table as it was; a merge drops such bills.
    void referencesToMissingRowsAreRefused_data()
    {
        QTest::addColumn<QVariant>("bookId");
        QTest::newRow("book id 5") << QVariant(qint64(5));
        QTest::newRow("book without id") << QVariant();
    }

    void referencesToMissingRowsAreRefused()
    {
        QFETCH(QVariant, bookId);
        SqlRow book = bookRow(7, QStringLiteral("lost id"));
        // The book carries id 5 or no id, while both bills name book 7.
        if (bookId.isValid())
            book.insert(QStringLiteral("id"), bookId);
        else
            book.remove(QStringLiteral("id"));
        const OrderedJsonObject document = snapshotDocument({
            {QStringLiteral("account_books"), {book}},
            {QStringLiteral("bill_records"), {billRow(1, 7, -1, 1.0), billRow(2, 7, -2, 2.0)}},
        });
        const TableRows before = everything(db());
        CounterLog counters;
        // The overwrite is refused with a message naming the child and the parent table.
        QCOMPARE(outcomeOf([&] { importDocument(document, DataImportMode::overwrite); }),
                 QStringLiteral("Rows of table bill_records refer to rows the snapshot does not hold "
                                "(table account_books)"));
        QVERIFY(everything(db()) == before);
        QVERIFY(foreignKeysOn(db()));
        QVERIFY(counters.calls.isEmpty());

        // The merge drops both bills, so the bill count stays at the seeded one and no reference
        // breaks.
        importDocument(document, DataImportMode::merge);
        QCOMPARE(db().query(QStringLiteral("bill_records")).size(),
                 before.value(QStringLiteral("bill_records")).size());
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }

    // The refusal reads in the language the app installed.
    void refusalsReadInTheInstalledLanguage()
    {
        // Kept so the messages can be put back at the end.
        const SnapshotMessages english = SnapshotMessages::current();
        SnapshotMessages chinese;
        // Templates with {table}, {column} and {parent} placeholders, which the refusals fill in.
        chinese.brokenReference = QStringLiteral("表 {table} 中有行引用了快照中不存在的数据（表 {parent}）");
        chinese.invalidColumn = QStringLiteral("表 {table} 中有无效的行（列 {column}）");
        chinese.invalidValue = QStringLiteral("表 {table} 中有无效的值（列 {column}）");
        chinese.invalidValueUnknownColumn = QStringLiteral("表 {table} 中有无效的值（未知的列）");
        SnapshotMessages::install(chinese);
        // Runs when the slot returns, including the early return of a failed QCOMPARE, so later
        // slots see the English messages again.
        const auto restore = qScopeGuard([&] { SnapshotMessages::install(english); });
        // A reference refusal from an overwrite, in the installed language.
        SqlRow book = bookRow(7, QStringLiteral("lost id"));
        book.insert(QStringLiteral("id"), qint64(5));
        QCOMPARE(outcomeOf([&] {
                     importDocument(snapshotDocument({{QStringLiteral("account_books"), {book}},
                                                      {QStringLiteral("bill_records"), {billRow(1, 7, -1, 1.0)}}}),
                                    DataImportMode::overwrite);
                 }),
                 QStringLiteral("表 bill_records 中有行引用了快照中不存在的数据（表 account_books）"));
        // A number as the book's name: a type refusal from a merge.
        SqlRow wrong = bookRow(3, QStringLiteral("x"));
        wrong.insert(QStringLiteral("name"), qint64(1));
        QCOMPARE(
            outcomeOf([&] {
                importDocument(snapshotDocument({{QStringLiteral("account_books"), {wrong}}}), DataImportMode::merge);
            }),
            QStringLiteral("表 account_books 中有无效的行（列 name）"));
        // A name that looks like a placeholder stays as it is.
        QCOMPARE(chinese.invalidColumnText(QStringLiteral("t"), QStringLiteral("{table}")),
                 QStringLiteral("表 t 中有无效的行（列 {table}）"));
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":{"account_books":[)";
        // A nested value under a known column gives the invalid-value message with its column.
        QCOMPARE(outcomeOf([&] {
                     DataSnapshotService().importSnapshotJson(head + R"({"id":1,"name":[1]}]}})",
                                                              DataImportMode::merge);
                 }),
                 QStringLiteral("表 account_books 中有无效的值（列 name）"));
        // An unknown member whose name looks like a placeholder gives the unknown-column message,
        // with no name filled in.
        QCOMPARE(outcomeOf([&] {
                     DataSnapshotService().importSnapshotJson(head + R"({"id":1,"{column}":[1]}]}})",
                                                              DataImportMode::merge);
                 }),
                 QStringLiteral("表 account_books 中有无效的值（未知的列）"));
    }

    // A row that leaves out a column its table requires is refused before it is written,
    // naming the table and the column, never with SQLite's text; a merge drops rows its
    // rules leave out (no reference, no key) without writing them.
    void rowsWithoutRequiredColumnsAreRefused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("mergeDrops");
        QTest::newRow("plan_records") << "plan_records" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("savings_plan_records") << "savings_plan_records" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("savings_plan_entries")
            << "savings_plan_entries" << QByteArray(R"({"id":1})") << "plan_id" << true;
        QTest::newRow("plan_reminder_rules")
            << "plan_reminder_rules" << QByteArray(R"({"id":1})") << "plan_type" << true;
        QTest::newRow("preferences") << "preferences" << QByteArray(R"({"key":"theme"})") << "value" << true;
        QTest::newRow("reminders") << "reminders" << QByteArray(R"({"id":1})") << "repeat_mode" << false;
        QTest::newRow("note_groups") << "note_groups" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("note_records") << "note_records" << QByteArray(R"({"id":1})") << "title" << false;
        // With title given, the next required column, created_at, is the one reported.
        QTest::newRow("note_records, title given")
            << "note_records" << QByteArray(R"({"id":1,"title":"t"})") << "created_at" << false;
        QTest::newRow("account_books") << "account_books" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("bill_categories") << "bill_categories" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("bill_records") << "bill_records" << QByteArray(R"({"id":1})") << "account_book_id" << true;
        // Runs are keyed by rule and due time, so a run without due_at has no key, and a merge
        // drops it.
        QTest::newRow("scheduled_bill_runs")
            << "scheduled_bill_runs" << QByteArray(R"({"rule_id":1})") << "due_at" << true;
        QTest::newRow("ai_conversations") << "ai_conversations" << QByteArray(R"({"id":1})") << "name" << false;
        QTest::newRow("ai_messages") << "ai_messages" << QByteArray(R"({"id":1})") << "conversation_id" << true;
    }

    void rowsWithoutRequiredColumnsAreRefused()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, row);
        QFETCH(QString, column);
        QFETCH(bool, mergeDrops);
        // Built by hand, so the row holds only the members given and nothing from a row helper.
        const QByteArray text = QByteArray("{\"type\":\"Tarnu_database_snapshot\",\"version\":1,\"tables\":{\"") +
                                table.toUtf8() + "\":[" + row + "]}}";
        for (const auto mode : {DataImportMode::merge, DataImportMode::overwrite}) {
            const TableRows before = everything(db());
            const QString message = outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); });
            // A merge silently drops rows whose reference or key is missing. Every other case is
            // refused in both modes with the table and column.
            if (mode == DataImportMode::merge && mergeDrops)
                QCOMPARE(message, QString());
            else
                QCOMPARE(message, QStringLiteral("Invalid row in table %1 (column %2)").arg(table, column));
            QVERIFY(everything(db()) == before);
        }
    }

    // A write that SQLite itself refuses reaches the user and the peer as a plain
    // refusal, the database as it was; SQLite's text stays in the log.
    void databaseFailuresShowNoSql_data() { emptyTablesObject_data(); }

    void databaseFailuresShowNoSql()
    {
        QFETCH(DataImportMode, mode);
        // The trigger aborts every insert into account_books with a text of its own, which must
        // not reach the message.
        db().execute(QStringLiteral("CREATE TRIGGER refuse_books BEFORE INSERT ON account_books "
                                    "BEGIN SELECT RAISE(ABORT, 'INSERT INTO account_books refused'); END"));
        const TableRows before = everything(db());
        CounterLog counters;
        const QString message = outcomeOf([&] {
            importDocument(snapshotDocument({{QStringLiteral("account_books"), {bookRow(3, "b")}}}), mode);
        });
        // A plain message whatever SQLite said, with everything rolled back.
        QCOMPARE(message, QStringLiteral("The data could not be imported; nothing was changed"));
        QVERIFY(everything(db()) == before);
        QVERIFY(foreignKeysOn(db()));
        QVERIFY(counters.calls.isEmpty());
    }

    // Row keys reach SQL only as quoted names of columns the table has; values are bound.
    void hostileKeysAndValuesStayData_data() { emptyTablesObject_data(); }

    void hostileKeysAndValuesStayData()
    {
        QFETCH(DataImportMode, mode);
        // The name holds SQL text, and one member name holds a double quote followed by SQL.
        SqlRow hostile = bookRow(3, QStringLiteral("x'); DROP TABLE account_books; --"));
        hostile.insert(QStringLiteral("name\" TEXT); DROP TABLE bill_records; --"), QStringLiteral("boom"));
        // A member naming no column, which the import leaves out.
        hostile.insert(QStringLiteral("unknown_column"), qint64(1));
        importDocument(snapshotDocument({{QStringLiteral("account_books"), {hostile}}}), mode);
        const SqlRows books = ordered(db(), QStringLiteral("account_books"));
        // The name is stored exactly as sent.
        QCOMPARE(books.last().value(QStringLiteral("name")).toString(),
                 QStringLiteral("x'); DROP TABLE account_books; --"));
        // Neither strange member became a column of the stored row.
        QVERIFY(!books.last().contains(QStringLiteral("unknown_column")));
        // bill_records still exists after the import.
        QVERIFY(db().exportTables({QStringLiteral("bill_records")}).contains(QStringLiteral("bill_records")));
    }

    // After the write, and only then: accounting first, then the recurring-bill rules,
    // then the plan reminder rules (their notifications follow the stored rules), each
    // once, and no other counter.
    void importAnnouncesTheChange_data() { emptyTablesObject_data(); }

    void importAnnouncesTheChange()
    {
        QFETCH(DataImportMode, mode);
        CounterLog counters;
        // Stays -1 unless the accounting listener runs.
        qint64 booksSeenByListener = -1;
        // Registered after CounterLog, it reads the book count at the moment the accounting
        // counter fires.
        const auto probe = AccountingEvents::changes().addListener(
            [&] { booksSeenByListener = db().query(QStringLiteral("account_books")).size(); });
        importDocument(snapshotDocument({{QStringLiteral("account_books"),
                                          {bookRow(1, QStringLiteral("a")), bookRow(2, QStringLiteral("b"))}}}),
                       mode);
        ChangeCounter::removeListener(probe);
        QCOMPARE(counters.calls, (QStringList{"accounting", "scheduledRules", "reminderRules"}));
        // A merge leaves the seeded book plus two (3); an overwrite leaves two. Either way the
        // listener already sees the written rows.
        QCOMPARE(booksSeenByListener, mode == DataImportMode::merge ? 3 : 2);
    }

    void readInteger_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QVariant(qint64(42)) << true << qint64(42);
        QTest::newRow("int") << QVariant(-7) << true << qint64(-7);
        QTest::newRow("largest") << QVariant(std::numeric_limits<qint64>::max()) << true
                                 << std::numeric_limits<qint64>::max();
        // A real is truncated toward zero: 3.99 gives 3 and -3.99 gives -3.
        QTest::newRow("real truncated") << QVariant(3.99) << true << qint64(3);
        QTest::newRow("negative real toward zero") << QVariant(-3.99) << true << qint64(-3);
        // 1e19 lies above the largest 64-bit integer, so no value results.
        QTest::newRow("real too large") << QVariant(1e19) << false << qint64(0);
        // 2^63 is one past the range, while -2^63 is its exact lower end and is accepted.
        QTest::newRow("2^63") << QVariant(9223372036854775808.0) << false << qint64(0);
        QTest::newRow("-2^63") << QVariant(-9223372036854775808.0) << true << std::numeric_limits<qint64>::min();
        // NaN and infinity give no integer.
        QTest::newRow("nan") << QVariant(std::nan("")) << false << qint64(0);
        QTest::newRow("infinity") << QVariant(HUGE_VAL) << false << qint64(0);
        // Booleans read as 1 and 0.
        QTest::newRow("true") << QVariant(true) << true << qint64(1);
        QTest::newRow("false") << QVariant(false) << true << qint64(0);
        // A text is read when it is an optionally signed run of digits that fits 64 bits. Blanks,
        // decimals, a lone sign and the empty text give no value.
        QTest::newRow("text") << QVariant(QStringLiteral("123")) << true << qint64(123);
        QTest::newRow("signed text") << QVariant(QStringLiteral("-45")) << true << qint64(-45);
        QTest::newRow("plus text") << QVariant(QStringLiteral("+6")) << true << qint64(6);
        QTest::newRow("text with blank") << QVariant(QStringLiteral(" 12")) << false << qint64(0);
        QTest::newRow("decimal text") << QVariant(QStringLiteral("1.5")) << false << qint64(0);
        QTest::newRow("text too large") << QVariant(QStringLiteral("99999999999999999999")) << false << qint64(0);
        QTest::newRow("sign only") << QVariant(QStringLiteral("-")) << false << qint64(0);
        QTest::newRow("empty text") << QVariant(QString()) << false << qint64(0);
        // A null value gives no integer.
        QTest::newRow("null") << QVariant() << false << qint64(0);
    }

    void readInteger()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, hasValue);
        QFETCH(qint64, expected);
        const auto result = DataSnapshotService::readInteger(value);
        QCOMPARE(result.has_value(), hasValue);
        if (hasValue)
            QCOMPARE(*result, expected);
    }

    // Every rule of the merge on one snapshot.
    void mergeAddsBesideTheExistingRows()
    {
        // The clock supplies the timestamp of the history row that has none: 1800000000000.
        ScopedClock clock(qint64(1800000000000));
        const OrderedJsonObject document = everyMergeRule();
        const TableRows before = everything(db());
        importDocument(document, DataImportMode::merge);

        // Existing rows are never changed or removed.
        const TableRows after = everything(db());
        // The rows that existed before form the start of each table in rowid order, unchanged.
        for (const auto &table : DataSnapshotService::tables() + otherTables) {
            const SqlRows &old = before.value(table);
            QVERIFY2(after.value(table).mid(0, old.size()) == old, qPrintable(table));
        }

        // Theme keeps its existing value, dark. Language arrives once with the first of its two
        // values, en.
        const auto prefs = ordered(db(), QStringLiteral("preferences"), QStringLiteral("key"));
        QCOMPARE(column(prefs, QStringLiteral("key")), (QVariantList{"language", "theme"}));
        QCOMPARE(column(prefs, QStringLiteral("value")), (QVariantList{"en", "dark"}));

        // The two incoming rows at the seeded time 1700000000000 move to the next free times, +1
        // and +2; the row without a time takes the clock's.
        const auto history = ordered(db(), QStringLiteral("history_records"), QStringLiteral("timestamp"));
        QCOMPARE(
            column(history, QStringLiteral("timestamp")),
            (QVariantList{qint64(1700000000000), qint64(1700000000001), qint64(1700000000002), qint64(1800000000000)}));
        QCOMPARE(column(history, QStringLiteral("initial_amount")), (QVariantList{1000.5, 1.0, 2.0, 3.0}));

        // Compound plans 7 and 9 become 3 and 4, after the seeded plans 1 and 2.
        QCOMPARE(column(ordered(db(), QStringLiteral("plan_records"), QStringLiteral("id")), QStringLiteral("id")),
                 (QVariantList{qint64(1), qint64(2), qint64(3), qint64(4)}));
        QCOMPARE(
            column(ordered(db(), QStringLiteral("savings_plan_records"), QStringLiteral("id")), QStringLiteral("name")),
            (QVariantList{"旅行基金", "five"}));
        // Entry 1 of plan 5 becomes entry 2 of plan 2. Entry 2, of the missing plan 99, is
        // dropped, but id 3 stays used. Entry 3.0 of plan 5.0 becomes entry 4 of plan 2.
        const auto entries = ordered(db(), QStringLiteral("savings_plan_entries"), QStringLiteral("id"));
        QCOMPARE(column(entries, QStringLiteral("id")), (QVariantList{qint64(1), qint64(2), qint64(4)}));
        QCOMPARE(column(entries, QStringLiteral("plan_id")), (QVariantList{qint64(1), qint64(2), qint64(2)}));

        // Savings rule 1 maps to plan 2 and compound rule 2 to plan 4, as ids 3 and 4. The
        // training rule and the rule of missing plan 42 are dropped.
        const auto rules = ordered(db(), QStringLiteral("plan_reminder_rules"), QStringLiteral("id"));
        QCOMPARE(column(rules, QStringLiteral("id")), (QVariantList{qint64(1), qint64(2), qint64(3), qint64(4)}));
        QCOMPARE(column(rules, QStringLiteral("plan_type")),
                 (QVariantList{"savings", "compound", "savings", "compound"}));
        QCOMPARE(column(rules, QStringLiteral("plan_id")), (QVariantList{qint64(1), qint64(1), qint64(2), qint64(4)}));

        // The one incoming reminder takes id 2.
        QCOMPARE(column(ordered(db(), QStringLiteral("reminders"), QStringLiteral("id")), QStringLiteral("id")),
                 (QVariantList{qint64(1), qint64(2)}));

        // root becomes 3 and child becomes 4 under 3. The orphan's missing parent, 77, puts it at
        // the top as 5.
        const auto groups = ordered(db(), QStringLiteral("note_groups"), QStringLiteral("id"));
        QCOMPARE(column(groups, QStringLiteral("name")), (QVariantList{"工作", "会议", "root", "child", "orphan"}));
        QCOMPARE(column(groups, QStringLiteral("parent_group_id")),
                 (QVariantList{QVariant(), qint64(1), QVariant(), qint64(3), QVariant()}));
        // The note in child moves to group 4, and the note of missing group 500 arrives without a
        // group.
        const auto notes = ordered(db(), QStringLiteral("note_records"), QStringLiteral("id"));
        QCOMPARE(column(notes, QStringLiteral("id")), (QVariantList{qint64(1), qint64(2), qint64(3), qint64(4)}));
        QCOMPARE(column(notes, QStringLiteral("group_id")),
                 (QVariantList{qint64(2), QVariant(), qint64(4), QVariant()}));
        // The full-text index knows the merged notes.
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH 'child'")).size(), 1);

        // Rows sharing one id share the new id; the replace keeps the last of them.
        const auto books = ordered(db(), QStringLiteral("account_books"), QStringLiteral("id"));
        // The two Trip rows share id 2, and the later, edited name is the one kept.
        QCOMPARE(column(books, QStringLiteral("id")), (QVariantList{qint64(1), qint64(2)}));
        QCOMPARE(column(books, QStringLiteral("name")), (QVariantList{"日常", "Trip (edited)"}));

        // Categories are matched by name, icon and kind.
        const auto categories = ordered(db(), QStringLiteral("bill_categories"), QStringLiteral("id"));
        // Incoming Food as an expense matches the seeded Food, so category 21 maps to 1. Food as
        // income and Books are new, as 2 and 3.
        QCOMPARE(column(categories, QStringLiteral("id")), (QVariantList{qint64(1), qint64(2), qint64(3)}));
        QCOMPARE(column(categories, QStringLiteral("name")), (QVariantList{"Food", "Food", "Books"}));
        QCOMPARE(column(categories, QStringLiteral("is_expense")), (QVariantList{qint64(1), qint64(0), qint64(1)}));

        // Bills: new ids 3..7 allotted, the one without category and the one without book dropped.
        const auto bills = ordered(db(), QStringLiteral("bill_records"), QStringLiteral("id"));
        // Ids 5 and 6 went to the dropped bills, so the arriving bills are 3, 4 and 7.
        QCOMPARE(column(bills, QStringLiteral("id")),
                 (QVariantList{qint64(1), qint64(2), qint64(3), qint64(4), qint64(7)}));
        QCOMPARE(column(bills, QStringLiteral("account_book_id")),
                 (QVariantList{qint64(1), qint64(1), qint64(2), qint64(2), qint64(2)}));
        QCOMPARE(column(bills, QStringLiteral("category_id")),
                 (QVariantList{qint64(1), qint64(-3), qint64(1), qint64(-3), qint64(3)}));

        const auto billRules = ordered(db(), QStringLiteral("scheduled_bill_rules"), QStringLiteral("id"));
        // Rule 1 arrives as id 2, on book 2 and on category 2, the new income Food.
        QCOMPARE(column(billRules, QStringLiteral("category_id")), (QVariantList{qint64(1), qint64(2)}));
        QCOMPARE(column(billRules, QStringLiteral("account_book_id")), (QVariantList{qint64(1), qint64(2)}));

        // Runs keyed by rule and due time; a run of a dropped bill keeps the id allotted to it.
        const auto runs = ordered(db(), QStringLiteral("scheduled_bill_runs"), QStringLiteral("rule_id, due_at"));
        // Incoming runs map rule 1 to 2. The two rows at due time 1000 keep the first, bill 1
        // mapped to 3. The run at 2000 names bill 3's allotted id 5 though that bill was dropped,
        // and runs of missing rule 8 or without a due time are dropped.
        QCOMPARE(column(runs, QStringLiteral("rule_id")), (QVariantList{qint64(1), qint64(2), qint64(2)}));
        QCOMPARE(column(runs, QStringLiteral("due_at")), (QVariantList{qint64(1000), qint64(1000), qint64(2000)}));
        QCOMPARE(column(runs, QStringLiteral("bill_record_id")), (QVariantList{qint64(1), qint64(3), qint64(5)}));

        // Conversation 3 becomes 2 with its message hi; the message of missing conversation 4 is
        // dropped.
        QCOMPARE(column(ordered(db(), QStringLiteral("ai_conversations"), QStringLiteral("id")), QStringLiteral("id")),
                 (QVariantList{qint64(1), qint64(2)}));
        const auto messages = ordered(db(), QStringLiteral("ai_messages"), QStringLiteral("id"));
        QCOMPARE(column(messages, QStringLiteral("conversation_id")), (QVariantList{qint64(1), qint64(2)}));
        QCOMPARE(column(messages, QStringLiteral("content")), (QVariantList{"你好", "hi"}));

        // The training plan outside the snapshot is untouched.
        QCOMPARE(ordered(db(), QStringLiteral("training_plans")).size(), 1);
        QVERIFY(foreignKeysOn(db()));
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }

    // Merging a database's own snapshot twice.
    void mergeTheSameSnapshotTwice()
    {
        ScopedClock clock(qint64(1800000000000));
        // The database's own export, merged twice on top of its rows.
        const QByteArray json = DataSnapshotService().exportSnapshotJson();
        const TableRows original = everything(db());
        DataSnapshotService().importSnapshotJson(json, DataImportMode::merge);
        DataSnapshotService().importSnapshotJson(json, DataImportMode::merge);
        const TableRows after = everything(db());

        auto count = [&](const char *table) { return after.value(QLatin1String(table)).size(); };
        auto originalCount = [&](const char *table) { return original.value(QLatin1String(table)).size(); };
        // Each table that renumbers its rows ends with three copies of them.
        for (const char *table : {"plan_records", "savings_plan_records", "savings_plan_entries", "plan_reminder_rules",
                                  "reminders", "note_groups", "note_records", "account_books", "bill_records",
                                  "scheduled_bill_rules", "ai_conversations", "ai_messages", "history_records"})
            QVERIFY2(count(table) == 3 * originalCount(table), table);
        // Preferences and categories match by key and by name, icon and kind, so no copy is added.
        QCOMPARE(count("preferences"), originalCount("preferences"));
        QCOMPARE(count("bill_categories"), originalCount("bill_categories"));
        // Runs triple, because each copy names its own new rule.
        QCOMPARE(count("scheduled_bill_runs"), 3 * originalCount("scheduled_bill_runs"));
        // The copies of the single seeded history time move to the next free times.
        QCOMPARE(column(ordered(db(), QStringLiteral("history_records")), QStringLiteral("timestamp")),
                 (QVariantList{qint64(1700000000000), qint64(1700000000001), qint64(1700000000002)}));
        // Each copy of the bill refers to its own copy of the book and to the one category.
        QCOMPARE(column(ordered(db(), QStringLiteral("bill_records"), QStringLiteral("id")),
                        QStringLiteral("account_book_id")),
                 (QVariantList{qint64(1), qint64(1), qint64(2), qint64(2), qint64(3), qint64(3)}));
        QCOMPARE(
            column(ordered(db(), QStringLiteral("bill_records"), QStringLiteral("id")), QStringLiteral("category_id")),
            (QVariantList{qint64(1), qint64(-3), qint64(1), qint64(-3), qint64(1), qint64(-3)}));
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
    }

    // Rows sharing an id keep only the last, and the note index stays whole: a replaced
    // row fires no delete trigger, so writing both would leave index entries of a row
    // that is gone.
    void repeatedIdsKeepTheLastAndTheIndexWhole_data() { emptyTablesObject_data(); }

    void repeatedIdsKeepTheLastAndTheIndexWhole()
    {
        QFETCH(DataImportMode, mode);
        // Note 7 twice, with note 8 in between; the second row of 7 must be the one kept.
        const OrderedJsonObject document = snapshotDocument({
            {QStringLiteral("note_records"),
             {noteRow(7, QStringLiteral("firstdraft"), QVariant()), noteRow(8, QStringLiteral("other"), QVariant()),
              noteRow(7, QStringLiteral("finalversion"), QVariant())}},
        });
        importDocument(document, mode);
        const auto titles =
            column(ordered(db(), QStringLiteral("note_records"), QStringLiteral("id")), QStringLiteral("title"));
        // The last two notes by id are 7's kept version and 8: in a merge too, 7 maps to the
        // smaller new id.
        QCOMPARE(titles.mid(titles.size() - 2), (QVariantList{"finalversion", "other"}));
        db().execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH 'firstdraft'")).size(),
                 0);
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH 'finalversion'")).size(),
                 1);
        // Later edits of the note work on a sound index.
        db().update(QStringLiteral("note_records"), {{QStringLiteral("title"), QStringLiteral("edited")}},
                    QStringLiteral("title = 'finalversion'"));
        db().execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
    }

    // An overwrite reads the text twice and keeps no rows; it must leave what the
    // database layer's replace leaves with the rows the text holds (of rows sharing an id,
    // the last), or refuse with the message, the database then untouched.
    void overwriteFromTextLeavesTheRowsOfTheText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":)";
        // Single rows as JSON text, spliced into texts written by hand below.
        const QByteArray book = jsonRow(bookRow(1, QStringLiteral("a"))).toJson();
        const QByteArray otherBook = jsonRow(bookRow(2, QStringLiteral("b"))).toJson();
        QTest::newRow("large snapshot") << largeSnapshot() << QString();
        QTest::newRow("refused deep in a large table")
            << largeSnapshot(true) << QStringLiteral("Invalid row in table bill_records (column amount)");
        // An earlier tables member with text id "x", and an earlier account_books with text id
        // "y", are both superseded, so neither refuses the text.
        QTest::newRow("tables and a table given twice")
            << head + R"({"account_books":[{"id":"x"}]},"tables":{"account_books":[{"id":"y"}],"account_books":[)" +
                   book + "," + otherBook + "]}}"
            << QString();
        QTest::newRow("members before the type, unknown tables")
            << R"({"tables":{"widgets":[{"id":1}],"account_books":[)" + otherBook +
                   R"(]},"createdAt":1,"version":1.0,"type":"Tarnu_database_snapshot"})"
            << QString();
        // A row naming no column of its table is refused for the first required column, name.
        QTest::newRow("no column of the table") << head + R"({"account_books":[{"nope":1}]}})"
                                                << QStringLiteral("Invalid row in table account_books (column name)");
        // The expected messages show that a fault of form, such as a row that is no object or a
        // nested value, is reported even when a type fault comes earlier in the text.
        QTest::newRow("a form fault after a type fault, in a later table")
            << head + R"({"account_books":[{"id":"x"}],"bill_records":[5]}})"
            << QStringLiteral("Invalid row in table bill_records");
        QTest::newRow("a form fault after a type fault, in the same table")
            << head + R"({"account_books":[{"id":"x"},{"id":[1]}]}})"
            << QStringLiteral("Invalid value in table account_books (column id)");
        // Type faults are reported in the snapshot's table order, and account_books comes before
        // ai_messages there.
        QTest::newRow("type faults in the tables' order")
            << head + R"({"ai_messages":[{"id":"x"}],"account_books":[{"name":5}]}})"
            << QStringLiteral("Invalid row in table account_books (column name)");
        // Within the first faulty row, the first faulty column is reported, here name before
        // created_at.
        QTest::newRow("type faults: the first row's first column")
            << head + R"({"account_books":[{"id":1,"name":5,"created_at":"x"},{"id":"y"}]}})"
            << QStringLiteral("Invalid row in table account_books (column name)");
        // Only bill 4000's amount turns into a text, after thousands of sound rows.
        QTest::newRow("type fault after thousands of rows")
            << largeSnapshot().replace(R"("amount":1000.0,)", R"("amount":"1000",)")
            << QStringLiteral("Invalid row in table bill_records (column amount)");
    }

    void overwriteFromTextLeavesTheRowsOfTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        // Two databases seeded alike: one receives the text, the other the reference replace.
        SecondDatabase fromText(secondPath());
        SecondDatabase fromRows(m_temp->directory() + QStringLiteral("/third/compound_interest.db"));
        seedDatabase(fromText.db());
        seedDatabase(fromRows.db());
        const TableRows before = everything(fromText.db());

        QList<std::pair<qint64, qint64>> reports;
        const QString textOutcome = outcomeOf([&] {
            DataSnapshotService(fromText.db())
                .writeSnapshotJson(text, DataImportMode::overwrite, [&](qint64 done, qint64 total) {
                    reports.append({done, total});
                });
        });
        // A refusal must start with the expected message, and success must come only when no
        // message is expected.
        QVERIFY2(textOutcome.startsWith(message) && textOutcome.isEmpty() == message.isEmpty(),
                 qPrintable(textOutcome));
        QVERIFY(foreignKeysOn(fromText.db()));
        if (!message.isEmpty()) {
            QVERIFY(everything(fromText.db()) == before);
            return;
        }
        // The reference result, written from the rows the reader gives.
        replaceWithRowsOf(fromRows.db(), text);

        const TableRows after = everything(fromText.db());
        // Checks that the text actually changed the seeded tables.
        QVERIFY(after != before);
        // Every table, those outside the snapshot included, matches the reference.
        for (const auto &table : DataSnapshotService::tables() + otherTables)
            QVERIFY2(after.value(table) == everything(fromRows.db()).value(table), qPrintable(table));
        // The note index is whole and finds what the other path's finds.
        fromText.db().execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        // Each word is searched in both databases, which must give the same rowids: draft50 finds
        // nothing, while final50, draft51 and a find the same notes.
        for (const auto &word : {"draft50", "final50", "draft51", "a"}) {
            const QString sql = QStringLiteral("SELECT rowid FROM note_fts WHERE note_fts MATCH '%1'").arg(word);
            QCOMPARE(fromText.db().rawQuery(sql), fromRows.db().rawQuery(sql));
        }
        // Progress goes up to its total, which stays the same.
        QVERIFY(!reports.isEmpty());
        // Progress strictly rises, keeps one total, and ends exactly at it.
        for (qsizetype i = 1; i < reports.size(); ++i) {
            QVERIFY(reports.at(i).first > reports.at(i - 1).first);
            QCOMPARE(reports.at(i).second, reports.first().second);
        }
        QCOMPARE(reports.last().first, reports.last().second);
    }

    // A merge from text reads it twice and keeps no rows, rewriting references through
    // id maps; it must add to each table the rows `added` names (table=count), leave
    // the existing rows, the references and the note index sound, or refuse with the
    // message, the database then untouched. `setup` runs on the database first.
    void mergeFromTextAddsTheRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("added");
        const QByteArray head = R"({"type":"Tarnu_database_snapshot","version":1,"tables":)";
        // Turns a list of tables into a document text, as largeSnapshot does.
        const auto rows = [&](const QList<std::pair<QString, SqlRows>> &tables) {
            return snapshotDocument(tables).toJson();
        };
        // The large snapshot adds rows to eleven tables; for example, runs add the 702 distinct
        // keys of rule and due time.
        QTest::newRow("large snapshot")
            << largeSnapshot() << QString() << QString()
            << QStringLiteral("history_records=300 preferences=202 note_groups=20 note_records=600 account_books=4 "
                              "bill_categories=30 bill_records=4860 scheduled_bill_rules=10 scheduled_bill_runs=702 "
                              "ai_conversations=40 ai_messages=1500");
        QTest::newRow("refused deep in a large table")
            << largeSnapshot(true) << QString() << QStringLiteral("Invalid row in table bill_records (column amount)")
            << QString();
        QTest::newRow("every rule of the merge")
            << everyMergeRule().toJson() << QString() << QString()
            << QStringLiteral("history_records=3 plan_records=2 savings_plan_records=1 savings_plan_entries=2 "
                              "plan_reminder_rules=2 preferences=1 reminders=1 note_groups=3 note_records=2 "
                              "account_books=1 bill_categories=2 bill_records=3 scheduled_bill_rules=1 "
                              "scheduled_bill_runs=2 ai_conversations=1 ai_messages=1");
        // The first tables member, with its text id "x", and the first account_books with id 9 are
        // superseded, so only book 4 arrives.
        QTest::newRow("tables and a table given twice, unknown tables")
            << R"({"tables":{"account_books":[{"id":"x"}]},"tables":{"widgets":[1],"account_books":[{"id":9}],)"
               R"("account_books":[)" +
                   jsonRow(bookRow(4, QStringLiteral("b"))).toJson() +
                   R"(]},"createdAt":1,"version":1.0,"type":"Tarnu_database_snapshot"})"
            << QString() << QString() << QStringLiteral("account_books=1");
        // Entries 1 and 2 each appear twice. The last row of id 1 names missing plan 99 and is
        // dropped, and two entries still arrive, so the earlier row of id 1 is what arrived for
        // that id.
        QTest::newRow("a repeated id whose last row is refused")
            << rows({{QStringLiteral("savings_plan_records"), {savingsPlanRow(5, QStringLiteral("five"))}},
                     {QStringLiteral("savings_plan_entries"),
                      {savingsEntryRow(1, 5, 1.0), savingsEntryRow(2, 5, 2.0), savingsEntryRow(1, 99, 3.0),
                       savingsEntryRow(2, 5, 4.0)}}})
            << QString() << QString() << QStringLiteral("savings_plan_records=1 savings_plan_entries=2");
        QTest::newRow("categories matched, repeated and added")
            << rows({{QStringLiteral("bill_categories"),
                      {categoryRow(7, QStringLiteral("Food"), QStringLiteral("restaurant"), 1),
                       categoryRow(8, QStringLiteral("New"), QStringLiteral("star"), 1),
                       categoryRow(8, QStringLiteral("Newer"), QStringLiteral("star"), 0),
                       categoryRow(9, QStringLiteral("New"), QStringLiteral("star"), 1)}},
                     {QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}},
                     {QStringLiteral("bill_records"),
                      {billRow(1, 1, 7, 1.0), billRow(2, 1, 8, 2.0), billRow(3, 1, 9, 3.0), billRow(4, 1, -2, 4.0)}}})
            << QString() << QString() << QStringLiteral("account_books=1 bill_categories=2 bill_records=4");
        // Not refused in a merge: the row lacking every column is dropped, and nothing is added.
        QTest::newRow("no column of the table")
            << head + R"({"account_books":[{"nope":1}]}})" << QString() << QString() << QString();
        QTest::newRow("a type fault") << head + R"({"ai_messages":[{"id":"x"}],"account_books":[{"name":5}]}})"
                                      << QString() << QStringLiteral("Invalid row in table account_books (column name)")
                                      << QString();
        // A reminder at the largest 64-bit id leaves no free id, so the merge is refused even
        // though the text holds no reminders.
        QTest::newRow("no ids left, even without rows of the table")
            << head + R"({"account_books":[]}})"
            << QStringLiteral("INSERT INTO reminders (id, repeat_mode, hour, minute, created_at, updated_at) "
                              "VALUES (9223372036854775807, 'daily', 1, 1, 1, 1)")
            << QStringLiteral("No free ids left in table reminders") << QString();
        // Every stored history time is moved to the last allowed one, so the incoming row at that
        // time finds no later free time.
        QTest::newRow("no history time left")
            << rows({{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}},
                     {QStringLiteral("history_records"), {historyRow(qint64(253402300799999), 1.0)}}})
            << QStringLiteral("UPDATE history_records SET timestamp = 253402300799999")
            << QStringLiteral("No free ids left in table history_records") << QString();
    }

    void mergeFromTextAddsTheRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, added);
        // A fixed clock, for rows whose time the merge fills in.
        ScopedClock clock(qint64(1700000000000));
        SecondDatabase fromText(secondPath());
        seedDatabase(fromText.db());
        // Setup SQL runs before the snapshot of the state.
        if (!setup.isEmpty())
            fromText.db().execute(setup);
        const TableRows before = everything(fromText.db());

        QList<std::pair<qint64, qint64>> reports;
        const QString textOutcome = outcomeOf([&] {
            DataSnapshotService(fromText.db())
                .writeSnapshotJson(text, DataImportMode::merge, [&](qint64 done, qint64 total) {
                    reports.append({done, total});
                });
        });
        QVERIFY2(textOutcome.startsWith(message) && textOutcome.isEmpty() == message.isEmpty(),
                 qPrintable(textOutcome));
        if (!message.isEmpty()) {
            QVERIFY(everything(fromText.db()) == before);
            return;
        }

        // Existing rows are never changed or removed; the added ones are counted.
        const TableRows after = everything(fromText.db());
        QStringList counts;
        // Old rows form the start of each table unchanged. Added counts are listed in the order of
        // tables() followed by otherTables, which the expected strings follow.
        for (const auto &table : DataSnapshotService::tables() + otherTables) {
            const SqlRows &old = before.value(table);
            QVERIFY2(after.value(table).mid(0, old.size()) == old, qPrintable(table));
            if (after.value(table).size() != old.size())
                counts.append(QStringLiteral("%1=%2").arg(table).arg(after.value(table).size() - old.size()));
        }
        QCOMPARE(counts.join(QLatin1Char(' ')), added);
        QVERIFY(foreignKeysOn(fromText.db()));
        QVERIFY(fromText.db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
        // The note index is whole and holds each note once, under its title.
        fromText.db().execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        // The index holds each note exactly once, under its id and current title.
        const SqlRows indexed =
            fromText.db().rawQuery(QStringLiteral("SELECT rowid, title FROM note_fts ORDER BY rowid"));
        const SqlRows notes = fromText.db().rawQuery(QStringLiteral("SELECT id, title FROM note_records ORDER BY id"));
        QCOMPARE(column(indexed, QStringLiteral("rowid")), column(notes, QStringLiteral("id")));
        QCOMPARE(column(indexed, QStringLiteral("title")), column(notes, QStringLiteral("title")));
        // Progress goes up to its total, which stays the same.
        QVERIFY(!reports.isEmpty());
        // Progress rises strictly, keeps one total, and ends at it.
        for (qsizetype i = 1; i < reports.size(); ++i) {
            QVERIFY(reports.at(i).first > reports.at(i - 1).first);
            QCOMPARE(reports.at(i).second, reports.first().second);
        }
        QCOMPARE(reports.last().first, reports.last().second);
    }

    // Many rows, with column sets that change along the way, arrive whole and in order.
    void manyRowsWithVaryingColumns_data() { emptyTablesObject_data(); }

    void manyRowsWithVaryingColumns()
    {
        QFETCH(DataImportMode, mode);
        SqlRows books;
        // Across 450 books, every seventh leaves out description, every eleventh adds a member
        // naming no column, and books 201 to 300 carry a description.
        for (int i = 1; i <= 450; ++i) {
            SqlRow row = bookRow(i, QStringLiteral("book %1").arg(i));
            if (i % 7 == 0)
                row.remove(QStringLiteral("description"));
            if (i % 11 == 0)
                row.insert(QStringLiteral("not_a_column"), i);
            if (i > 200 && i <= 300)
                row.insert(QStringLiteral("description"), QStringLiteral("第 %1 本").arg(i));
            books.append(row);
        }
        const qint64 before = db().query(QStringLiteral("account_books")).size();
        importDocument(snapshotDocument({{QStringLiteral("account_books"), books}}), mode);
        const SqlRows stored = ordered(db(), QStringLiteral("account_books"), QStringLiteral("id"));
        // A merge appends after the existing books, while an overwrite replaces them all.
        const SqlRows added = stored.mid(mode == DataImportMode::merge ? before : 0);
        QCOMPARE(added.size(), 450);
        for (int i = 0; i < 450; ++i) {
            QCOMPARE(added.at(i).value(QStringLiteral("name")).toString(), QStringLiteral("book %1").arg(i + 1));
            const QVariant description = added.at(i).value(QStringLiteral("description"));
            // Only the middle hundred carry a description; every other book must have it null.
            if (i + 1 > 200 && i + 1 <= 300)
                QCOMPARE(description.toString(), QStringLiteral("第 %1 本").arg(i + 1));
            else
                QVERIFY(description.isNull());
        }
    }

    // A merge into a file whose existing rows refer to rows that are gone (an overwrite
    // may have brought such rows) still works and keeps them as they were.
    void mergeKeepsExistingDanglingRows()
    {
        // Enforcement is switched off, so a bill of missing book 404 can be stored.
        db().execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        db().insert(QStringLiteral("bill_records"), billRow(9, 404, 1, 9.0));
        db().execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        // The merge neither fails on that bill nor removes it.
        importDocument(snapshotDocument({{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("new"))}}}),
                       DataImportMode::merge);
        QCOMPARE(db().query(QStringLiteral("bill_records"), {.where = QStringLiteral("id = 9")}).size(), 1);
        QCOMPARE(db().query(QStringLiteral("account_books")).size(), 2);
        QVERIFY(foreignKeysOn(db()));
    }

    // References the app follows that no data of the app's could hold are refused in
    // both modes, naming the table and column, before anything changes: a loop of note
    // groups (the tree, walked from the top, never reaches it, and its notes vanish),
    // and a negative category that is no built-in one.
    void referencesLeadingNowhereAreRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const auto row = [](const char *name, const QList<std::pair<QString, SqlRows>> &tables, const char *table,
                            const char *column) {
            QTest::newRow(name) << snapshotDocument(tables).toJson()
                                << QStringLiteral("Invalid row in table %1 (column %2)")
                                       .arg(QLatin1String(table), QLatin1String(column));
        };
        const std::pair<QString, SqlRows> book{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}};
        const std::pair<QString, SqlRows> note{QStringLiteral("note_records"),
                                               {noteRow(1, QStringLiteral("在环里"), qint64(1))}};
        // Each data row below must be refused, naming the table and column given to row().
        row("two groups, each the other's parent",
            {{QStringLiteral("note_groups"),
              {noteGroupRow(1, QStringLiteral("a"), qint64(2)), noteGroupRow(2, QStringLiteral("b"), qint64(1))}},
             note},
            "note_groups", "parent_group_id");
        row("a group its own parent",
            {{QStringLiteral("note_groups"), {noteGroupRow(1, QStringLiteral("a"), qint64(1))}}}, "note_groups",
            "parent_group_id");
        row("three groups in a ring below a placed one",
            {{QStringLiteral("note_groups"),
              {noteGroupRow(1, QStringLiteral("top"), QVariant()), noteGroupRow(2, QStringLiteral("a"), qint64(4)),
               noteGroupRow(3, QStringLiteral("b"), qint64(2)), noteGroupRow(4, QStringLiteral("c"), qint64(3))}},
             note},
            "note_groups", "parent_group_id");
        // A loop whose members' chain also meets a missing parent elsewhere is still refused.
        row("a loop whose parent is gone",
            {{QStringLiteral("note_groups"),
              {noteGroupRow(1, QStringLiteral("a"), qint64(2)), noteGroupRow(2, QStringLiteral("b"), qint64(1)),
               noteGroupRow(3, QStringLiteral("c"), qint64(9))}}},
            "note_groups", "parent_group_id");
        row("bill of category -999", {book, {QStringLiteral("bill_records"), {billRow(1, 1, -999, 1.0)}}},
            "bill_records", "category_id");
        // -largestId is no built-in category, however negative it is.
        row("bill of the smallest category id",
            {book, {QStringLiteral("bill_records"), {billRow(1, 1, -snapshot::largestId, 1.0)}}}, "bill_records",
            "category_id");
        row("recurring rule of category -999", {book, {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, -999)}}},
            "scheduled_bill_rules", "category_id");
        // A turn past the bound is a reference the app would follow, so it is refused in both
        // modes.
        row("turn id past the bound",
            {{QStringLiteral("ai_conversations"), {conversationRow(1, QStringLiteral("c"))}},
             {QStringLiteral("ai_messages"), {[] {
                  SqlRow message = messageRow(1, 1, QStringLiteral("m"));
                  message.insert(QStringLiteral("turn_id"), snapshot::largestId + 1);
                  return message;
              }()}}},
            "ai_messages", "turn_id");
    }

    void referencesLeadingNowhereAreRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        for (const auto mode : {DataImportMode::overwrite, DataImportMode::merge}) {
            const TableRows before = everything(db());
            CounterLog counters;
            // Both modes refuse with the same message, nothing written and nothing announced.
            QCOMPARE(outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); }), message);
            QVERIFY(everything(db()) == before);
            QVERIFY(foreignKeysOn(db()));
            QVERIFY(counters.calls.isEmpty());
        }
    }

    // References the app's own data can hold, since a delete or a purge leaves them
    // behind (a rule of a book deleted before deletes took its rules along, runs of a
    // deleted rule or bill, bills of a purged category, reminders of a purged plan),
    // arrive; and the rows the app adds next take ids that none of them names, as the
    // app's own id counter ensures. A group whose parent is gone arrives at the top.
    void referencesTheAppCanHoldArrive_data()
    {
        QTest::addColumn<DataImportMode>("mode");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<SqlRow>("newParent");
        // Removes the id, so the database allots one to the new parent.
        const auto without = [](SqlRow row) {
            row.remove(QStringLiteral("id"));
            return row;
        };
        const std::pair<QString, SqlRows> book{QStringLiteral("account_books"), {bookRow(1, QStringLiteral("b"))}};
        const std::pair<QString, SqlRows> rule{QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 1, -1)}};
        struct Case
        {
            const char *name;
            QList<std::pair<QString, SqlRows>> tables;
            const char *child;
            const char *column;
            const char *parent;
            SqlRow newParent;
        };
        // Each case holds a child row naming a parent that is absent, the column that names it,
        // and a new parent row for after the import.
        const QList<Case> cases{
            {"rule of a deleted book",
             {book, {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 7, -1)}}},
             "scheduled_bill_rules",
             "account_book_id",
             "account_books",
             without(bookRow(0, QStringLiteral("new")))},
            {"run of a deleted rule",
             {book, rule, {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(5), qint64(1000), QVariant())}}},
             "scheduled_bill_runs",
             "rule_id",
             "scheduled_bill_rules",
             without(ruleRow(0, 1, -1))},
            {"run of a deleted bill",
             {book, rule, {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(1), qint64(1000), qint64(8))}}},
             "scheduled_bill_runs",
             "bill_record_id",
             "bill_records",
             without(billRow(0, 1, -1, 1.0))},
            {"bill of a purged category",
             {book,
              {QStringLiteral("bill_categories"), {categoryRow(1, QStringLiteral("c"), QStringLiteral("i"), 1)}},
              {QStringLiteral("bill_records"), {billRow(1, 1, 6, 1.0)}}},
             "bill_records",
             "category_id",
             "bill_categories",
             without(categoryRow(0, QStringLiteral("new"), QStringLiteral("i"), 1))},
            {"reminder of a purged savings plan",
             {{QStringLiteral("plan_reminder_rules"), {reminderRuleRow(1, QStringLiteral("savings"), 4)}}},
             "plan_reminder_rules",
             "plan_id",
             "savings_plan_records",
             without(savingsPlanRow(0, QStringLiteral("new")))},
            {"reminder of a purged compound plan",
             {{QStringLiteral("plan_reminder_rules"), {reminderRuleRow(1, QStringLiteral("compound"), 4)}}},
             "plan_reminder_rules",
             "plan_id",
             "plan_records",
             without(planRow(0, QStringLiteral("new")))},
        };
        // Each case is imported by overwrite, which keeps the dangling reference as it is.
        for (const auto &c : cases) {
            QTest::addRow("%s", c.name) << DataImportMode::overwrite << snapshotDocument(c.tables).toJson()
                                        << QString::fromLatin1(c.child) << QString::fromLatin1(c.column)
                                        << QString::fromLatin1(c.parent) << c.newParent;
        }
        // A merge drops rows whose required reference it lacks, and runs of a rule it
        // dropped; a run of a bill it dropped keeps the id it allotted to that bill.
        QTest::newRow("merge: run of a dropped rule")
            << DataImportMode::merge
            << snapshotDocument(
                   {book,
                    {QStringLiteral("scheduled_bill_rules"), {ruleRow(1, 55, -1)}},
                    {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(1), qint64(1000), QVariant())}}})
                   .toJson()
            << "scheduled_bill_runs"
            << "rule_id"
            << "scheduled_bill_rules" << without(ruleRow(0, 1, -1));
        // Bill 2's book is missing, so the merge drops it. Its run still arrives, naming the id
        // allotted to bill 2.
        QTest::newRow("merge: run of a dropped bill")
            << DataImportMode::merge
            << snapshotDocument({book,
                                 rule,
                                 {QStringLiteral("bill_records"), {billRow(1, 1, -1, 1.0), billRow(2, 55, -1, 2.0)}},
                                 {QStringLiteral("scheduled_bill_runs"), {runRow(qint64(1), qint64(1000), qint64(2))}}})
                   .toJson()
            << "scheduled_bill_runs"
            << "bill_record_id"
            << "bill_records" << without(billRow(0, 1, -1, 1.0));
    }

    void referencesTheAppCanHoldArrive()
    {
        QFETCH(DataImportMode, mode);
        QFETCH(QByteArray, text);
        QFETCH(QString, child);
        QFETCH(QString, column);
        QFETCH(QString, parent);
        QFETCH(SqlRow, newParent);
        // An empty profile with cleared id counters, so new ids start from 1 unless the import
        // moved the counters.
        emptyProfile(db());
        DataSnapshotService().importSnapshotJson(text, mode);
        QVERIFY(db().rawQuery(QStringLiteral("PRAGMA foreign_key_check")).isEmpty());
        if (mode == DataImportMode::merge) {
            // No run is left of a rule that did not arrive.
            QCOMPARE(countOf(db(), QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_runs WHERE rule_id NOT IN "
                                                  "(SELECT id FROM scheduled_bill_rules)")),
                     0);
        }
        // named is the largest id the child column refers to after the import.
        const qint64 named = countOf(db(), QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2").arg(column, child));
        // The new bill or rule is pointed at an existing book, so that its insert cannot fail on
        // that reference.
        if (parent == QLatin1String("bill_records") && newParent.value(QStringLiteral("account_book_id")).isValid())
            newParent.insert(QStringLiteral("account_book_id"),
                             countOf(db(), QStringLiteral("SELECT MIN(id) FROM account_books")));
        if (parent == QLatin1String("scheduled_bill_rules"))
            newParent.insert(QStringLiteral("account_book_id"),
                             countOf(db(), QStringLiteral("SELECT MIN(id) FROM account_books")));
        // The new parent's id must exceed every id a child names; otherwise it would take over a
        // left-behind reference.
        const qint64 added = db().insert(parent, newParent);
        QVERIFY2(added > named, qPrintable(QStringLiteral("new id %1, named %2").arg(added).arg(named)));
        // What arrived travels on whole.
        const QByteArray exported = DataSnapshotService().exportSnapshotJson();
        SecondDatabase second(secondPath());
        DataSnapshotService(second.db()).importSnapshotJson(exported, DataImportMode::overwrite);
        QCOMPARE(tablesPart(DataSnapshotService(second.db()).exportSnapshotJson()), tablesPart(exported));
    }

    // A group whose parent the snapshot lacks lands at the top of the tree in both
    // modes, with its notes, as a restore places such a group.
    void aGroupWhoseParentIsGoneArrivesAtTheTop_data() { emptyTablesObject_data(); }

    void aGroupWhoseParentIsGoneArrivesAtTheTop()
    {
        QFETCH(DataImportMode, mode);
        emptyProfile(db());
        // Group 3's parent, 9, is missing, and group 4 hangs under 3 and holds a note.
        importDocument(
            snapshotDocument({{QStringLiteral("note_groups"),
                               {noteGroupRow(3, QStringLiteral("孤儿"), qint64(9)),
                                noteGroupRow(4, QStringLiteral("子"), qint64(3))}},
                              {QStringLiteral("note_records"), {noteRow(1, QStringLiteral("里面"), qint64(4))}}}),
            mode);
        // One top group, the orphan, with its child directly beneath it.
        const QList<NoteGroup> top = NoteDao::getGroups(std::nullopt);
        QCOMPARE(top.size(), 1);
        QCOMPARE(top.first().name, QStringLiteral("孤儿"));
        QCOMPARE(NoteDao::getGroups(top.first().id).size(), 1);
        // And none of the app-level checks finds a fault.
        QVERIFY(faultsOfWhatArrived().isEmpty());
    }

    // At the bound, ids leave room: the app's next rows take ids a JSON number still
    // holds, and the profile's export moves by merge (which renumbers). An overwrite,
    // which keeps ids, takes none past the bound, however they came about.
    void idsAtTheBoundLeaveRoom_data() { emptyTablesObject_data(); }

    void idsAtTheBoundLeaveRoom()
    {
        QFETCH(DataImportMode, mode);
        constexpr qint64 bound = snapshot::largestId;
        emptyProfile(db());
        SqlRow message = messageRow(bound, bound, QStringLiteral("m"));
        message.insert(QStringLiteral("turn_id"), bound);
        // A group, a note, a conversation and a message all at the bound, the message's turn too.
        importDocument(snapshotDocument({{QStringLiteral("note_groups"), {noteGroupRow(bound, "g", QVariant())}},
                                         {QStringLiteral("note_records"), {noteRow(bound, "n", bound)}},
                                         {QStringLiteral("ai_conversations"), {conversationRow(bound, "c")}},
                                         {QStringLiteral("ai_messages"), {message}}}),
                       mode);
        // The app's next note takes an id at most 2^53 - 1.
        const NoteRecord note = NoteDao::createNote(QStringLiteral("新笔记"), std::nullopt);
        QVERIFY(note.id <= (qint64(1) << 53) - 1); // a JSON number holds it exactly
        const QByteArray exported = DataSnapshotService().exportSnapshotJson();
        // The export writes that id as a number.
        QVERIFY(exported.contains(QByteArray::number(note.id)));
        SecondDatabase second(secondPath());
        // A merge into an empty file renumbers both notes and takes them.
        DataSnapshotService(second.db()).importSnapshotJson(exported, DataImportMode::merge);
        QCOMPARE(second.db().query(QStringLiteral("note_records")).size(), 2);
        // Turn ids are not renumbered, and the next turn still fits.
        QCOMPARE(countOf(second.db(), QStringLiteral("SELECT MAX(turn_id) FROM ai_messages")), bound);
    }

    // Generated snapshots, both modes, into an empty profile. A snapshot is refused
    // with nothing changed, or what it leaves is whole: the note tree shows every
    // group, every category is a row or a built-in one, the app adds a row to every
    // table without taking over rows left behind, and the profile's export imports
    // into an empty profile: by overwrite byte for byte, and by merge into a profile
    // whose export in turn comes back byte for byte.
    void generatedSnapshotsLeaveWholeData()
    {
        constexpr int cases = 150;
        // A fixed seed, so every run generates the same 150 texts.
        QRandomGenerator rng(20260060);
        SecondDatabase second(secondPath());
        SecondDatabase third(m_temp->directory() + QStringLiteral("/third/compound_interest.db"));
        emptyProfile(db());
        // The export of an empty profile, which every refused import must leave unchanged.
        const QByteArray empty = tablesPart(DataSnapshotService().exportSnapshotJson());
        int accepted = 0;
        int refused = 0;
        QStringList broken;
        for (int i = 0; i < cases; ++i) {
            const QByteArray text = generatedSnapshot(rng);
            for (const auto mode : {DataImportMode::overwrite, DataImportMode::merge}) {
                // Each mode starts from an emptied profile, so cases do not affect each other.
                emptyProfile(db());
                const QString name = QStringLiteral("case %1 (%2)").arg(i).arg(dataImportModeName(mode));
                // A refusal must leave the profile exactly empty.
                if (!outcomeOf([&] { DataSnapshotService().importSnapshotJson(text, mode); }).isEmpty()) {
                    ++refused;
                    if (tablesPart(DataSnapshotService().exportSnapshotJson()) != empty)
                        broken.append(name + QStringLiteral(": a refusal changed the profile"));
                    continue;
                }
                ++accepted;
                // App-level faults first, before the round trips below add their own.
                QStringList faults = faultsOfWhatArrived();
                const QByteArray exported = DataSnapshotService().exportSnapshotJson();
                // Round trip by overwrite: the export must come back byte for byte.
                emptyProfile(second.db());
                QString outcome = outcomeOf(
                    [&] { DataSnapshotService(second.db()).importSnapshotJson(exported, DataImportMode::overwrite); });
                if (!outcome.isEmpty())
                    faults.append(QStringLiteral("its export is refused by an overwrite: ") + outcome);
                else if (tablesPart(DataSnapshotService(second.db()).exportSnapshotJson()) != tablesPart(exported))
                    faults.append(QStringLiteral("its export comes back changed by an overwrite"));
                // Round trip by merge: the merged result's own export must in turn overwrite back
                // byte for byte.
                emptyProfile(third.db());
                outcome = outcomeOf(
                    [&] { DataSnapshotService(third.db()).importSnapshotJson(exported, DataImportMode::merge); });
                if (!outcome.isEmpty()) {
                    faults.append(QStringLiteral("its export is refused by a merge: ") + outcome);
                } else {
                    const QByteArray merged = DataSnapshotService(third.db()).exportSnapshotJson();
                    emptyProfile(second.db());
                    outcome = outcomeOf([&] {
                        DataSnapshotService(second.db()).importSnapshotJson(merged, DataImportMode::overwrite);
                    });
                    if (!outcome.isEmpty() ||
                        tablesPart(DataSnapshotService(second.db()).exportSnapshotJson()) != tablesPart(merged))
                        faults.append(QStringLiteral("what a merge of its export left does not travel: ") + outcome);
                }
                if (!faults.isEmpty())
                    broken.append(name + QStringLiteral(": ") + faults.join(QStringLiteral("; ")));
            }
        }
        // Summarises how many cases were accepted, refused and broken.
        qInfo().noquote() << QStringLiteral("generated: %1 accepted, %2 refused, %3 accepted but broken")
                                 .arg(accepted)
                                 .arg(refused)
                                 .arg(broken.size());
        // The generator reaches both outcomes.
        QVERIFY(accepted > 0);
        QVERIFY(refused > 0);
        // On failure, shows the first eight broken cases.
        QVERIFY2(broken.isEmpty(), qPrintable(broken.mid(0, 8).join(QLatin1Char('\n'))));
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
