/*
 * Builds and evolves the SQLite schema of the application's database file. onCreate lays down
 * every table, index and trigger of a new file, in an order where each trigger's table already
 * exists. onUpgrade runs the version steps a file has not yet had, gating each step on the stored
 * old version. onOpen runs the steps that are safe to repeat, each guarded by IF NOT EXISTS or a
 * column check, and then hands over to the recycle-bin purge. The full-text index for notes
 * depends on a tokenizer and a note_plain_text SQL function being present on the connection. Its
 * creation is therefore wrapped in a savepoint, so a failure leaves no partial index and is only
 * logged.
 */
#include "database/database_schema.h"

#include "core/logging.h"
#include "core/models/plan_figures.h"
#include "core/models/plan_record.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "database/note_search_index.h"

#include <QDebug>

#include <algorithm>

namespace tarnu {

namespace {

// The calculation columns shared by history_records and plan_records.
const char *const calculationColumns = R"(
    initial_amount REAL NOT NULL,
    contribution REAL NOT NULL,
    rate REAL NOT NULL,
    target_amount REAL NOT NULL,
    contribution_is_monthly INTEGER NOT NULL,
    rate_is_monthly INTEGER NOT NULL,
    target_is_wan INTEGER NOT NULL,
    periods_needed INTEGER NOT NULL,
    total_principal REAL NOT NULL,
    total_interest REAL NOT NULL,
    final_amount REAL NOT NULL,
    period_records TEXT NOT NULL)";

// The sixteen columns of scheduled_bill_rules, also used by the rebuild of older files.
const char *const scheduledBillRuleColumns = R"(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_book_id INTEGER NOT NULL,
    category_id INTEGER NOT NULL,
    amount REAL NOT NULL,
    is_expense INTEGER NOT NULL DEFAULT 1,
    note TEXT,
    repeat_mode TEXT NOT NULL,
    hour INTEGER NOT NULL,
    minute INTEGER NOT NULL,
    once_at_ms INTEGER,
    weekdays_mask INTEGER,
    enabled INTEGER NOT NULL DEFAULT 1,
    last_generated_at INTEGER,
    next_due_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL)";

// Used both by the fresh create and by the rebuild of scheduled_bill_rules. The rebuild needs it
// because DROP TABLE removes the old table's indexes along with it.
void createScheduledBillRuleIndexes(AppDatabase &db)
{
    db.execute(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_scheduled_bill_enabled ON scheduled_bill_rules (enabled, next_due_at)"));
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scheduled_bill_book ON scheduled_bill_rules (account_book_id)"));
}

} // namespace

// calculationColumns starts with a newline and has no trailing comma, so each template adds the
// comma before it and, in plan_records, the comma after it. history_records is keyed by its
// timestamp, so a second record with the same millisecond value conflicts on the primary key.
void DatabaseSchema::createHistoryAndPlanTables(AppDatabase &db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS history_records (\n"
                              "    timestamp INTEGER PRIMARY KEY,%1)")
                   .arg(QLatin1String(calculationColumns)));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS plan_records (\n"
                              "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                              "    name TEXT NOT NULL,%1,\n"
                              "    completed_periods TEXT NOT NULL DEFAULT '[]',\n"
                              "    created_at INTEGER NOT NULL,\n"
                              "    is_pinned INTEGER NOT NULL DEFAULT 0,\n"
                              "    is_deleted INTEGER NOT NULL DEFAULT 0,\n"
                              "    deleted_at INTEGER)")
                   .arg(QLatin1String(calculationColumns)));
    // Covers the pinned-first, newest-first order that the plan rows are listed in.
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_pin ON plan_records (is_pinned DESC, created_at DESC)"));
}

void DatabaseSchema::createPlanListFiguresTable(AppDatabase &db)
{
    // What the plan list shows of each plan's schedule, so that the list never reads
    // the schedules. The app stores a plan's figures when it writes the plan; any other
    // change of what they come from drops them, and the list computes those plans'
    // figures from their schedules until the next write.
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS plan_list_figures (
    plan_id INTEGER PRIMARY KEY,
    invested_amount REAL NOT NULL,
    earned_interest REAL NOT NULL,
    current_balance REAL NOT NULL))"));
    // AFTER UPDATE OF fires only when one of these three columns is named in the UPDATE's SET
    // list. Renaming, pinning or soft-deleting a plan therefore keeps its stored figures.
    db.execute(QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS plan_list_figures_stale
AFTER UPDATE OF initial_amount, period_records, completed_periods ON plan_records BEGIN
    DELETE FROM plan_list_figures WHERE plan_id = old.id;
END)"));
    // Deleting the plan row removes its figures, so no orphan row keeps answering for that id.
    db.execute(QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS plan_list_figures_gone AFTER DELETE ON plan_records BEGIN
    DELETE FROM plan_list_figures WHERE plan_id = old.id;
END)"));
    // The list's columns that lie after the schedule in each row, in the list's order:
    // SQLite reads them here instead of walking every row's schedule to reach them.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_list ON plan_records (is_deleted, is_pinned DESC, "
                              "created_at DESC, completed_periods, deleted_at)"));
    // An imported row may take the id of a plan that is gone.
    db.execute(QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS plan_list_figures_new AFTER INSERT ON plan_records BEGIN
    DELETE FROM plan_list_figures WHERE plan_id = new.id;
END)"));
}

// Fills the figures table for a file that predates it, one row per plan that parses, soft-deleted
// plans included. The replace conflict rule overwrites a row already stored for the same plan_id
// instead of failing on the primary key. A row that PlanRecord::fromRow rejects gets no figures,
// so the list falls back to computing it from the schedule.
void DatabaseSchema::migratePlanListFigures(AppDatabase &db)
{
    createPlanListFiguresTable(db);
    for (const SqlRow &row : db.query(QStringLiteral("plan_records"))) {
        PlanRecord plan;
        try {
            plan = PlanRecord::fromRow(row);
        } catch (const std::exception &) {
            continue; // the list reports such a row when it reads it
        }
        // The stored numbers come from PlanFigures::ofDonePrefix, the same source the list would
        // otherwise compute from the schedule.
        const PlanFigures figures = PlanFigures::ofDonePrefix(plan);
        db.insert(QStringLiteral("plan_list_figures"),
                  {{QStringLiteral("plan_id"), plan.id},
                   {QStringLiteral("invested_amount"), figures.investedAmount},
                   {QStringLiteral("earned_interest"), figures.earnedInterest},
                   {QStringLiteral("current_balance"), figures.currentBalance}},
                  AppConflictAlgorithm::replace);
    }
}

// Deleting a savings plan cascades to its entries only while SQLite's foreign-key enforcement is
// on for the connection.
void DatabaseSchema::createSavingsPlanTables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS savings_plan_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    target_amount REAL NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER))"));
    // Lets the list of active plans, pinned first and then most recently updated, come in order
    // straight from the index.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_savings_plans_active ON savings_plan_records "
                              "(is_deleted, is_pinned DESC, updated_at DESC)"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS savings_plan_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_id INTEGER NOT NULL,
    entry_type TEXT NOT NULL,
    amount REAL NOT NULL,
    note TEXT,
    happened_at INTEGER NOT NULL,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    FOREIGN KEY (plan_id) REFERENCES savings_plan_records(id) ON DELETE CASCADE))"));
    // One plan's entries are read newest first without a separate sort.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_savings_entries_plan_time ON savings_plan_entries "
                              "(plan_id, happened_at DESC)"));
}

void DatabaseSchema::createPreferencesTable(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS preferences (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at INTEGER NOT NULL))"));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS idx_prefs_key ON preferences (key)"));
}

// Each reminder row holds the fields of every repeat mode side by side. The nullable ones carry no
// NOT NULL rule, so a mode can leave the others empty.
void DatabaseSchema::createRemindersTable(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS reminders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    repeat_mode TEXT NOT NULL,
    hour INTEGER NOT NULL,
    minute INTEGER NOT NULL,
    once_at_ms INTEGER,
    weekdays_mask INTEGER,
    monthly_day INTEGER,
    monthly_is_last INTEGER NOT NULL DEFAULT 0,
    yearly_month INTEGER,
    yearly_day INTEGER,
    yearly_is_last INTEGER NOT NULL DEFAULT 0,
    enabled INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_reminders_enabled ON reminders (enabled)"));
}

// plan_id has no foreign key, so removing a plan leaves its reminder rules in place unless other
// code deletes them. plan_name keeps a copy of the plan's name.
void DatabaseSchema::createPlanReminderTables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS plan_reminder_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_type TEXT NOT NULL,
    plan_id INTEGER NOT NULL,
    plan_name TEXT NOT NULL,
    repeat_mode TEXT NOT NULL,
    hour INTEGER NOT NULL,
    minute INTEGER NOT NULL,
    once_at_ms INTEGER,
    weekdays_mask INTEGER,
    enabled INTEGER NOT NULL DEFAULT 1,
    next_due_at INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_reminders_enabled ON plan_reminder_rules "
                              "(enabled, next_due_at)"));
    // Finds the rules of one plan by its type and id.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_plan_reminders_target ON plan_reminder_rules "
                              "(plan_type, plan_id)"));
}

// Deleting a group sets its notes' group_id to NULL, under foreign-key enforcement, rather than
// removing them. parent_group_id has no foreign key.
void DatabaseSchema::createNoteTables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS note_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    parent_group_id INTEGER,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_groups_parent ON note_groups (parent_group_id)"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS note_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    group_id INTEGER,
    title TEXT NOT NULL,
    content TEXT NOT NULL DEFAULT '',
    content_format TEXT NOT NULL DEFAULT 'markdown',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER,
    FOREIGN KEY (group_id) REFERENCES note_groups(id) ON DELETE SET NULL))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_records_group ON note_records (group_id)"));
    // Kept separate so that the upgrade can add this index to files created before it.
    createNoteActiveIndex(db);
}

void DatabaseSchema::createNoteActiveIndex(AppDatabase &db)
{
    // The active notes, most recently updated first (every note, and search), come in
    // order from the index: sorting whole notes spilled SQLite's sorter to disk.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_note_records_active_updated ON note_records "
                              "(is_deleted, updated_at DESC)"));
}

// The rowid of each index row is the id of its note. If the tokenizer is not registered, this
// statement throws, and createNoteFtsGuarded catches the error.
void DatabaseSchema::createNoteFtsTable(AppDatabase &db)
{
    // The index keeps each note's title and plain text, the text search matches against
    // and cuts its snippets from, so a hit never needs its markdown reduced again.
    db.execute(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS note_fts USING fts5(title, content, tokenize='%1')")
                   .arg(QLatin1String(NoteSearchIndex::tokenizerName)));
}

// Each trigger reduces the note's markdown with note_plain_text at write time, so the index holds
// the same text a query is matched against.
void DatabaseSchema::createNoteFtsTriggers(AppDatabase &db)
{
    // The new note is indexed under its own id as rowid.
    db.execute(QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS note_fts_insert AFTER INSERT ON note_records BEGIN
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, note_plain_text(new.content));
END)"));
    // Removing the note removes its index row. A soft delete is an UPDATE of other columns, so it
    // leaves the index row in place.
    db.execute(QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS note_fts_delete AFTER DELETE ON note_records BEGIN
    DELETE FROM note_fts WHERE rowid = old.id;
END)"));
    // Pinning, moving and deleting leave the indexed text as it is.
    db.execute(
        QStringLiteral(R"(CREATE TRIGGER IF NOT EXISTS note_fts_update AFTER UPDATE OF title, content ON note_records
BEGIN
    DELETE FROM note_fts WHERE rowid = old.id;
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, note_plain_text(new.content));
END)"));
}

// fill is true only where notes may already exist; it copies every note, soft-deleted ones
// included. On failure, ROLLBACK TO removes the table, the triggers and any rows added. RELEASE
// then pops the savepoint, which ROLLBACK TO leaves on the stack. Without the rollback, triggers
// could stay behind and run on every note write against a partial index. The error is only logged,
// so the opening goes on without search.
void DatabaseSchema::createNoteFtsGuarded(AppDatabase &db, bool fill)
{
    // A savepoint: the schema steps run inside the opening's transaction, and an index
    // that failed half-way must not stay behind answering for some notes only.
    db.execute(QStringLiteral("SAVEPOINT note_fts"));
    try {
        createNoteFtsTable(db);
        createNoteFtsTriggers(db);
        if (fill)
            db.execute(QStringLiteral("INSERT INTO note_fts (rowid, title, content) "
                                      "SELECT id, title, note_plain_text(content) FROM note_records"));
        // RELEASE folds the savepoint's work into the enclosing transaction instead of committing
        // it on its own.
        db.execute(QStringLiteral("RELEASE note_fts"));
    } catch (const std::exception &error) {
        db.execute(QStringLiteral("ROLLBACK TO note_fts"));
        db.execute(QStringLiteral("RELEASE note_fts"));
        qCWarning(lcDatabase).noquote()
            << QStringLiteral("[DatabaseHelper] Full-text index unavailable: %1").arg(QString::fromUtf8(error.what()));
    }
}

// The triggers are dropped first because dropping note_fts does not remove triggers on
// note_records. Otherwise CREATE TRIGGER IF NOT EXISTS would keep their old bodies. The view of
// version 4 is dropped as well, so nothing still reads through it.
void DatabaseSchema::migrateNoteFtsToPlainTextBigrams(AppDatabase &db)
{
    // The index of version 2 tokenised the markdown into words, which answers neither
    // one- and two-character Chinese queries nor text joined by markup; the one of
    // version 4 read the plain text through a view, reducing a note's markdown again
    // for every snippet; the one of version 6 held every character alone beside its
    // pair, twice the entries; the one of version 7 kept the marks of the plain text in
    // its tokens, which a query read as search reads it does not hold.
    db.transaction([](AppDatabase &tx) {
        for (const char *trigger : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
            tx.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
        tx.execute(QStringLiteral("DROP TABLE IF EXISTS note_fts"));
        tx.execute(QStringLiteral("DROP VIEW IF EXISTS note_fts_source"));
    });
    // Rebuilds the index from every existing note. If this fails, the file is left with no index
    // at all rather than the old one.
    createNoteFtsGuarded(db, true);
}

// Each bill stores a copy of its category's name and icon next to category_id, and category_id has
// no foreign key. Deleting a book cascades to its bills only under foreign-key enforcement.
void DatabaseSchema::createAccountingTables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS account_books (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    description TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER))"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bill_categories (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    icon TEXT NOT NULL,
    is_expense INTEGER NOT NULL DEFAULT 1,
    sort_order INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER))"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS bill_records (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_book_id INTEGER NOT NULL,
    category_id INTEGER NOT NULL,
    category_name TEXT NOT NULL,
    category_icon TEXT NOT NULL,
    amount REAL NOT NULL,
    is_expense INTEGER NOT NULL DEFAULT 1,
    note TEXT,
    created_at INTEGER NOT NULL,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER,
    FOREIGN KEY (account_book_id) REFERENCES account_books(id) ON DELETE CASCADE))"));
    createAccountingIndexes(db);
}

void DatabaseSchema::createAccountingIndexes(AppDatabase &db)
{
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_records_book ON bill_records (account_book_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_records_category ON bill_records (category_id)"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_records_created_at ON bill_records (created_at)"));
    // Shared with migrateBillRecordsTotalsIndex, so new and upgraded files get the same
    // definition.
    createBillTotalsIndex(db);
}

void DatabaseSchema::createBillTotalsIndex(AppDatabase &db)
{
    // A book's bills in time order with every column the sums and groupings read, so
    // they never visit the table. The id right after the time keeps bills of the same
    // millisecond in insertion order, the order every sum has always added them in
    // (floating-point sums depend on it).
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_bill_records_book_totals ON bill_records "
                              "(account_book_id, created_at, id, is_deleted, is_expense, amount, category_name)"));
}

void DatabaseSchema::migrateBillRecordsTotalsIndex(AppDatabase &db)
{
    // The new index begins with the old one's columns and order, so it replaces it.
    db.execute(QStringLiteral("DROP INDEX IF EXISTS idx_bill_records_book_created"));
    // IF NOT EXISTS makes this step harmless on a file that already has the index.
    createBillTotalsIndex(db);
}

// A run's primary key (rule_id, due_at) allows one run per rule per due time. For example, a
// second insert for rule 5 at the same due_at conflicts instead of recording a second bill. The
// index on bill_record_id finds the run that produced a given bill.
void DatabaseSchema::createScheduledAccountingTables(AppDatabase &db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS scheduled_bill_rules (%1)")
                   .arg(QLatin1String(scheduledBillRuleColumns)));
    createScheduledBillRuleIndexes(db);
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS scheduled_bill_runs (
    rule_id INTEGER NOT NULL,
    due_at INTEGER NOT NULL,
    bill_record_id INTEGER,
    created_at INTEGER NOT NULL,
    PRIMARY KEY (rule_id, due_at)))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_scheduled_bill_runs_bill ON scheduled_bill_runs "
                              "(bill_record_id)"));
}

// turn_id and message_json are nullable, matching the columns that the onOpen steps add to older
// files, so new and upgraded files agree. Messages cascade with their conversation under
// foreign-key enforcement.
void DatabaseSchema::createAITables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ai_conversations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    model TEXT NOT NULL DEFAULT 'deepseek-chat',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_conv_updated ON ai_conversations (updated_at DESC)"));
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ai_messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    conversation_id INTEGER NOT NULL,
    turn_id INTEGER,
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    message_json TEXT,
    created_at INTEGER NOT NULL,
    FOREIGN KEY (conversation_id) REFERENCES ai_conversations(id) ON DELETE CASCADE))"));
    db.execute(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_msg_conv ON ai_messages (conversation_id, created_at)"));
    // Reads the messages of one turn within a conversation.
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_ai_msg_turn ON ai_messages (conversation_id, turn_id)"));
    createAIModelConfigsTable(db);
}

// The key is a text id. Also called from onOpen through migrateAIModelConfigs, which is harmless
// here because of IF NOT EXISTS.
void DatabaseSchema::createAIModelConfigsTable(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ai_model_configs (
    id TEXT PRIMARY KEY,
    display_name TEXT NOT NULL,
    provider TEXT NOT NULL,
    base_url TEXT NOT NULL,
    model_id TEXT NOT NULL,
    api_key TEXT NOT NULL DEFAULT '',
    max_tokens INTEGER DEFAULT 4096,
    temperature REAL DEFAULT 0.7,
    is_builtin INTEGER NOT NULL DEFAULT 0,
    is_selected INTEGER NOT NULL DEFAULT 0,
    sort_order INTEGER DEFAULT 0,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL))"));
}

void DatabaseSchema::createTrainingTables(AppDatabase &db)
{
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS training_plans (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    icon TEXT NOT NULL DEFAULT 'fitness_center',
    color TEXT NOT NULL DEFAULT '#4A90D9',
    training_type TEXT NOT NULL DEFAULT 'custom',
    frequency_type TEXT NOT NULL DEFAULT 'daily',
    frequency_count INTEGER NOT NULL DEFAULT 1,
    target_duration INTEGER,
    note TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    is_deleted INTEGER NOT NULL DEFAULT 0,
    deleted_at INTEGER))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_training_plans_pin ON training_plans "
                              "(is_pinned DESC, created_at DESC)"));
    // UNIQUE (plan_id, session_date) allows one session per plan per date string. A second insert
    // for the same plan and date conflicts.
    db.execute(QStringLiteral(R"(CREATE TABLE IF NOT EXISTS training_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_id INTEGER NOT NULL,
    session_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'completed',
    duration INTEGER,
    note TEXT,
    rating INTEGER,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    UNIQUE (plan_id, session_date),
    FOREIGN KEY (plan_id) REFERENCES training_plans(id) ON DELETE CASCADE))"));
    db.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_training_sessions_plan ON training_sessions "
                              "(plan_id, session_date)"));
}

// Notes come before the full-text index because its triggers attach to note_records. fill is false
// because a new file has no notes to copy. plan_records exists before the figures triggers that
// refer to it.
void DatabaseSchema::onCreate(AppDatabase &db)
{
    createHistoryAndPlanTables(db);
    createPlanListFiguresTable(db);
    createSavingsPlanTables(db);
    createPreferencesTable(db);
    createRemindersTable(db);
    createPlanReminderTables(db);
    createNoteTables(db);
    createNoteFtsGuarded(db, false);
    createAccountingTables(db);
    createScheduledAccountingTables(db);
    createAITables(db);
    createTrainingTables(db);
}

// Each step is gated on the stored version, so an old file runs every step it lacks in order.
// Traced: version 1 gets a fresh index with fill, the rules rebuild and the version-4 steps, but
// skips the bigram rebuild. Version 5 gets only the bigram rebuild. Version 8 and later get
// nothing.
void DatabaseSchema::onUpgrade(AppDatabase &db, int oldVersion)
{
    if (oldVersion < 2)
        createNoteFtsGuarded(db, true);
    // On a file without scheduled_bill_rules, hasColumn sees no rows and the rebuild returns at
    // once.
    if (oldVersion < 3)
        migrateScheduledBillRulesRemoveRedundantColumns(db);
    // A file from before version 2 got the present index in the first step; the plain
    // text the index keeps follows the rules of version 6, its tokens those of version 8.
    if (oldVersion >= 2 && oldVersion < 8)
        migrateNoteFtsToPlainTextBigrams(db);
    // Every call here uses IF NOT EXISTS or a replace insert, so a repeat leaves the file
    // unchanged.
    if (oldVersion < 4) {
        migratePlanListFigures(db);
        createNoteActiveIndex(db);
        migrateBillRecordsTotalsIndex(db);
    }
}

bool DatabaseSchema::hasColumn(AppDatabase &db, const char *table, const char *column)
{
    const auto rows = db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    const QString name = QLatin1String(column);
    return std::any_of(rows.cbegin(), rows.cend(),
                       [&](const SqlRow &row) { return row.value(QStringLiteral("name")).toString() == name; });
}

// Returns early when the file already lacks account_book_name, which covers new files and files
// already rebuilt. Otherwise it copies the sixteen kept columns into a fresh table, drops the old
// one and renames the new one. Ids are copied unchanged, so the rule_id values in
// scheduled_bill_runs still match.
void DatabaseSchema::migrateScheduledBillRulesRemoveRedundantColumns(AppDatabase &db)
{
    if (!hasColumn(db, "scheduled_bill_rules", "account_book_name"))
        return;
    db.transaction([](AppDatabase &tx) {
        tx.execute(
            QStringLiteral("CREATE TABLE scheduled_bill_rules_new (%1)").arg(QLatin1String(scheduledBillRuleColumns)));
        const QString columns = QStringLiteral(
            "id, account_book_id, category_id, amount, is_expense, note, repeat_mode, hour, minute, once_at_ms, "
            "weekdays_mask, enabled, last_generated_at, next_due_at, created_at, updated_at");
        // %1 fills both column lists, so the target and source columns stay in the same order.
        tx.execute(QStringLiteral("INSERT INTO scheduled_bill_rules_new (%1) SELECT %1 FROM scheduled_bill_rules")
                       .arg(columns));
        tx.execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
        tx.execute(QStringLiteral("ALTER TABLE scheduled_bill_rules_new RENAME TO scheduled_bill_rules"));
        // DROP TABLE took the old indexes with it, so they are created again on the renamed table.
        createScheduledBillRuleIndexes(tx);
    });
}

// Checked on every opening, so a file that lacks the column gets it once, and any later check is a
// no-op.
void DatabaseSchema::migrateAIMessagesAddMessageJson(AppDatabase &db)
{
    if (!hasColumn(db, "ai_messages", "message_json"))
        db.execute(QStringLiteral("ALTER TABLE ai_messages ADD COLUMN message_json TEXT"));
}

void DatabaseSchema::migrateAIMessagesAddTurnId(AppDatabase &db)
{
    if (!hasColumn(db, "ai_messages", "turn_id"))
        db.execute(QStringLiteral("ALTER TABLE ai_messages ADD COLUMN turn_id INTEGER"));
}

// Its IF NOT EXISTS makes this step a no-op on any file that already has the table.
void DatabaseSchema::migrateAIModelConfigs(AppDatabase &db)
{
    createAIModelConfigsTable(db);
}

// Runs for every file, new or upgraded. Its steps repeat safely, which lets tables and columns
// added without a version step reach older files. The purge runs last, after every table it could
// read exists.
void DatabaseSchema::onOpen(AppDatabase &db)
{
    createSavingsPlanTables(db);
    createPlanReminderTables(db);
    createScheduledAccountingTables(db);
    migrateAIMessagesAddMessageJson(db);
    migrateAIMessagesAddTurnId(db);
    migrateAIModelConfigs(db);
    createTrainingTables(db);
    DatabaseHelper::purgeExpiredRecycleBinItems(db);
}

} // namespace tarnu
