/*
 * A Qt Test suite that checks the AppDatabase interface against SQLite. QtTest calls init before
 * each test function and cleanup after it, so every test gets its own TempDatabase and starts from
 * that database's tables (account_books, bill_records, preferences). The helpers read through
 * rawQuery or write through insert on whichever AppDatabase they are handed. The tests cover how
 * values and texts round-trip, query clauses, deletes, conflict policy and unknown columns. They
 * also cover how nested transactions join or roll back, table export and replacement, prepared
 * statements, and the errors raised on failure.
 */
#include "database/app_database.h"
#include "database/database_error.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "support/temp_database.h"

#include <QTest>

using namespace tarnu;

class TestAppDatabase : public QObject
{
    Q_OBJECT

private:
    // Holds the database for the current test only; db() dereferences it, so the helpers are
    // usable only between init and cleanup.
    std::unique_ptr<test::TempDatabase> m_temp;

    AppDatabase &db() { return m_temp->db(); }

    // The argument is pasted verbatim after FROM, so callers can append a filter: "t WHERE c = ''"
    // gives SELECT COUNT(*) AS n FROM t WHERE c = ''. The result is the n column of the single
    // row.
    qint64 count(const QString &table)
    {
        return db()
            .rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table))
            .first()
            .value(QStringLiteral("n"))
            .toLongLong();
    }

    bool foreignKeysOn()
    {
        return db().rawQuery(QStringLiteral("PRAGMA foreign_keys")).first().values().first().toLongLong() == 1;
    }

    // Takes the database explicitly so it can run on a transaction handle as well as on db();
    // returns the id insert reports, which is 1 for the first book in a fresh database.
    qint64 addBook(AppDatabase &d, const QString &name)
    {
        return d.insert(
            QStringLiteral("account_books"),
            {{QStringLiteral("name"), name}, {QStringLiteral("created_at"), 1}, {QStringLiteral("updated_at"), 1}});
    }

private slots:
    // A fresh database per test keeps ids predictable, e.g. the first insert returning 1.
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // The columns have no declared type, so SQLite keeps each value in its own storage class, and
    // each must come back with the matching QMetaType. The blob is built with an explicit length
    // of 2 so its leading zero byte is kept.
    void rowsKeepStorageClass()
    {
        db().execute(QStringLiteral("CREATE TABLE t (a, b, c, d, e)"));
        db().insert(QStringLiteral("t"), {{QStringLiteral("a"), 42},
                                          {QStringLiteral("b"), 1.5},
                                          {QStringLiteral("c"), QStringLiteral("文本")},
                                          {QStringLiteral("d"), QByteArray("\x00\x01", 2)},
                                          {QStringLiteral("e"), QVariant()}});
        const auto rows = db().query(QStringLiteral("t"));
        QCOMPARE(rows.size(), 1);
        const auto &row = rows.first();
        QCOMPARE(row.columns(), (QStringList{"a", "b", "c", "d", "e"}));
        QCOMPARE(row.value("a").typeId(), QMetaType::LongLong);
        QCOMPARE(row.value("a").toLongLong(), 42);
        QCOMPARE(row.value("b").typeId(), QMetaType::Double);
        QCOMPARE(row.value("b").toDouble(), 1.5);
        QCOMPARE(row.value("c").typeId(), QMetaType::QString);
        QCOMPARE(row.value("c").toString(), QStringLiteral("文本"));
        QCOMPARE(row.value("d").typeId(), QMetaType::QByteArray);
        QCOMPARE(row.value("d").toByteArray(), QByteArray("\x00\x01", 2));
        QVERIFY(row.value("e").isNull());
        // An empty string is text, not NULL.
        db().insert(QStringLiteral("t"), {{QStringLiteral("c"), QString()}});
        // The where clause rides in through count's table argument.
        QCOMPARE(count(QStringLiteral("t WHERE c = ''")), 1);
    }

    // Every character a text was written with is read back, those a decoder treats
    // specially at a text's start included.
    void textsComeBackExactly_data()
    {
        // Each row below runs textsComeBackExactly once with its value in "text".
        QTest::addColumn<QString>("text");
        QTest::newRow("leading byte order mark") << QString(QChar(0xFEFF)) + QStringLiteral("笔记");
        QTest::newRow("byte order mark alone") << QString(QChar(0xFEFF));
        QTest::newRow("two byte order marks") << QString(2, QChar(0xFEFF)) + u'a';
        QTest::newRow("byte order mark inside") << QStringLiteral("a") + QChar(0xFEFF);
        // The explicit length of 3 keeps the zero character; without it the text would end at "a".
        QTest::newRow("zero inside") << QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("emoji") << QStringLiteral("😀");
    }

    void textsComeBackExactly()
    {
        QFETCH(QString, text);
        db().execute(QStringLiteral("CREATE TABLE t (c TEXT)"));
        db().insert(QStringLiteral("t"), {{QStringLiteral("c"), text}});
        // Read back through both query and rawQuery, so both read paths must preserve the exact
        // characters.
        QCOMPARE(db().query(QStringLiteral("t")).first().value("c").toString(), text);
        QCOMPARE(db().rawQuery(QStringLiteral("SELECT c FROM t")).first().value("c").toString(), text);
    }

    // Texts of several megabytes are written through a buffer of their own: they come
    // back as a short text would, a lone surrogate written as toUtf8() writes it.
    void largeTextsComeBackExactly()
    {
        db().execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, c TEXT)"));
        // The 12 UTF-16 units repeated 400,000 times give 4.8 million units, about 7.2 MB as
        // UTF-8.
        const QString large = QStringLiteral("笔记 notes 😀 ").repeated(400'000);
        // A high surrogate with no low surrogate after it cannot round-trip as itself. The
        // expected value is therefore what fromUtf8(toUtf8()) yields, not the original string.
        const QString lone = large + QChar(0xD800) + QStringLiteral("end");
        db().insert(QStringLiteral("t"), {{QStringLiteral("id"), 1}, {QStringLiteral("c"), large}});
        db().insert(QStringLiteral("t"), {{QStringLiteral("id"), 2}, {QStringLiteral("c"), lone}});
        // ORDER BY id pins row 0 to the large text and row 1 to the one with the lone surrogate.
        const auto rows = db().rawQuery(QStringLiteral("SELECT c FROM t ORDER BY id"));
        QCOMPARE(rows.at(0).value("c").toString(), large);
        QCOMPARE(rows.at(1).value("c").toString(), QString::fromUtf8(lone.toUtf8()));
    }

    void queryClauses()
    {
        // Creates ids 1 to 5 named b0 to b4. id > 1 keeps ids 2 to 5, DESC puts 5 then 4 first,
        // and limit 2 cuts there, giving b4 and b3. Only the requested name column is returned.
        for (int i = 0; i < 5; ++i)
            addBook(db(), QStringLiteral("b%1").arg(i));
        const auto rows = db().query(QStringLiteral("account_books"), {.columns = {QStringLiteral("name")},
                                                                       .where = QStringLiteral("id > ?"),
                                                                       .whereArgs = {1},
                                                                       .orderBy = QStringLiteral("id DESC"),
                                                                       .limit = 2});
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).columns(), QStringList{QStringLiteral("name")});
        QCOMPARE(rows.at(0).value("name").toString(), QStringLiteral("b4"));
        QCOMPARE(rows.at(1).value("name").toString(), QStringLiteral("b3"));
    }

    void deleteWithoutWhereEmptiesTable()
    {
        for (int i = 0; i < 3; ++i)
            addBook(db(), QStringLiteral("b"));
        // deleteRows returns the number of rows removed: 1 for id = 1, then the remaining 2 when
        // no where clause is given.
        QCOMPARE(db().deleteRows(QStringLiteral("account_books"), QStringLiteral("id = ?"), {1}), 1);
        QCOMPARE(db().deleteRows(QStringLiteral("account_books")), 2);
        QCOMPARE(count(QStringLiteral("account_books")), 0);
    }

    void insertConflictPolicy()
    {
        // Inserting the same preference twice with the default policy must throw DatabaseError,
        // while the replace policy overwrites, leaving one row with value "b".
        const SqlRow pref{{QStringLiteral("key"), QStringLiteral("ui.locale")},
                          {QStringLiteral("value"), QStringLiteral("a")},
                          {QStringLiteral("updated_at"), 1}};
        db().insert(QStringLiteral("preferences"), pref);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().insert(QStringLiteral("preferences"), pref));

        SqlRow replaced = pref;
        replaced.insert(QStringLiteral("value"), QStringLiteral("b"));
        db().insert(QStringLiteral("preferences"), replaced, AppConflictAlgorithm::replace);
        const auto rows = db().query(QStringLiteral("preferences"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("value").toString(), QStringLiteral("b"));
    }

    void insertAndUpdateDropUnknownColumns()
    {
        // Row maps can come from imported files: a key that is no column never reaches the SQL.
        SqlRow row{{QStringLiteral("name"), QStringLiteral("n")},
                   {QStringLiteral("created_at"), 1},
                   {QStringLiteral("updated_at"), 1},
                   {QStringLiteral("x\"; DROP TABLE account_books; --"), 1},
                   {QStringLiteral("bogus"), 2}};
        // Both unknown keys, including the one shaped like SQL, are dropped; the table still
        // answering later queries shows nothing from the key ran.
        const qint64 id = db().insert(QStringLiteral("account_books"), row);
        QCOMPARE(id, 1);
        QCOMPARE(db().update(QStringLiteral("account_books"),
                             {{QStringLiteral("name"), QStringLiteral("m")}, {QStringLiteral("nope"), 1}},
                             QStringLiteral("id = ?"), {id}),
                 1);
        QCOMPARE(db().query(QStringLiteral("account_books")).first().value("name").toString(), QStringLiteral("m"));
        // An unknown table is not silently ignored; it raises DatabaseError.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().insert(QStringLiteral("no_such_table"), row));
        // After dropping "nope" no column is left to set, and this update must throw rather than
        // do nothing.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 db().update(QStringLiteral("account_books"), {{QStringLiteral("nope"), 1}}));
    }

    void transactionCommitsAndReturnsValue()
    {
        // transaction passes the callback's return value through, here the new book id.
        const qint64 id = db().transaction([&](AppDatabase &tx) { return addBook(tx, QStringLiteral("a")); });
        QCOMPARE(id, 1);
        QCOMPARE(count(QStringLiteral("account_books")), 1);
    }

    void nestedTransactionErrorRollsBackEverything()
    {
        // The inner call reuses the outer handle, so the throw unwinds through both callbacks. The
        // outer transaction rolls back both rows, and the exception keeps its own type rather than
        // becoming a DatabaseError.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, db().transaction([&](AppDatabase &tx) {
            addBook(tx, QStringLiteral("outer"));
            tx.transaction([&](AppDatabase &inner) {
                // Runs inline: no second SQLite transaction is begun.
                QCOMPARE(&inner, &tx);
                addBook(inner, QStringLiteral("inner"));
                throw std::runtime_error("boom");
            });
        }));
        QCOMPARE(count(QStringLiteral("account_books")), 0);
    }

    void rootTransactionInsideTransactionRunsInline()
    {
        // The callback ignores its handle and calls db() again; that nested request joins the open
        // transaction instead of failing, and the row commits with it.
        db().transaction([&](AppDatabase &) {
            // A transaction requested on the shared wrapper while one is open joins it.
            db().transaction([&](AppDatabase &tx) { addBook(tx, QStringLiteral("joined")); });
        });
        QCOMPARE(count(QStringLiteral("account_books")), 1);
    }

    void transactionWithoutRootRunsInline()
    {
        // A separate connection on its own file in the temp directory, with a transaction opened
        // by hand via BEGIN.
        SqliteConnection connection;
        connection.open(m_temp->directory() + QStringLiteral("/other.db"));
        connection.exec(QStringLiteral("CREATE TABLE t (a)"));
        connection.exec(QStringLiteral("BEGIN"));
        // Built with false as its second argument. Its transaction call starts no transaction of
        // its own, so the manual ROLLBACK discards the insert and the count is 0.
        SqliteAppDatabase noRoot(connection, false);
        noRoot.transaction([](AppDatabase &tx) { tx.insert(QStringLiteral("t"), {{QStringLiteral("a"), 1}}); });
        connection.exec(QStringLiteral("ROLLBACK"));
        QCOMPARE(connection.run(QStringLiteral("SELECT COUNT(*) FROM t")).first().values().first().toLongLong(), 0);
    }

    void exportTables()
    {
        addBook(db(), QStringLiteral("a"));
        // Every requested table appears as a key, even an empty one, whose value is an empty list.
        const auto exported = db().exportTables({QStringLiteral("account_books"), QStringLiteral("bill_records")});
        QCOMPARE(exported.size(), 2);
        QCOMPARE(exported.value(QStringLiteral("account_books")).size(), 1);
        QVERIFY(exported.contains(QStringLiteral("bill_records")));
        QVERIFY(exported.value(QStringLiteral("bill_records")).isEmpty());
    }

    void replaceTables()
    {
        const qint64 book = addBook(db(), QStringLiteral("old"));
        // Seeds a bill so the test can show that replacing a listed table empties it even when the
        // map has no rows for it.
        db().insert(QStringLiteral("bill_records"), {{QStringLiteral("account_book_id"), book},
                                                     {QStringLiteral("category_id"), -1},
                                                     {QStringLiteral("category_name"), QStringLiteral("c")},
                                                     {QStringLiteral("category_icon"), QStringLiteral("i")},
                                                     {QStringLiteral("amount"), 1.0},
                                                     {QStringLiteral("created_at"), 1}});
        TableRows rows;
        // A bill whose book arrives later in the list: foreign keys are off while replacing.
        rows.insert(QStringLiteral("account_books"), {SqlRow{{QStringLiteral("id"), 7},
                                                             {QStringLiteral("name"), QStringLiteral("new")},
                                                             {QStringLiteral("created_at"), 2},
                                                             {QStringLiteral("updated_at"), 2},
                                                             {QStringLiteral("not_a_column"), QStringLiteral("x")}}});
        // Rows listed for a table replace its contents, ids included, and the unknown column is
        // dropped. Foreign key enforcement is back on afterwards.
        db().replaceTables(rows, {QStringLiteral("account_books"), QStringLiteral("bill_records")});
        const auto books = db().query(QStringLiteral("account_books"));
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().value("id").toLongLong(), 7);
        QCOMPARE(books.first().value("name").toString(), QStringLiteral("new"));
        QCOMPARE(count(QStringLiteral("bill_records")), 0); // absent from the map: emptied
        QVERIFY(foreignKeysOn());
    }

    void replaceTablesWithMissingTableChangesNothing()
    {
        addBook(db(), QStringLiteral("kept"));
        TableRows rows;
        // Even with an empty row list, the missing table makes the whole call throw, and the
        // existing book stays.
        rows.insert(QStringLiteral("account_books"), {});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().replaceTables(rows, {QStringLiteral("account_books"),
                                                                          QStringLiteral("missing_table")}));
        QCOMPARE(count(QStringLiteral("account_books")), 1);
        QVERIFY(foreignKeysOn());
    }

    void replaceTablesFailureRollsBack()
    {
        addBook(db(), QStringLiteral("kept"));
        TableRows rows;
        // NOT NULL name missing: the insert fails after the delete already ran.
        rows.insert(QStringLiteral("account_books"),
                    {SqlRow{{QStringLiteral("id"), 1}, {QStringLiteral("created_at"), 1}}});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().replaceTables(rows, {QStringLiteral("account_books")}));
        QCOMPARE(count(QStringLiteral("account_books")), 1);
        QVERIFY(foreignKeysOn());
    }

    // A prepared statement runs again and again with other values, stays usable after a
    // failed run (whose transaction still rolls back whole), and keeps the storage classes.
    void preparedStatementRunsRepeatedly()
    {
        db().execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, x)"));
        db().transaction([](AppDatabase &tx) {
            // Six placeholders per run, inserting two rows each time.
            const auto insert = tx.prepare(QStringLiteral("INSERT INTO t (id, name, x) VALUES (?, ?, ?), (?, ?, ?)"));
            insert->run({1, QStringLiteral("一"), 1.5, 2, QStringLiteral("two"), QByteArray("\x00", 1)});
            insert->run({3, QStringLiteral(""), QVariant(), 4, QStringLiteral("four"), 7});
            // Three values for six placeholders throws, and the statement stays usable.
            QVERIFY_THROWS_EXCEPTION(DatabaseError, insert->run({5, QStringLiteral("five"), 1}));
            // The second row reuses id 1, so the primary key fails. The next run inserting id 5
            // succeeds, which shows the failed run left neither of its rows.
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     insert->run({5, QStringLiteral("five"), 1, 1, QStringLiteral("again"), 1}));
            insert->run({5, QStringLiteral("five"), 1, 6, QStringLiteral("six"), 1});
        });
        const auto rows = db().query(QStringLiteral("t"), {.orderBy = QStringLiteral("id")});
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0).value("name").toString(), QStringLiteral("一"));
        QCOMPARE(rows.at(0).value("x").typeId(), QMetaType::Double);
        QCOMPARE(rows.at(1).value("x").toByteArray(), QByteArray("\x00", 1));
        QCOMPARE(rows.at(2).value("name").typeId(), QMetaType::QString);
        QVERIFY(rows.at(2).value("x").isNull());
        QCOMPARE(rows.at(3).value("x").typeId(), QMetaType::LongLong);

        // Row 7 goes in, then row 8 violates NOT NULL. The throw rolls back the whole transaction,
        // so the count stays at 6.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().transaction([](AppDatabase &tx) {
            const auto insert = tx.prepare(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"));
            insert->run({7, QStringLiteral("seven")});
            insert->run({8, QVariant()});
        }));
        QCOMPARE(count(QStringLiteral("t")), 6);
        // prepare reports errors at once: an unknown table, or SQL holding only a comment and so
        // no statement.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().prepare(QStringLiteral("INSERT INTO nowhere VALUES (?)")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().prepare(QStringLiteral("  -- nothing")));
    }

    void statementErrorsCarrySqliteMessage()
    {
        try {
            db().rawQuery(QStringLiteral("SELECT * FROM nowhere"));
            QFAIL("no error");
        } catch (const DatabaseError &error) {
            // The DatabaseError carries SQLite's own message text and a nonzero code.
            QVERIFY(error.message().contains(QStringLiteral("no such table")));
            QVERIFY(error.code() != 0);
        }
        // A statement with one placeholder and no bound values is rejected rather than run with
        // NULL.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db().rawQuery(QStringLiteral("SELECT ?"), {}));
    }
};

// Generates main without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAppDatabase)
#include "tst_app_database.moc"
