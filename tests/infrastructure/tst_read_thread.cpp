/*
 * Tests onReadThread and its pool: reads run on a worker thread with their own connection to the
 * same WAL-mode database, results come back on the event loop, worker exceptions arrive unchanged,
 * and an open reader does not block a writer. ProbeModel loads the way a view model does, using a
 * LoadSequence ticket and a QPointer so that a stale or orphaned answer is dropped. errorOf
 * catches a task's exception so waitFor can return. Later slots cover a directory switch, closing
 * while a read runs, and the exit path, which checkpoints the log into the file. init and cleanup
 * give each slot its own temporary database.
 */
#include "database/dao/accounting_dao.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "database/sqlite_connection.h"
#include "infrastructure/async/database_shutdown.h"
#include "infrastructure/async/read_thread.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace tarnu;

namespace {

// Uses whichever connection DatabaseHelper::database() gives the calling thread: the main
// connection on the main thread and a read connection on a worker. Callers use it on both.
qint64 bookCount()
{
    return DatabaseHelper::database()
        .rawQuery(QStringLiteral("SELECT count(*) AS n FROM account_books"))
        .first()
        .value(QStringLiteral("n"))
        .toLongLong();
}

// A screen's load as every view model writes it: newest load only, nothing after the
// model is gone.
class ProbeModel : public QObject
{
public:
    QList<qint64> applied;

    // `gone` counts an answer that came back to find the model deleted.
    QCoro::Task<> load(QSemaphore *gate, int *gone = nullptr)
    {
        // The ticket is taken before the suspension, so a load started later always holds a newer
        // ticket.
        const quint64 ticket = m_loads.start();
        // Guards against deletion while suspended: after resuming, self is null if the model was
        // destroyed.
        QPointer<ProbeModel> self(this);
        // The gate, when given, holds the worker inside the read until the test releases it; with
        // null the read runs straight through.
        const qint64 count = co_await onReadThread([gate] {
            if (gate)
                gate->acquire();
            return bookCount();
        });
        // Checked before any member is touched, including m_loads, because the object may be gone.
        if (!self) {
            if (gone)
                ++*gone;
            co_return;
        }
        // An older load that finishes after a newer one has started is dropped.
        if (!m_loads.isNewest(ticket))
            co_return;
        applied.append(count);
    }

private:
    LoadSequence m_loads;
};

// QCoro's waitFor never returns when the task throws: catch inside.
template<typename T> std::exception_ptr errorOf(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // The wrapper takes the task by value and the error slot by reference. It catches everything,
    // so it always completes and waitFor returns. The returned pointer is null when the task did
    // not throw.
    QCoro::waitFor([](QCoro::Task<T> inner, std::exception_ptr &out) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            out = std::current_exception();
        }
    }(std::move(task), error));
    return error;
}

} // namespace

class TestReadThread : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    void databaseIsInWalMode()
    {
        const auto mode = m_temp->db().rawQuery(QStringLiteral("PRAGMA journal_mode")).first().values().value(0);
        QCOMPARE(mode.toString(), QStringLiteral("wal"));
    }

    void readsRunOnAWorkerWithItsOwnConnection()
    {
        AccountingDao().createAccountBook(QStringLiteral("家用"));
        AppDatabase *main = &m_temp->db();
        // The whole tuple is built on the worker, so each value describes the worker's thread and
        // connection.
        const auto [onWorker, connection, count] = QCoro::waitFor(onReadThread([] {
            return std::tuple{DatabaseHelper::isReadConnectionThread(), &DatabaseHelper::database(), bookCount()};
        }));
        QVERIFY(onWorker);
        // The worker has a connection object of its own, distinct from the main one.
        QVERIFY(connection != main);
        QCOMPARE(count, bookCount());
        // After waitFor the code is back on the main thread.
        QVERIFY(!DatabaseHelper::isReadConnectionThread());
    }

    void writeProceedsWhileAReaderHoldsItsSnapshot()
    {
        const qint64 before = bookCount();
        QSemaphore readerIn;
        QSemaphore writerDone;
        // The reader holds a transaction, and with it a snapshot. readerIn reports that the
        // snapshot is taken; writerDone keeps the transaction open until the write is done.
        auto read = onReadThread([&] {
            qint64 inside = 0;
            qint64 again = 0;
            DatabaseHelper::database().transaction([&](AppDatabase &) {
                inside = bookCount();
                readerIn.release();
                writerDone.acquire();
                again = bookCount();
            });
            return std::tuple{inside, again, bookCount()};
        });
        QVERIFY(readerIn.tryAcquire(1, 10000));
        // The reader's open transaction must not hold the writer back (its busy time-out
        // would otherwise run out after five seconds).
        QElapsedTimer clock;
        clock.start();
        AccountingDao().createAccountBook(QStringLiteral("新账本"));
        // One second is far below the five-second busy time-out the write would reach if it were
        // blocked.
        QVERIFY2(clock.elapsed() < 1000, "the write waited for the reader");
        writerDone.release();
        const auto [inside, again, after] = QCoro::waitFor(std::move(read));
        // Both reads inside the transaction see the count from before the write; only the read
        // after it ends sees one more.
        QCOMPARE(inside, before);
        QCOMPARE(again, before);
        QCOMPARE(after, before + 1);
    }

    // However fast the read, its result is taken from the event loop, after the call that
    // started it has returned.
    void aReadResumesFromTheEventLoop()
    {
        bool applied = false;
        // The coroutine starts at once and runs up to the co_await, which hands the lambda to the
        // pool.
        auto task = [](bool &done) -> QCoro::Task<> {
            co_await onReadThread([] { return 1; });
            done = true;
        }(applied);
        // The read itself is over; its result waits for the event loop.
        QVERIFY(readThreadPool().waitForDone(10000));
        QVERIFY(!applied);
        QCoro::waitFor(std::move(task));
        QVERIFY(applied);
    }

    void writeOnAReadConnectionFails()
    {
        // Worker connections are read-only, so a write through them throws. The extended SQLite
        // code is masked with 0xff to get the primary code.
        const auto error = errorOf(onReadThread([] { AccountingDao().createAccountBook(QStringLiteral("x")); }));
        QVERIFY2(error, "the write went through");
        try {
            std::rethrow_exception(error);
        } catch (const DatabaseError &error) {
            QCOMPARE(error.code() & 0xff, SQLITE_READONLY);
            QVERIFY2(error.message().contains(QStringLiteral("readonly")), qPrintable(error.message()));
        }
        // The failed write left no row behind.
        QCOMPARE(bookCount(), 0);
    }

    void workerExceptionReachesTheAwaiterUnchanged()
    {
        struct Refused : std::runtime_error
        {
            using std::runtime_error::runtime_error;
        };
        // The explicit int return type gives the lambda a result type even though it only throws.
        const auto error = errorOf(onReadThread([]() -> int { throw Refused("no"); }));
        QVERIFY2(error, "nothing was thrown");
        try {
            std::rethrow_exception(error);
        } catch (const Refused &error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("no"));
        }
    }

    // The first load waits at the gate while a book is added and a second load reads and applies a
    // count of 1. Once released, the first load also reads, but it has the older ticket and is
    // dropped, leaving a single entry. The second read runs while the first is blocked, so the
    // pool takes it on another worker.
    void onlyTheNewestLoadApplies()
    {
        ProbeModel model;
        QSemaphore slowGate;
        auto first = model.load(&slowGate);
        AccountingDao().createAccountBook(QStringLiteral("a"));
        auto second = model.load(nullptr);
        QCoro::waitFor(std::move(second));
        slowGate.release();
        QCoro::waitFor(std::move(first));
        QCOMPARE(model.applied, QList<qint64>{1});
    }

    void aModelGoneDuringTheReadAppliesNothing()
    {
        // The model is deleted while its read waits at the gate; the answer must notice this on
        // return.
        auto *model = new ProbeModel;
        QSemaphore gate;
        int gone = 0;
        auto load = model->load(&gate, &gone);
        delete model;
        gate.release();
        QCoro::waitFor(std::move(load));
        // The answer arrived and saw the model gone before touching it (ASan also
        // watches that nothing reads the freed model).
        QCOMPARE(gone, 1);
    }

    void switchingTheDatabaseFolderReachesTheWorkers()
    {
        AccountingDao().createAccountBook(QStringLiteral("first file"));
        QCOMPARE(QCoro::waitFor(onReadThread(bookCount)), 1);
        QTemporaryDir other;
        DatabaseHelper::setDatabasesDirectory(other.path());
        // Switching the directory closes every open read connection.
        QCOMPARE(DatabaseHelper::openReadConnectionCount(), 0);
        // Workers then open the database in the new folder, which has no books yet.
        QCOMPARE(QCoro::waitFor(onReadThread(bookCount)), 0);
        QCOMPARE(QCoro::waitFor(onReadThread([] { return DatabaseHelper::databasePath(); })),
                 QDir(other.path()).filePath(DatabaseHelper::fileName));
        DatabaseHelper::setDatabasesDirectory(m_temp->directory());
        // Switching back lets the workers read the first file again.
        QCOMPARE(QCoro::waitFor(onReadThread(bookCount)), 1);
    }

    void closingDuringAReadLetsItFinish()
    {
        AccountingDao().createAccountBook(QStringLiteral("a"));
        QSemaphore readerIn;
        QSemaphore closed;
        auto read = onReadThread([&] {
            // The reference to the worker's connection is taken before the close, and the read
            // goes on using it after the close.
            AppDatabase &db = DatabaseHelper::database();
            readerIn.release();
            closed.acquire();
            // The main database is closed by now; this connection stays until the read ends.
            return db.rawQuery(QStringLiteral("SELECT count(*) FROM account_books")).first().values().value(0);
        });
        QVERIFY(readerIn.tryAcquire(1, 10000));
        DatabaseHelper::close();
        // The main database is closed, but the worker's connection stays open while its read is in
        // progress.
        QCOMPARE(DatabaseHelper::openReadConnectionCount(), 1);
        closed.release();
        QCOMPARE(QCoro::waitFor(std::move(read)).toLongLong(), 1);
        // QTRY because the worker releases its connection on its own thread after the read
        // returns.
        QTRY_COMPARE(DatabaseHelper::openReadConnectionCount(), 0);
    }

    // The app's end after a worker read: the worker's thread and connection end, the main
    // connection closes last and checkpoints, and the database file alone holds the
    // session's writes, without a log beside it.
    void closingAtExitLeavesTheFileWhole()
    {
        AccountingDao().createAccountBook(QStringLiteral("saved before the end"));
        QCOMPARE(QCoro::waitFor(onReadThread(bookCount)), 1);
        QCOMPARE(DatabaseHelper::openReadConnectionCount(), 1);
        const QString path = m_temp->path();
        // Before exit the write is still only in the WAL file, which is not empty.
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);

        // Closing at exit ends the workers' connections and then the main one; the log is folded
        // into the file and removed.
        closeDatabaseAtExit();
        QVERIFY(!DatabaseHelper::isOpen());
        QCOMPARE(DatabaseHelper::openReadConnectionCount(), 0);
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));

        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(DatabaseHelper::fileName);
        // A copy of the main file alone, opened through a plain SqliteConnection, must already
        // hold the row written this session.
        QVERIFY(QFile::copy(path, copy));
        SqliteConnection alone;
        alone.open(copy);
        QCOMPARE(alone.run(QStringLiteral("SELECT count(*) FROM account_books WHERE name = 'saved before the end'"))
                     .value(0)
                     .values()
                     .value(0)
                     .toInt(),
                 1);
        // The pool serves the next reads as before.
        QCOMPARE(QCoro::waitFor(onReadThread(bookCount)), 1);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReadThread)
#include "tst_read_thread.moc"
