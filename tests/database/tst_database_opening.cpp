/*
 * Tests how the app opens its SQLite database file: the schema a new file gets, its constraints
 * and cascades, the full-text index over notes, and the upgrade of files written at each older
 * schema version. The helpers build such files directly through a SqliteConnection: the current
 * schema first, then a lambda that reshapes it to the old layout, then the old user_version. The
 * next DatabaseHelper call then opens that file and must upgrade it. Other tests check that a
 * failed upgrade rolls back, that a newer file is refused byte for byte untouched, and that a
 * failed opening is retried. The rest check that concurrent first callers share one opening and
 * that the purge on open keeps to its time boundary. init gives every test function, and every
 * data row, a fresh TempDatabase, and cleanup drops it.
 */
#include "core/clock.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "database/database_schema.h"
#include "database/note_search_index.h"
#include "database/recycle_bin.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "support/temp_database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QTest>

#include <thread>

using namespace tarnu;

namespace {

QStringList columnsOf(AppDatabase &db, const QString &table)
{
    QStringList columns;
    for (const auto &row : db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        columns.append(row.value(QStringLiteral("name")).toString());
    return columns;
}

qint64 scalar(AppDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return db.rawQuery(sql, args).first().values().first().toLongLong();
}

// Hashes the whole file with SHA-256 so that a later hash can show whether any byte changed. A
// file that cannot be opened hashes to an empty array.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A file as an older version of the app left it: the full schema, then the given changes.
void writeLegacyFile(const QString &path, int version, const std::function<void(AppDatabase &)> &shape)
{
    // The connection is opened directly, not through DatabaseHelper, so no upgrade, repair or
    // purge runs while the legacy file is being shaped. DatabaseSchema::onCreate lays down the
    // current full schema, and shape then removes or replaces the parts the older layout lacked.
    // user_version is written last, so whatever shape does, the next opening through
    // DatabaseHelper sees exactly the version passed in.
    SqliteConnection connection;
    connection.open(path);
    SqliteAppDatabase db(connection, false);
    DatabaseSchema::onCreate(db);
    shape(db);
    connection.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// The scheduled-rules table in its older layout. It carries account_book_name and category_name,
// which ruleColumns lacks, so an upgrade has to rebuild the table to drop them.
const QString legacyScheduledRules = QStringLiteral(R"(CREATE TABLE scheduled_bill_rules (
    id INTEGER PRIMARY KEY AUTOINCREMENT, account_book_id INTEGER NOT NULL, account_book_name TEXT,
    category_id INTEGER NOT NULL, category_name TEXT, amount REAL NOT NULL, is_expense INTEGER NOT NULL DEFAULT 1,
    note TEXT, repeat_mode TEXT NOT NULL, hour INTEGER NOT NULL, minute INTEGER NOT NULL, once_at_ms INTEGER,
    weekdays_mask INTEGER, enabled INTEGER NOT NULL DEFAULT 1, last_generated_at INTEGER, next_due_at INTEGER,
    created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL))");

// Swaps the current scheduled_bill_rules for the legacy layout and seeds two rows. The ids are 3
// and 9 rather than 1 and 2, so a rebuild that renumbered rows instead of copying ids would be
// caught. Both rows share every other value, including amount 12.5 and minute 30, which
// versionTwoRulesAreRebuilt reads back.
void useLegacyScheduledRules(AppDatabase &db)
{
    db.execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
    db.execute(legacyScheduledRules);
    for (int id : {3, 9}) {
        db.execute(
            QStringLiteral("INSERT INTO scheduled_bill_rules (id, account_book_id, account_book_name, category_id, "
                           "amount, repeat_mode, hour, minute, created_at, updated_at) VALUES (%1, 1, 'Book', -2, "
                           "12.5, 'daily', 8, 30, 100, 200)")
                .arg(id));
    }
}

// The columns scheduled_bill_rules must have at the current version, in this order. columnsOf
// returns them ordered, so a rebuild that dropped, added or reordered a column fails the
// comparison.
const QStringList ruleColumns{"id",
                              "account_book_id",
                              "category_id",
                              "amount",
                              "is_expense",
                              "note",
                              "repeat_mode",
                              "hour",
                              "minute",
                              "once_at_ms",
                              "weekdays_mask",
                              "enabled",
                              "last_generated_at",
                              "next_due_at",
                              "created_at",
                              "updated_at"};

} // namespace

// Each slot opens its database through the TempDatabase made in init. Several slots first write a
// legacy file to m_temp->path() and only then ask for the database, so the first open is the one
// that upgrades.
class TestDatabaseOpening : public QObject
{
    Q_OBJECT

private:
    // Owns the per-test database file. It is reset in cleanup, so no state carries from one test
    // function or data row to the next.
    std::unique_ptr<test::TempDatabase> m_temp;

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // Compares whole sets, so an extra table, index or trigger fails the test as surely as a
    // missing one.
    void freshFileHasFullSchema()
    {
        auto &db = m_temp->db();
        // Foreign keys must be on for each connection, or the cascades checked in
        // cascadesAndConstraints would silently not happen.
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA foreign_keys")), 1);

        // The five note_fts_* names are the shadow tables FTS5 keeps for the note_fts virtual
        // table. They are excluded so only tables the schema declares are compared.
        QSet<QString> tables;
        for (const auto &row : db.rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                "AND name NOT IN ('note_fts_data', 'note_fts_idx', 'note_fts_content', "
                                "'note_fts_docsize', 'note_fts_config')")))
            tables.insert(row.value("name").toString());
        const QSet<QString> expectedTables{
            "history_records",  "plan_records", "savings_plan_records", "savings_plan_entries",
            "preferences",      "reminders",    "plan_reminder_rules",  "note_groups",
            "note_records",     "note_fts",     "plan_list_figures",    "account_books",
            "bill_categories",  "bill_records", "scheduled_bill_rules", "scheduled_bill_runs",
            "ai_conversations", "ai_messages",  "ai_model_configs",     "training_plans",
            "training_sessions"};
        QCOMPARE(tables, expectedTables);

        QSet<QString> indexes;
        // Indexes named sqlite_autoindex_ are the ones SQLite makes for PRIMARY KEY and UNIQUE
        // constraints, not ones the schema creates, so they are left out.
        for (const auto &row : db.rawQuery(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_autoindex_%'")))
            indexes.insert(row.value("name").toString());
        const QSet<QString> expectedIndexes{"idx_plan_pin",
                                            "idx_plan_list",
                                            "idx_savings_plans_active",
                                            "idx_savings_entries_plan_time",
                                            "idx_prefs_key",
                                            "idx_reminders_enabled",
                                            "idx_plan_reminders_enabled",
                                            "idx_plan_reminders_target",
                                            "idx_note_groups_parent",
                                            "idx_note_records_group",
                                            "idx_note_records_active_updated",
                                            "idx_bill_records_book",
                                            "idx_bill_records_category",
                                            "idx_bill_records_created_at",
                                            "idx_bill_records_book_totals",
                                            "idx_scheduled_bill_enabled",
                                            "idx_scheduled_bill_book",
                                            "idx_scheduled_bill_runs_bill",
                                            "idx_ai_conv_updated",
                                            "idx_ai_msg_conv",
                                            "idx_ai_msg_turn",
                                            "idx_training_plans_pin",
                                            "idx_training_sessions_plan"};
        QCOMPARE(indexes, expectedIndexes);

        QSet<QString> triggers;
        for (const auto &row : db.rawQuery(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger'")))
            triggers.insert(row.value("name").toString());
        QCOMPARE(triggers,
                 (QSet<QString>{"note_fts_insert", "note_fts_delete", "note_fts_update", "plan_list_figures_stale",
                                "plan_list_figures_gone", "plan_list_figures_new"}));
        // Checks the rule table's layout on a new file too, so new files and upgraded files must
        // end up with the same columns.
        QCOMPARE(columnsOf(db, QStringLiteral("scheduled_bill_rules")), ruleColumns);
    }

    // Each parent gets one child: a bill under book 1, a note under group 1 and a session under
    // plan 1. Deleting the parents must cascade to bills and sessions but only null the note's
    // group_id.
    void cascadesAndConstraints()
    {
        auto &db = m_temp->db();
        db.execute(
            QStringLiteral("INSERT INTO account_books (id, name, created_at, updated_at) VALUES (1, 'b', 1, 1)"));
        db.execute(
            QStringLiteral("INSERT INTO bill_records (account_book_id, category_id, category_name, category_icon, "
                           "amount, created_at) VALUES (1, -1, 'c', 'i', 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO note_groups (id, name, created_at, updated_at) VALUES (1, 'g', 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO note_records (id, group_id, title, created_at, updated_at) "
                                  "VALUES (1, 1, 'n', 1, 1)"));
        db.execute(
            QStringLiteral("INSERT INTO training_plans (id, name, created_at, updated_at) VALUES (1, 'p', 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO training_sessions (plan_id, session_date, created_at, updated_at) "
                                  "VALUES (1, '2026-01-01', 1, 1)"));
        // A second session for the same plan and the same date must throw, so (plan_id,
        // session_date) is held unique even though created_at differs.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db.execute(QStringLiteral("INSERT INTO training_sessions (plan_id, session_date, "
                                                           "created_at, updated_at) VALUES (1, '2026-01-01', 2, 2)")));
        db.execute(QStringLiteral("DELETE FROM account_books"));
        db.execute(QStringLiteral("DELETE FROM note_groups"));
        db.execute(QStringLiteral("DELETE FROM training_plans"));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM bill_records")), 0);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM training_sessions")), 0);
        // The note itself survives its group's deletion; only the link is cleared.
        QVERIFY(db.rawQuery(QStringLiteral("SELECT group_id FROM note_records")).first().value("group_id").isNull());
    }

    // The triggers keep note_fts in step with note_records. After the update, the old word must no
    // longer match and the new one must. After the delete, nothing matches.
    void fullTextIndexFollowsNotes()
    {
        auto &db = m_temp->db();
        db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) "
                                  "VALUES (1, 'alpha', 'bravo', 1, 1)"));
        const QString match = QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH ?");
        QCOMPARE(scalar(db, match, {QStringLiteral("bravo")}), 1);
        db.execute(QStringLiteral("UPDATE note_records SET content = 'charlie' WHERE id = 1"));
        QCOMPARE(scalar(db, match, {QStringLiteral("bravo")}), 0);
        QCOMPARE(scalar(db, match, {QStringLiteral("charlie")}), 1);
        db.execute(QStringLiteral("DELETE FROM note_records WHERE id = 1"));
        QCOMPARE(scalar(db, match, {QStringLiteral("charlie")}), 0);
    }

    // A version 1 file had no note_fts table or triggers. Opening it must create the index and
    // fill it from notes already present, and also rebuild the legacy rule table passed through
    // useLegacyScheduledRules.
    void versionOneFileUpgrades()
    {
        writeLegacyFile(m_temp->path(), 1, [](AppDatabase &db) {
            for (const char *name : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
                db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
            db.execute(QStringLiteral("DROP TABLE note_fts"));
            db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) "
                                      "VALUES (1, 'old', 'legacy words', 1, 1)"));
            useLegacyScheduledRules(db);
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        // The new index covers notes that were there before it.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH 'legacy'")), 1);
        // Editing and deleting an old note keeps working.
        db.execute(QStringLiteral("UPDATE note_records SET content = 'new words' WHERE id = 1"));
        db.execute(QStringLiteral("DELETE FROM note_records WHERE id = 1"));
        // After the delete, neither 'legacy words' nor 'new words' may be left in the index, which
        // shows the update and delete triggers work on a backfilled row.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH 'words'")), 0);
        QCOMPARE(columnsOf(db, QStringLiteral("scheduled_bill_rules")), ruleColumns);
    }

    // The queries go through NoteSearchIndex::matchExpression, as the app's search does, rather
    // than being written as raw FTS syntax. Note 1 has its CJK text behind emphasis marks and a
    // link; note 2 has the same character in its title and another one only inside an image
    // description.
    void fullTextIndexMatchesPlainTextInCharacterPairs()
    {
        auto &db = m_temp->db();
        db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) VALUES "
                                  "(1, 'Budget', '今天去[爬](u)山，**很**开心', 1, 1), "
                                  "(2, '爬', 'see ![山](p.png) x', 1, 1)"));
        const QString match = QStringLiteral("SELECT group_concat(rowid) FROM note_fts WHERE note_fts MATCH ?");
        auto ids = [&](const QString &query) {
            return db.rawQuery(match, {NoteSearchIndex::matchExpression(query)}).first().values().first().toString();
        };
        // Link text joins its neighbours and marks are gone; image descriptions are not text.
        QCOMPARE(ids(QStringLiteral("去爬山")), QStringLiteral("1"));
        // A space in the query does not stop the match across the emphasis marks, which the plain
        // text dropped.
        QCOMPARE(ids(QStringLiteral("很 开")), QStringLiteral("1"));
        // A single character is found in note 1 but not in note 2, where it appears only as an
        // image description.
        QCOMPARE(ids(QStringLiteral("山")), QStringLiteral("1"));
        QCOMPARE(ids(QStringLiteral("爬")), QStringLiteral("1,2"));
        // Lower-cased, title included; a query is a substring, not a word.
        QCOMPARE(ids(QStringLiteral("udg")), QStringLiteral("1"));
        // A mark next to punctuation goes without a trace.
        QCOMPARE(ids(QStringLiteral("今天去爬山，很 开")), QStringLiteral("1"));
        // The same characters in reverse order find nothing, so a match needs them adjacent and in
        // order, not just present. An empty QString is what group_concat gives over no rows.
        QCOMPARE(ids(QStringLiteral("山去")), QString());
        // Updating a column the index does not cover, then running FTS5's integrity-check command,
        // makes sure such updates leave the index consistent. A failing check raises an error,
        // which fails the test.
        db.execute(QStringLiteral("UPDATE note_records SET is_pinned = 1 WHERE id = 1"));
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
    }

    // Version 3 indexed the raw markdown with the default FTS5 tokenizer and plain triggers. The
    // shape rebuilds that form and adds one note after the triggers exist, so the note is in the
    // old index.
    void versionThreeIndexIsRebuilt()
    {
        writeLegacyFile(m_temp->path(), 3, [](AppDatabase &db) {
            // The index as version 3 made it: words of the markdown.
            for (const char *name : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
                db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
            db.execute(QStringLiteral("DROP TABLE note_fts"));
            db.execute(QStringLiteral("CREATE VIRTUAL TABLE note_fts USING fts5(title, content, "
                                      "content='note_records', content_rowid='id')"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_insert AFTER INSERT ON note_records BEGIN
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, new.content);
END)"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_delete AFTER DELETE ON note_records BEGIN
    INSERT INTO note_fts (note_fts, rowid, title, content) VALUES ('delete', old.id, old.title, old.content);
END)"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_update AFTER UPDATE ON note_records BEGIN
    INSERT INTO note_fts (note_fts, rowid, title, content) VALUES ('delete', old.id, old.title, old.content);
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, new.content);
END)"));
            db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) "
                                      "VALUES (1, 'old', '今天**爬山**', 1, 1)"));
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        const QString match = QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH ?");
        // The old note is in the new index: one- and two-character queries find it.
        QCOMPARE(scalar(db, match, {NoteSearchIndex::matchExpression(QStringLiteral("爬"))}), 1);
        // A quoted phrase passed raw, without matchExpression, still matches across the emphasis
        // marks, so the rebuilt index holds the plain text in character pairs.
        QCOMPARE(scalar(db, match, {QStringLiteral("\"天 爬山\"")}), 1);
        // The rebuilt table's declaration must name the note_bigram tokenizer, so the index was
        // recreated and not merely refilled under the old tokenizer.
        QVERIFY(db.rawQuery(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'note_fts'"))
                    .first()
                    .value("sql")
                    .toString()
                    .contains(QStringLiteral("note_bigram")));
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        // Editing and deleting the old note keep the index in step.
        db.execute(QStringLiteral("UPDATE note_records SET content = 'other' WHERE id = 1"));
        QCOMPARE(scalar(db, match, {NoteSearchIndex::matchExpression(QStringLiteral("爬"))}), 0);
        db.execute(QStringLiteral("DELETE FROM note_records WHERE id = 1"));
        QCOMPARE(scalar(db, match, {QStringLiteral("\"other\"")}), 0);
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
    }

    // The plain text of version 5 kept escapes and character references, which snippets
    // then showed, the index of version 6 every character alone beside its pair, and the
    // one of version 7 the marks of the plain text in its tokens: opening the file builds
    // the index again.
    void olderIndexIsBuiltAgain_data()
    {
        // One row per older index form, each written at its own user_version with the same stale
        // content.
        QTest::addColumn<int>("version");
        QTest::newRow("version 5: escapes kept") << 5;
        QTest::newRow("version 6: characters alone") << 6;
        QTest::newRow("version 7: marks in the tokens") << 7;
    }

    // The shape writes a note with markdown escapes and character references, then replaces the
    // index row the trigger made with stale text of the kind an older index held. Only a rebuild
    // from note_records can make the indexed content read "5*3 & [x]".
    void olderIndexIsBuiltAgain()
    {
        QFETCH(int, version);
        writeLegacyFile(m_temp->path(), version, [](AppDatabase &db) {
            db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) VALUES "
                                      "(1, 'old', '- &#9;5\\*3 &amp; \\[x\\]', 1, 1)"));
            // Removes the row the insert trigger just wrote, so the stale row can take rowid 1 in
            // its place.
            db.execute(QStringLiteral("DELETE FROM note_fts WHERE rowid = 1"));
            db.execute(QStringLiteral(
                "INSERT INTO note_fts (rowid, title, content) VALUES (1, 'old', '& 9;5\\ 3 & \\[x\\]')"));
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        QCOMPARE(db.rawQuery(QStringLiteral("SELECT content FROM note_fts WHERE rowid = 1")).first().value("content"),
                 QVariant(QStringLiteral("5*3 & [x]")));
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        // The tokens read the star the text kept as a space, as a query reads it.
        const QString match = QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH ?");
        // The query "5 3 &" matches text holding "5*3", because the tokens treat the star as a
        // separator just as the query does.
        QCOMPARE(scalar(db, match, {NoteSearchIndex::matchExpression(QStringLiteral("5 3 &"))}), 1);
    }

    // Version 4 fed the index through a view that called note_plain_text on each read. The current
    // index stores the plain text itself, so opening must drop the view and the old triggers and
    // refill the rows.
    void versionFourIndexKeepsItsPlainText()
    {
        writeLegacyFile(m_temp->path(), 4, [](AppDatabase &db) {
            // The index as version 4 made it: the plain text read through a view.
            for (const char *name : {"note_fts_insert", "note_fts_delete", "note_fts_update"})
                db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
            db.execute(QStringLiteral("DROP TABLE note_fts"));
            db.execute(QStringLiteral("CREATE VIRTUAL TABLE note_fts USING fts5(title, content, "
                                      "content='note_fts_source', content_rowid='id', tokenize='note_bigram')"));
            db.execute(QStringLiteral("CREATE VIEW note_fts_source AS "
                                      "SELECT id, title, note_plain_text(content) AS content FROM note_records"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_insert AFTER INSERT ON note_records BEGIN
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, note_plain_text(new.content));
END)"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_delete AFTER DELETE ON note_records BEGIN
    INSERT INTO note_fts (note_fts, rowid, title, content)
        VALUES ('delete', old.id, old.title, note_plain_text(old.content));
END)"));
            db.execute(QStringLiteral(R"(CREATE TRIGGER note_fts_update AFTER UPDATE OF title, content ON note_records
BEGIN
    INSERT INTO note_fts (note_fts, rowid, title, content)
        VALUES ('delete', old.id, old.title, note_plain_text(old.content));
    INSERT INTO note_fts (rowid, title, content) VALUES (new.id, new.title, note_plain_text(new.content));
END)"));
            db.execute(QStringLiteral("INSERT INTO note_records (id, title, content, created_at, updated_at) VALUES "
                                      "(1, 'old', '# 今天**爬山**', 1, 1), (2, 'other', 'x', 2, 2)"));
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        // The view must be gone once the file is opened; the current index no longer reads through
        // it.
        QVERIFY(db.rawQuery(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'note_fts_source'")).isEmpty());
        // The index holds the notes' plain text itself, markup gone.
        QCOMPARE(db.rawQuery(QStringLiteral("SELECT content FROM note_fts WHERE rowid = 1")).first().value("content"),
                 QVariant(QStringLiteral("今天 爬山")));
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
        const QString match = QStringLiteral("SELECT COUNT(*) FROM note_fts WHERE note_fts MATCH ?");
        QCOMPARE(scalar(db, match, {QStringLiteral("\"爬山\"")}), 1);
        // Editing and deleting the old notes keep the index in step.
        db.execute(QStringLiteral("UPDATE note_records SET content = 'other' WHERE id = 1"));
        QCOMPARE(scalar(db, match, {NoteSearchIndex::matchExpression(QStringLiteral("爬"))}), 0);
        // After the update, the stored row holds the new plain text, so the update trigger writes
        // content rather than relying on a view.
        QCOMPARE(db.rawQuery(QStringLiteral("SELECT content FROM note_fts WHERE rowid = 1")).first().value("content"),
                 QVariant(QStringLiteral("other")));
        db.execute(QStringLiteral("DELETE FROM note_records WHERE id = 2"));
        // Deleting note 2 leaves only note 1's row in the index: one row, not two.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM note_fts")), 1);
        db.execute(QStringLiteral("INSERT INTO note_fts (note_fts) VALUES ('integrity-check')"));
    }

    // Version 3 had no plan_list_figures table. The plan inserted has two periods and
    // completed_periods '[1]', so its figures come from period 1 alone: invested 110
    // (totalPrincipal), interest 1 and balance 111 (endBalance). Period 2's 120, 2 and 123 must
    // not appear.
    void versionThreePlansGetTheirListFigures()
    {
        writeLegacyFile(m_temp->path(), 3, [](AppDatabase &db) {
            for (const char *name : {"plan_list_figures_stale", "plan_list_figures_gone", "plan_list_figures_new"})
                db.execute(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name)));
            db.execute(QStringLiteral("DROP TABLE plan_list_figures"));
            db.execute(QStringLiteral(
                "INSERT INTO plan_records (id, name, initial_amount, contribution, rate, target_amount, "
                "contribution_is_monthly, rate_is_monthly, target_is_wan, periods_needed, total_principal, "
                "total_interest, final_amount, period_records, completed_periods, created_at) VALUES (7, 'p', 100, "
                "10, 1, 200, 1, 1, 0, 2, 120, 3, 123, '[{\"period\":1,\"startBalance\":100,\"contribution\":10,"
                "\"interest\":1,\"endBalance\":111,\"totalPrincipal\":110},{\"period\":2,\"startBalance\":111,"
                "\"contribution\":10,\"interest\":2,\"endBalance\":123,\"totalPrincipal\":120}]', '[1]', 1)"));
        });
        auto &db = m_temp->db();
        const SqlRow figures = db.rawQuery(QStringLiteral("SELECT * FROM plan_list_figures WHERE plan_id = 7")).first();
        QCOMPARE(figures.value("invested_amount").toDouble(), 110.0);
        QCOMPARE(figures.value("earned_interest").toDouble(), 1.0);
        QCOMPARE(figures.value("current_balance").toDouble(), 111.0);
        // The upgrade must also create idx_plan_list along with the figures table.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_plan_list'")), 1);
        // A change of the ticks around the app drops them.
        db.execute(QStringLiteral("UPDATE plan_records SET completed_periods = '[1,2]' WHERE id = 7"));
        // Changing completed_periods to '[1,2]' removes the cached row rather than recomputing it,
        // leaving zero rows.
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM plan_list_figures")), 0);
    }

    // useLegacyScheduledRules is passed straight as the shape. The rebuild must keep both rows
    // with their original ids, 3 and 9, their values, and the two indexes on the table.
    void versionTwoRulesAreRebuilt()
    {
        writeLegacyFile(m_temp->path(), 2, useLegacyScheduledRules);
        auto &db = m_temp->db();
        QCOMPARE(columnsOf(db, QStringLiteral("scheduled_bill_rules")), ruleColumns);
        const auto rows = db.query(QStringLiteral("scheduled_bill_rules"), {.orderBy = QStringLiteral("id")});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).value("id").toLongLong(), 3);
        QCOMPARE(rows.at(1).value("id").toLongLong(), 9);
        QCOMPARE(rows.at(1).value("amount").toDouble(), 12.5);
        QCOMPARE(rows.at(1).value("minute").toLongLong(), 30);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                           "('idx_scheduled_bill_enabled', 'idx_scheduled_bill_book')")),
                 2);
    }

    // A version 2 file whose rule table already has the current columns must keep its row (id 5)
    // and its layout; the rebuild applies only where the redundant columns exist.
    void versionTwoWithoutRedundantColumnsIsUntouched()
    {
        writeLegacyFile(m_temp->path(), 2, [](AppDatabase &db) {
            db.execute(QStringLiteral("INSERT INTO scheduled_bill_rules (id, account_book_id, category_id, amount, "
                                      "repeat_mode, hour, minute, created_at, updated_at) VALUES (5, 1, 1, 2, 'daily', "
                                      "1, 2, 3, 4)"));
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("SELECT id FROM scheduled_bill_rules")), 5);
        QCOMPARE(columnsOf(db, QStringLiteral("scheduled_bill_rules")), ruleColumns);
    }

    // Version 3 had idx_bill_records_book_created where the current schema has
    // idx_bill_records_book_totals. Opening must drop the old index and create the new one without
    // touching the bills.
    void versionThreeFileGetsTheTotalsIndex()
    {
        writeLegacyFile(m_temp->path(), 3, [](AppDatabase &db) {
            db.execute(QStringLiteral("DROP INDEX idx_bill_records_book_totals"));
            db.execute(QStringLiteral("CREATE INDEX idx_bill_records_book_created ON bill_records "
                                      "(account_book_id, created_at)"));
            db.execute(QStringLiteral("INSERT INTO account_books (id, name, created_at, updated_at) VALUES (1, 'b', "
                                      "1, 1)"));
            for (int id = 1; id <= 3; ++id) {
                db.execute(QStringLiteral("INSERT INTO bill_records (id, account_book_id, category_id, "
                                          "category_name, category_icon, amount, created_at) VALUES (%1, 1, -1, "
                                          "'x', 'y', %1.25, 100)")
                               .arg(id));
            }
        });
        auto &db = m_temp->db();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        const auto indexes = [&](const QString &name) {
            return scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                          {name});
        };
        QCOMPARE(indexes(QStringLiteral("idx_bill_records_book_created")), 0);
        QCOMPARE(indexes(QStringLiteral("idx_bill_records_book_totals")), 1);
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM bill_records")), 3);
        // The three bills hold 1.25, 2.25 and 3.25, all created at 100. Their TOTAL over the range
        // [0, 200) for book 1 is 6.75.
        QCOMPARE(db.rawQuery(QStringLiteral("SELECT TOTAL(amount) AS t FROM bill_records WHERE account_book_id = 1 "
                                            "AND created_at >= 0 AND created_at < 200"))
                     .first()
                     .value(QStringLiteral("t"))
                     .toDouble(),
                 6.75);
    }

    // A table named scheduled_bill_rules_new already in the file makes the rebuild's CREATE TABLE
    // fail partway through the upgrade. Opening must throw and leave nothing open.
    void failedUpgradeRollsBack()
    {
        writeLegacyFile(m_temp->path(), 2, [](AppDatabase &db) {
            useLegacyScheduledRules(db);
            // Makes the rebuild's CREATE TABLE fail.
            db.execute(QStringLiteral("CREATE TABLE scheduled_bill_rules_new (x)"));
        });
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseHelper::database());
        QVERIFY(!DatabaseHelper::isOpen());

        // A raw connection, bypassing DatabaseHelper, reads the file as it was left. user_version
        // is still 2, the legacy column is still there and both rows remain, so the whole upgrade
        // was rolled back.
        SqliteConnection check;
        check.open(m_temp->path());
        SqliteAppDatabase db(check, false);
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), 2);
        QVERIFY(columnsOf(db, QStringLiteral("scheduled_bill_rules")).contains(QStringLiteral("account_book_name")));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_rules")), 2);
    }

    // The file claims a version one above the current one. It also has a table missing and a
    // deleted book whose deleted_at of 1 is long past retention, so any repair or purge would
    // change it.
    void newerFileIsLeftExactlyAsItWas()
    {
        writeLegacyFile(m_temp->path(), DatabaseSchema::version + 1, [](AppDatabase &db) {
            db.execute(QStringLiteral("DROP TABLE training_plans"));
            db.execute(
                QStringLiteral("INSERT INTO account_books (name, created_at, updated_at, is_deleted, deleted_at) "
                               "VALUES ('old', 1, 1, 1, 1)"));
        });
        const QByteArray before = fileHash(m_temp->path());
        try {
            DatabaseHelper::database();
            QFAIL("a newer file was opened");
        } catch (const DatabaseError &error) {
            // The error must name the file's version, so the message tells which schema the file
            // has.
            QVERIFY(error.message().contains(QStringLiteral("schema version %1").arg(DatabaseSchema::version + 1)));
        }
        // An unchanged hash shows that opening wrote nothing: no repair, no purge and no version
        // change.
        QCOMPARE(fileHash(m_temp->path()), before);
    }

    // A version 3 file missing eight tables, and with ai_messages lacking its two newer columns,
    // must get the tables created and the columns added when opened.
    void openRepairsMissingTablesAndColumns()
    {
        writeLegacyFile(m_temp->path(), 3, [](AppDatabase &db) {
            for (const char *table :
                 {"training_sessions", "training_plans", "ai_model_configs", "savings_plan_entries",
                  "savings_plan_records", "plan_reminder_rules", "scheduled_bill_runs", "scheduled_bill_rules"})
                db.execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
            db.execute(QStringLiteral("DROP TABLE ai_messages"));
            db.execute(QStringLiteral("CREATE TABLE ai_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, conversation_id "
                                      "INTEGER NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER "
                                      "NOT NULL)"));
            db.execute(QStringLiteral("INSERT INTO ai_messages (conversation_id, role, content, created_at) "
                                      "VALUES (1, 'user', 'hi', 1)"));
        });
        auto &db = m_temp->db();
        for (const char *table :
             {"training_sessions", "training_plans", "ai_model_configs", "savings_plan_entries", "savings_plan_records",
              "plan_reminder_rules", "scheduled_bill_runs", "scheduled_bill_rules"})
            QVERIFY2(!columnsOf(db, QLatin1String(table)).isEmpty(), table);
        const auto columns = columnsOf(db, QStringLiteral("ai_messages"));
        // The missing columns are appended after the existing ones, so they are the last two, and
        // the existing row reads NULL in both.
        QCOMPARE(columns.mid(columns.size() - 2), (QStringList{"message_json", "turn_id"}));
        const auto message = db.query(QStringLiteral("ai_messages")).first();
        QVERIFY(message.value("message_json").isNull());
        QVERIFY(message.value("turn_id").isNull());
    }

    // 4096 bytes of 'x' is not an SQLite database, so the first opening throws. Removing the file
    // lets the next call create a new one. openingCount rising by 2 shows that the second call
    // opened again rather than reusing the failure.
    void failedOpeningIsRetriedByNextCaller()
    {
        {
            QFile garbage(m_temp->path());
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write(QByteArray(4096, 'x'));
        }
        const int before = DatabaseHelper::openingCount();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, DatabaseHelper::database());
        QVERIFY(!DatabaseHelper::isOpen());
        QVERIFY(QFile::remove(m_temp->path()));
        auto &db = DatabaseHelper::database();
        QCOMPARE(scalar(db, QStringLiteral("PRAGMA user_version")), DatabaseSchema::version);
        QCOMPARE(DatabaseHelper::openingCount(), before + 2);
    }

    void concurrentFirstCallersShareOneOpening()
    {
        // Worker threads each read through a connection of their own, but the file is
        // opened (created, upgraded, purged) once for all of them.
        const int before = DatabaseHelper::openingCount();
        // One slot per thread, all starting null. Each thread writes only its own slot, and join
        // makes the writes visible before they are read.
        AppDatabase *seen[4] = {};
        std::vector<std::thread> threads;
        for (auto &slot : seen)
            threads.emplace_back([&slot] {
                // The ReadScope lives until the end of the lambda, so the database cannot be
                // closed while the query below runs.
                const DatabaseHelper::ReadScope scope;
                slot = &DatabaseHelper::database();
                // Still open: the scope keeps it from being closed under the read.
                slot->rawQuery(QStringLiteral("SELECT count(*) FROM account_books"));
            });
        for (auto &thread : threads)
            thread.join();
        // Four threads asked at once, yet the file was opened a single time.
        QCOMPARE(DatabaseHelper::openingCount(), before + 1);
        AppDatabase *main = &DatabaseHelper::database();
        // Each worker got its own connection object, distinct from the one the main thread gets.
        for (auto *db : seen)
            QVERIFY(db != main);
        // A second call on the main thread returns the same object as the first.
        QCOMPARE(&DatabaseHelper::database(), main);
        // Each thread's connection closed with its thread.
        QCOMPARE(DatabaseHelper::openReadConnectionCount(), 0);
    }

    // now is a fixed instant in milliseconds, and cutoff is now minus the retention. Rows deleted
    // before the cutoff are purged on opening; rows deleted at the cutoff or later, or with no
    // deletion time, stay.
    void purgeOnOpenHoldsItsBoundaries()
    {
        const qint64 now = 1'800'000'000'000;
        const qint64 cutoff = now - RecycleBin::retentionMs;
        // Pins the time the purge measures against to now while clock lives, so cutoff here
        // matches the cutoff used on reopen.
        ScopedClock clock(now);
        auto &db = m_temp->db();
        const auto book = [&](int id, int deleted, const QVariant &deletedAt) {
            db.insert(QStringLiteral("account_books"), {{QStringLiteral("id"), id},
                                                        {QStringLiteral("name"), QStringLiteral("b")},
                                                        {QStringLiteral("created_at"), 1},
                                                        {QStringLiteral("updated_at"), 1},
                                                        {QStringLiteral("is_deleted"), deleted},
                                                        {QStringLiteral("deleted_at"), deletedAt}});
        };
        book(1, 1, cutoff - 1); // one millisecond past the retention: removed
        book(2, 1, cutoff);     // exactly at the cutoff: stays
        book(3, 1, QVariant()); // deleted without a time: never expires
        book(4, 0, cutoff - 1); // not deleted
        // A live bill of the expired book goes with it.
        db.execute(
            QStringLiteral("INSERT INTO bill_records (account_book_id, category_id, category_name, category_icon, "
                           "amount, created_at) VALUES (1, -1, 'c', 'i', 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO savings_plan_records (id, name, target_amount, created_at, updated_at, "
                                  "is_deleted, deleted_at) VALUES (1, 's', 1, 1, 1, 1, %1)")
                       .arg(cutoff - 1));
        db.execute(QStringLiteral("INSERT INTO savings_plan_entries (plan_id, entry_type, amount, happened_at, "
                                  "created_at, updated_at) VALUES (1, 'deposit', 1, 1, 1, 1)"));
        db.execute(
            QStringLiteral("INSERT INTO training_plans (id, name, created_at, updated_at, is_deleted, deleted_at) "
                           "VALUES (1, 't', 1, 1, 1, %1)")
                .arg(cutoff - 1));
        db.execute(QStringLiteral("INSERT INTO training_sessions (plan_id, session_date, created_at, updated_at) "
                                  "VALUES (1, '2026-01-01', 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO note_groups (id, name, created_at, updated_at, is_deleted, deleted_at) "
                                  "VALUES (1, 'g', 1, 1, 1, %1)")
                       .arg(cutoff - 1));
        db.execute(QStringLiteral("INSERT INTO note_records (id, group_id, title, created_at, updated_at) "
                                  "VALUES (1, 1, 'n', 1, 1)"));

        // Closing and opening again runs the purge on open against the rows written above.
        auto &reopened = m_temp->reopen();
        QList<qint64> books;
        for (const auto &row : reopened.query(QStringLiteral("account_books"), {.orderBy = QStringLiteral("id")}))
            books.append(row.value("id").toLongLong());
        // Book 1 (cutoff − 1) is gone, book 2 (exactly at the cutoff) stays, book 3 (no
        // deleted_at) stays, and book 4 stays because it was never deleted, despite its old
        // deleted_at.
        QCOMPARE(books, (QList<qint64>{2, 3, 4}));
        // The purged parents take their children with them: the bill of book 1, the savings entry
        // of plan 1 and the session of training plan 1.
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM bill_records")), 0);
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM savings_plan_records")), 0);
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM savings_plan_entries")), 0);
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM training_plans")), 0);
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM training_sessions")), 0);
        QCOMPARE(scalar(reopened, QStringLiteral("SELECT COUNT(*) FROM note_groups")), 0);
        const auto notes = reopened.query(QStringLiteral("note_records"));
        QCOMPARE(notes.size(), 1);
        // The note in the purged group is kept with its group_id nulled, the same rule
        // cascadesAndConstraints checks for a direct delete.
        QVERIFY(notes.first().value("group_id").isNull());
    }
};

QTEST_GUILESS_MAIN(TestDatabaseOpening)
#include "tst_database_opening.moc"
