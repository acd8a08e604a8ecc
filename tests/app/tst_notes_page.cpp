/*
 * Tests the notes page model against a temporary database: relative-time wording in three
 * languages, browsing the group tree one level at a time, creating, pinning, renaming, moving and
 * deleting notes and groups, reloads, load failures, and search. Each test seeds data through
 * NoteDao, opens a page with openPage, and then calls settle after every action that starts an
 * asynchronous load. Loads and searches finish on the read thread pool, so some tests drain that
 * pool and the queued events before checking that a late answer changed nothing. SlowSearch
 * replaces the page's search function and holds each query at a semaphore, so a test decides the
 * order in which answers arrive. The text catalogue installed in initTestCase is global for every
 * test and is cleared in cleanupTestCase.
 */
#include "app/pages/notes/notes_page_model.h"
#include "app/shell/active_tab_notifier.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/note_dao.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Durations are in milliseconds, the same unit as the timestamps passed to relativeTime and
// returned by ScopedClock; for example, day = 24 × 60 × 60000 = 86,400,000.
constexpr qint64 minute = 60000;
constexpr qint64 hour = 60 * minute;
constexpr qint64 day = 24 * hour;
constexpr qint64 base = 1772337600000; // 2026-03-01 12:00 in Shanghai

// Reads NameRole from each row in display order, so a comparison against a list checks the order
// as well as which rows are present.
QStringList namesOf(const NoteBrowserListModel *rows)
{
    QStringList names;
    for (int i = 0; i < rows->rowCount(); ++i)
        names << rows->data(rows->index(i), NoteBrowserListModel::NameRole).toString();
    return names;
}

// Reads TitleRole from each search row in the order the model returns them.
QStringList titlesOf(const NoteSearchListModel *results)
{
    QStringList titles;
    for (int i = 0; i < results->rowCount(); ++i)
        titles << results->data(results->index(i), NoteSearchListModel::TitleRole).toString();
    return titles;
}

// A page whose first load has applied.
std::unique_ptr<NotesPageModel> openPage()
{
    // The result of the wait is ignored. A page still loading after 5 seconds is returned as it
    // is, and the test's own checks then fail.
    auto page = std::make_unique<NotesPageModel>();
    (void)QTest::qWaitFor([&] { return !page->loading(); }, 5000);
    return page;
}

// Returns whether loading cleared within 5 seconds, so callers wrap it in QVERIFY. Each poll first
// processes pending events, so a queued answer from the read thread can be delivered before
// loading() is read.
bool settle(NotesPageModel &page)
{
    // A load started now shows when its answer arrives.
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            return !page.loading();
        },
        5000);
}

// A search that waits until the test lets a query through.
class SlowSearch
{
public:
    // The returned function captures a raw this, so each held query must be released and the pool
    // drained while this object is still alive.
    NotesPageModel::SearchFunction function()
    {
        return [this](const QString &query) -> QList<NoteSearchResult> {
            {
                // The query is recorded before the call blocks, so started() also lists queries
                // that reached a worker and are still waiting at their gate.
                QMutexLocker lock(&m_mutex);
                m_started.append(query);
            }
            // Blocks the worker thread until release is called with the same string. Each release
            // lets one call through. A release made before the call arrives is kept in the
            // semaphore count, so the later acquire returns at once.
            gate(query).acquire();
            // This query throws so that the page's failed-search path can be tested.
            if (query == QLatin1String("boom"))
                throw std::runtime_error("disk I/O error");
            // Returns a single result titled "hit for " plus the query, so a test can tell which
            // query's answer the page applied.
            NoteSearchResult result;
            result.note.id = 1;
            result.note.title = QStringLiteral("hit for ") + query;
            result.note.updatedAt = base;
            result.snippet = query;
            return {result};
        };
    }
    // Can be called from the test thread at any time, including before the worker reaches the
    // gate.
    void release(const QString &query) { gate(query).release(); }
    QStringList started()
    {
        QMutexLocker lock(&m_mutex);
        return m_started;
    }

private:
    // The first use of a query creates its semaphore at zero. Each semaphore lives behind a
    // shared_ptr and entries are never removed, so the returned reference stays valid after the
    // lock drops and after the hash grows.
    QSemaphore &gate(const QString &query)
    {
        QMutexLocker lock(&m_mutex);
        auto &gate = m_gates[query];
        if (!gate)
            gate = std::make_shared<QSemaphore>(0);
        return *gate;
    }

    // Guards both the gates and the started list, because worker threads and the test thread reach
    // them concurrently.
    QMutex m_mutex;
    QHash<QString, std::shared_ptr<QSemaphore>> m_gates;
    QStringList m_started;
};

} // namespace

// QtTest runs the private slots in declaration order, each on the main thread.
class TestNotesPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<LanguageController> m_language;
    std::unique_ptr<TextCatalogue> m_catalogue;

private slots:
    // Later tests compare Chinese page text that is produced through this globally installed
    // catalogue.
    void initTestCase()
    {
        m_language = std::make_unique<LanguageController>(LanguageService());
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get());
        TextCatalogue::setInstance(m_catalogue.get());
    }
    // Clears the global pointer before the members holding the catalogue are destroyed.
    void cleanupTestCase() { TextCatalogue::setInstance(nullptr); }

    // The rows sit on the boundaries between units. For example, 59 s is still "just now", 60 min
    // becomes 1 hour, 30 days becomes 1 month, 364 days gives 12 months and 365 days gives 1 year.
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("chinese");
        QTest::addColumn<QString>("english");
        QTest::newRow("59 s") << qint64(59000) << "刚刚"
                              << "just now";
        // A negative elapsed value puts the timestamp 5 days after now, which still reads as "just
        // now".
        QTest::newRow("in the future") << -5 * day << "刚刚"
                                       << "just now";
        QTest::newRow("1 min") << minute << "1 分钟前"
                               << "1 min ago";
        QTest::newRow("60 min") << 60 * minute << "1 小时前"
                                << "1 h ago";
        QTest::newRow("23 h 59 min") << 23 * hour + 59 * minute << "23 小时前"
                                     << "23 h ago";
        QTest::newRow("29 days") << 29 * day << "29 天前"
                                 << "29 d ago";
        QTest::newRow("30 days") << 30 * day << "1 个月前"
                                 << "1 mo ago";
        QTest::newRow("364 days") << 364 * day << "12 个月前"
                                  << "12 mo ago";
        QTest::newRow("365 days") << 365 * day << "1 年前"
                                  << "1 y ago";
        QTest::newRow("730 days") << 730 * day << "2 年前"
                                  << "2 y ago";
    }
    void relativeTime()
    {
        QFETCH(qint64, elapsed);
        QFETCH(QString, chinese);
        QFETCH(QString, english);
        // Loads each language's strings directly, so the wording is checked without depending on
        // the global catalogue.
        const auto in = [](AppLanguage language) { return AppLocalizations::load(language); };
        QCOMPARE(NotesPageModel::relativeTime(base - elapsed, base, in(AppLanguage::simplifiedChinese)), chinese);
        // Traditional Chinese is expected to give exactly the same strings as Simplified Chinese.
        QCOMPARE(NotesPageModel::relativeTime(base - elapsed, base, in(AppLanguage::traditionalChinese)), chinese);
        QCOMPARE(NotesPageModel::relativeTime(base - elapsed, base, in(AppLanguage::english)), english);
    }

    void browsesTheTreeOneLevelAtATime()
    {
        test::TempDatabase temp;
        // Freezes now at base, so every stored time equals now and shows as "刚刚".
        ScopedClock clock([] { return base; });
        const NoteGroup work = NoteDao::createGroup(QStringLiteral("工作"), std::nullopt);
        const NoteGroup home = NoteDao::createGroup(QStringLiteral("生活"), std::nullopt);
        const NoteGroup projects = NoteDao::createGroup(QStringLiteral("项目"), work.id);
        NoteDao::createNote(QStringLiteral("周报"), work.id);
        NoteDao::createNote(QStringLiteral("计划"), projects.id);
        NoteDao::createNote(QStringLiteral("计划二"), projects.id);
        const NoteRecord loose = NoteDao::createNote(QStringLiteral("随手记"), std::nullopt);
        // Gives the loose note content, so the check below shows that the list still works from
        // summaries.
        NoteDao::updateNote(loose.id, QStringLiteral("long content that the list never reads"));
        // Pinning puts "生活" ahead of "工作" even though it was created later.
        NoteDao::pinGroup(home.id, true);

        auto page = openPage();
        // The testers check the models' invariants on every reset made during the rest of the
        // test.
        QAbstractItemModelTester rowsTester(page->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester resultsTester(page->searchResults(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester targetsTester(page->moveTargets(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!page->failed());
        QVERIFY(page->atRoot());
        QCOMPARE(namesOf(page->rows()),
                 (QStringList{QStringLiteral("生活"), QStringLiteral("工作"), QStringLiteral("随手记")}));
        const NoteBrowserListModel *rows = page->rows();
        // "生活" holds no notes, so its count is 0.
        QCOMPARE(rows->data(rows->index(0), NoteBrowserListModel::SubtitleRole).toString(),
                 QStringLiteral("0 篇笔记 · 更新于 刚刚"));
        // Notes of subgroups are not counted.
        QCOMPARE(rows->data(rows->index(1), NoteBrowserListModel::SubtitleRole).toString(),
                 QStringLiteral("1 篇笔记 · 更新于 刚刚"));
        // Root rows mix groups and loose notes, and the kind role tells them apart.
        QCOMPARE(rows->data(rows->index(2), NoteBrowserListModel::KindRole).toString(), QStringLiteral("note"));

        page->enterGroup(work.id);
        QVERIFY(settle(*page));
        QCOMPARE(page->currentGroupId(), std::optional<qint64>(work.id));
        QCOMPARE(page->breadcrumb().size(), 1);
        // Inside "工作", the subgroup is listed before the note.
        QCOMPARE(namesOf(page->rows()), (QStringList{QStringLiteral("项目"), QStringLiteral("周报")}));
        // "项目" holds both of the plan notes, so its count is 2.
        QCOMPARE(rows->data(rows->index(0), NoteBrowserListModel::SubtitleRole).toString(),
                 QStringLiteral("2 篇笔记 · 更新于 刚刚"));
        page->enterGroup(projects.id);
        QVERIFY(settle(*page));
        QCOMPARE(page->breadcrumb().size(), 2);
        // goBack moves up one level only, from "项目" back to "工作".
        page->goBack();
        QVERIFY(settle(*page));
        QCOMPARE(page->currentGroupId(), std::optional<qint64>(work.id));
        page->enterGroup(projects.id);
        QVERIFY(settle(*page));
        page->goRoot();
        QVERIFY(settle(*page));
        QVERIFY(page->atRoot());
        QVERIFY(page->breadcrumb().isEmpty());

        // Overlapping loads: only the newest applies.
        page->enterGroup(work.id);
        // The second enter is issued before the first load's answer arrives, so "工作" may still be
        // in flight.
        page->enterGroup(home.id);
        QVERIFY(settle(*page));
        // Draining the pool and then the queued events makes sure any late answer for "工作" has
        // been delivered before the check.
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(page->currentGroupId(), std::optional<qint64>(home.id));
        // "生活" has no subgroups and no notes.
        QVERIFY(page->empty());
    }

    void noteSummariesCarryNoContent()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        NoteDao::updateNote(note.id, QStringLiteral("body"));
        // Summaries leave content empty but keep updatedAt.
        const QList<NoteRecord> summaries = NoteDao::getNoteSummaries(std::nullopt);
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(summaries.first().title, QStringLiteral("a"));
        QVERIFY(summaries.first().content.isEmpty());
        QCOMPARE(summaries.first().updatedAt, NoteDao::getNote(note.id)->updatedAt);
        // The counts in one query answer what one query per group answers.
        const NoteGroup g1 = NoteDao::createGroup(QStringLiteral("g1"), std::nullopt);
        const NoteGroup g2 = NoteDao::createGroup(QStringLiteral("g2"), std::nullopt);
        NoteDao::createNote(QStringLiteral("x"), g1.id);
        NoteDao::createNote(QStringLiteral("y"), g1.id);
        const NoteRecord gone = NoteDao::createNote(QStringLiteral("z"), g1.id);
        // Three notes were created in g1 and one deleted, so the batched count for g1 must be 2.
        NoteDao::deleteNote(gone.id);
        const QHash<qint64, qint64> counts = NoteDao::getGroupNoteCounts({g1.id, g2.id});
        QCOMPARE(counts.value(g1.id, 0), NoteDao::getGroupNoteCount(g1.id));
        // g2 has no notes. The default of 0 covers the case where the batched hash has no entry
        // for it.
        QCOMPARE(counts.value(g2.id, 0), NoteDao::getGroupNoteCount(g2.id));
        QCOMPARE(counts.value(g1.id), 2);
    }

    void createsNotesAndGroups()
    {
        test::TempDatabase temp;
        const NoteGroup group = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        NoteDao::createNote(QStringLiteral("Same"), group.id);
        const NoteRecord deleted = NoteDao::createNote(QStringLiteral("Old"), std::nullopt);
        NoteDao::deleteNote(deleted.id);
        auto page = openPage();
        QSignalSpy messages(page.get(), &NotesPageModel::message);
        // The duplicate check is per group and case-sensitive, and it ignores deleted notes. The
        // padded " Old " is accepted even though a deleted note had the title "Old".
        QVERIFY(page->createNote(QStringLiteral("Same")));  // another group's title
        QVERIFY(page->createNote(QStringLiteral("same")));  // letter case differs
        QVERIFY(page->createNote(QStringLiteral(" Old "))); // a deleted note's title
        QVERIFY(settle(*page));
        // Once the earlier creates have applied, "Same" already exists at the root, so this call
        // is refused and exactly one message is emitted.
        QVERIFY(!page->createNote(QStringLiteral("Same")));
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("当前分组中已有同名笔记，请换一个标题"));
        // The three root notes are "Same", "same" and " Old ". The deleted "Old" is not counted.
        QCOMPARE(NoteDao::getNotes(std::nullopt).size(), 3);
        // Group names may repeat, so there are 3 groups: g plus two named "twin".
        QVERIFY(page->createGroup(QStringLiteral("twin")));
        QVERIFY(page->createGroup(QStringLiteral("twin")));
        QVERIFY(settle(*page));
        QCOMPARE(NoteDao::getGroups(std::nullopt).size(), 3);
        // Inside a group the note goes there.
        page->enterGroup(group.id);
        QVERIFY(settle(*page));
        // The page is inside g now, so the note is created there rather than at the root.
        QVERIFY(page->createNote(QStringLiteral("inside")));
        QVERIFY(NoteDao::hasSameTitle(group.id, QStringLiteral("inside")));
    }

    void actionsOnNotesAndGroups()
    {
        test::TempDatabase temp;
        ScopedClock clock([] { return base; });
        const NoteGroup a = NoteDao::createGroup(QStringLiteral("A"), std::nullopt);
        const NoteGroup a1 = NoteDao::createGroup(QStringLiteral("A1"), a.id);
        const NoteGroup a11 = NoteDao::createGroup(QStringLiteral("A11"), a1.id);
        const NoteGroup b = NoteDao::createGroup(QStringLiteral("B"), std::nullopt);
        const NoteRecord note = NoteDao::createNote(QStringLiteral("n"), a.id);
        NoteDao::createNote(QStringLiteral("inner"), a11.id);
        auto page = openPage();
        page->enterGroup(a.id);
        QVERIFY(settle(*page));

        // Pin and unpin: the update time stays.
        const qint64 stamped = NoteDao::getNote(note.id)->updatedAt;
        {
            // The clock moves one day forward, yet toggling the pin twice must leave updatedAt at
            // the original stamp.
            ScopedClock later([] { return base + day; });
            QVERIFY(page->togglePinned(QStringLiteral("note"), note.id));
            QVERIFY(settle(*page));
            QVERIFY(NoteDao::getNote(note.id)->isPinned);
            QVERIFY(page->togglePinned(QStringLiteral("note"), note.id));
            QVERIFY(settle(*page));
            QVERIFY(!NoteDao::getNote(note.id)->isPinned);
            QCOMPARE(NoteDao::getNote(note.id)->updatedAt, stamped);
        }

        // Rename: the same name after trimming writes nothing.
        QVERIFY(!page->renameGroup(a1.id, QStringLiteral(" A1 ")));
        // The name "B" is accepted even though a root group is already called "B"; the page
        // applies no duplicate check to group names.
        QVERIFY(page->renameGroup(a1.id, QStringLiteral("B")));
        QVERIFY(settle(*page));
        // The last entry of the ancestor list is the group itself, so this reads the new name.
        QCOMPARE(NoteDao::getGroupAncestors(a1.id).last().name, QStringLiteral("B"));

        // The picker for a group leaves out the group and its subtree.
        QVERIFY(page->prepareMove(QStringLiteral("group"), a1.id));
        QStringList targets;
        for (int i = 0; i < page->moveTargets()->rowCount(); ++i)
            targets
                << page->moveTargets()->data(page->moveTargets()->index(i), NoteMoveTargetModel::NameRole).toString();
        QCOMPARE(targets, (QStringList{QStringLiteral("根目录"), QStringLiteral("A"), QStringLiteral("B")}));
        // The root row carries a null target id, and moveTo takes the same null to mean the root.
        QVERIFY(page->moveTargets()->data(page->moveTargets()->index(0), NoteMoveTargetModel::TargetIdRole).isNull());
        QVERIFY(page->prepareMove(QStringLiteral("note"), note.id));
        // A note can go to any group, so the picker lists the root, A, A1, A11 and B, which is 5
        // rows.
        QCOMPARE(page->moveTargets()->rowCount(), 5);

        // Move the note to the root and a group under another.
        QVERIFY(page->moveTo(QStringLiteral("note"), note.id, QVariant::fromValue(nullptr)));
        QVERIFY(settle(*page));
        QVERIFY(!NoteDao::getNote(note.id)->groupId);
        // The page still shows A, which the note has left.
        QVERIFY(!namesOf(page->rows()).contains(QStringLiteral("n")));
        // A1 now sits under B, so B is A1's first ancestor.
        QVERIFY(page->moveTo(QStringLiteral("group"), a1.id, QVariant(b.id)));
        QVERIFY(settle(*page));
        QCOMPARE(NoteDao::getGroupAncestors(a1.id).first().id, b.id);

        // Delete: the counter moves by one per delete; the group takes its subtree along.
        const qint64 counter = NoteEvents::changes().value();
        // Deleting B also removes A1, A11 and the note inside A11, yet the counter rises by only
        // one.
        QVERIFY(page->deleteItem(QStringLiteral("group"), b.id));
        QVERIFY(settle(*page));
        QCOMPARE(NoteEvents::changes().value(), counter + 1);
        QVERIFY(NoteDao::getGroupAncestors(a11.id).isEmpty());
        QVERIFY(page->deleteItem(QStringLiteral("note"), note.id));
        // The counter has already moved when deleteItem returns, before the reload settles.
        QCOMPARE(NoteEvents::changes().value(), counter + 2);
        QVERIFY(!NoteDao::getNote(note.id));
        QVERIFY(settle(*page));
    }

    void reloadsWhenTheTabShowsAndAfterASave()
    {
        test::TempDatabase temp;
        auto page = openPage();
        // Whether a load with the indicator ran (a fast read may finish before the call returns).
        int indicated = 0;
        // Counts stateChanged emissions made while loading is true, which are the reloads that
        // show the indicator.
        connect(page.get(), &NotesPageModel::stateChanged, page.get(), [&] {
            if (page->loading())
                ++indicated;
        });
        // Setting the notifier to 0 causes no indicated reload, while setting it to 3 causes
        // exactly one.
        ActiveTabNotifier::instance().setValue(0);
        QVERIFY(settle(*page));
        QCOMPARE(indicated, 0);
        ActiveTabNotifier::instance().setValue(3);
        QVERIFY(settle(*page));
        QCOMPARE(indicated, 1);
        // Closing the editor without a save does not reload. Closing it after a save does.
        page->editorClosed(false);
        QVERIFY(settle(*page));
        QCOMPARE(indicated, 1);
        page->editorClosed(true);
        QVERIFY(settle(*page));
        QCOMPARE(indicated, 2);
        // While searching, a save refreshes without the indicator.
        page->searchChangedByUser(QStringLiteral("x"));
        QTRY_VERIFY(!page->searchLoading());
        int searchIndicated = 0;
        connect(page.get(), &NotesPageModel::searchChanged, page.get(), [&] {
            if (page->searchLoading())
                ++searchIndicated;
        });
        // While a search is active, a save refreshes without raising either the loading or the
        // searchLoading indicator.
        page->editorClosed(true);
        QVERIFY(settle(*page));
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(indicated, 2);
        QCOMPARE(searchIndicated, 0);
    }

    void failedLoadShowsTheErrorAndRetries()
    {
        test::TempDatabase temp;
        NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        // Renaming the table makes the page's read fail.
        temp.db().execute(QStringLiteral("ALTER TABLE note_records RENAME TO note_records_away"));
        auto page = openPage();
        QVERIFY(page->failed());
        // A failed load is a separate state from an empty list.
        QVERIFY(!page->empty());
        temp.db().execute(QStringLiteral("ALTER TABLE note_records_away RENAME TO note_records"));
        // After the table is restored, load() retries the read and the note appears.
        page->load();
        QVERIFY(settle(*page));
        QVERIFY(!page->failed());
        QCOMPARE(namesOf(page->rows()), QStringList{QStringLiteral("a")});
    }

    void onlyTheNewestSearchAnswerApplies()
    {
        test::TempDatabase temp;
        auto page = openPage();
        SlowSearch slow;
        // From here on, every search goes through SlowSearch gates.
        page->setSearchFunction(slow.function());
        QSignalSpy changes(page.get(), &NotesPageModel::searchChanged);

        // "a" then "ab" while "a" runs: the late answer for "a" is dropped.
        page->searchChangedByUser(QStringLiteral("a"));
        // Both flags are set synchronously by the call, before any worker runs.
        QVERIFY(page->searching());
        QVERIFY(page->searchLoading());
        // Waits until a worker is holding "a" at its gate.
        QTRY_COMPARE(slow.started().size(), 1);
        page->searchChangedByUser(QStringLiteral("ab"));
        QTRY_COMPARE(slow.started().size(), 2);
        // Releasing "ab" first makes its answer arrive before the answer for "a".
        slow.release(QStringLiteral("ab"));
        QTRY_VERIFY(!page->searchLoading());
        QCOMPARE(titlesOf(page->searchResults()), QStringList{QStringLiteral("hit for ab")});
        // The answer for "a" arrives late. After draining, the results still show "ab".
        slow.release(QStringLiteral("a"));
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(titlesOf(page->searchResults()), QStringList{QStringLiteral("hit for ab")});

        // Searches queued behind busy workers and superseded meanwhile never run.
        page->searchChangedByUser(QStringLiteral("q1"));
        QTRY_COMPARE(slow.started().size(), 3);
        page->searchChangedByUser(QStringLiteral("q2"));
        QTRY_COMPARE(slow.started().size(), 4);
        // "q1" and "q2" each hold a worker, so "q3" and "ab" wait in the pool's queue.
        page->searchChangedByUser(QStringLiteral("q3")); // queued: both workers wait
        page->searchChangedByUser(QStringLiteral("ab")); // queued too; supersedes q3
        slow.release(QStringLiteral("q1"));
        slow.release(QStringLiteral("q2"));
        // This release is made before the "ab" call starts, and the semaphore keeps it until that
        // call arrives.
        slow.release(QStringLiteral("ab"));
        QTRY_VERIFY(!page->searchLoading());
        QCOMPARE(titlesOf(page->searchResults()), QStringList{QStringLiteral("hit for ab")});
        // "q3" was superseded while still queued, so its function was never called.
        QVERIFY(!slow.started().contains(QStringLiteral("q3")));
        const qsizetype startedSoFar = slow.started().size();

        // A trailing blank does not search again.
        page->searchChangedByUser(QStringLiteral("ab "));
        // A search started now would hold its worker at the gate.
        QVERIFY(test::waitForQueuedEvents(3));
        // This wait would time out if a new search were holding a worker at its gate.
        QVERIFY(readThreadPool().waitForDone(5000));
        QCOMPARE(slow.started().size(), startedSoFar);
        QCOMPARE(page->searchQuery(), QStringLiteral("ab"));

        // Clearing during a search drops its answer; the lists come back.
        page->searchChangedByUser(QStringLiteral("abc"));
        QTRY_COMPARE(slow.started().size(), startedSoFar + 1);
        // Clearing ends searching at once, while "abc" is still held.
        page->clearSearch();
        QVERIFY(!page->searching());
        // The answer for "abc" arrives after the clear and must not reopen the results.
        slow.release(QStringLiteral("abc"));
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QVERIFY(!page->searching());
        QCOMPARE(page->searchResults()->rowCount(), 0);

        // Blanks alone do not search.
        page->searchChangedByUser(QStringLiteral("   "));
        QVERIFY(!page->searching());
        QCOMPARE(slow.started().size(), startedSoFar + 1);

        // A failed search shows the error body, cleared by the next change.
        page->searchChangedByUser(QStringLiteral("boom"));
        slow.release(QStringLiteral("boom"));
        QTRY_VERIFY(page->searchFailed());
        QVERIFY(!page->searchLoading());
        // A new change clears the failed flag and sets loading synchronously.
        page->searchChangedByUser(QStringLiteral("boo"));
        QVERIFY(!page->searchFailed());
        QVERIFY(page->searchLoading());
        slow.release(QStringLiteral("boo"));
        QTRY_VERIFY(!page->searchLoading());

        // A page gone before its answer: nothing applies to it.
        page->searchChangedByUser(QStringLiteral("late"));
        // The four queries started since startedSoFar are "abc", "boom", "boo" and "late".
        QTRY_COMPARE(slow.started().size(), startedSoFar + 4);
        const QString logBefore = StartupLog::text();
        // The page is destroyed while "late" is still held on a worker.
        page.reset();
        slow.release(QStringLiteral("late"));
        readThreadPool().waitForDone();
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(slow.started().size(), startedSoFar + 4);
        // The answer for the destroyed page writes nothing to the startup log.
        QCOMPARE(StartupLog::text(), logBefore);
    }

    void typingFastSearchesSafely()
    {
        test::TempDatabase temp;
        // All 200 notes have "plan" in both title and content, with markdown in the body.
        for (int i = 0; i < 200; ++i) {
            const NoteRecord note = NoteDao::createNote(QStringLiteral("plan %1").arg(i), std::nullopt);
            NoteDao::updateNote(note.id,
                                QStringLiteral("# plan\n\n- a **plan** item %1 with [link](http://x.com)").arg(i));
        }
        auto page = openPage();
        const QString typed = QStringLiteral("planzzq");
        // Each round sends the seven prefixes "p" through "planzzq" and then "plan", which is 8
        // changes without waiting, and only the final "plan" answer is checked.
        for (int round = 0; round < 5; ++round) {
            for (qsizetype i = 1; i <= typed.size(); ++i)
                page->searchChangedByUser(typed.left(i));
            page->searchChangedByUser(QStringLiteral("plan"));
            QTRY_VERIFY(!page->searchLoading());
            QCOMPARE(page->searchResults()->rowCount(), 200);
            page->clearSearch();
        }
    }

    void searchesEveryGroupOnTheWorker()
    {
        test::TempDatabase temp;
        ScopedClock clock([] { return base; });
        const NoteGroup g = NoteDao::createGroup(QStringLiteral("g"), std::nullopt);
        // The page stays at the root, yet the note inside g is found, so search is not limited to
        // the current group.
        const NoteRecord inGroup = NoteDao::createNote(QStringLiteral("Alpha plan"), g.id);
        const NoteRecord atRoot = NoteDao::createNote(QStringLiteral("other"), std::nullopt);
        // This matches through content, with letter case differing from the query "alpha".
        NoteDao::updateNote(atRoot.id, QStringLiteral("the ALPHA word"));
        const NoteRecord gone = NoteDao::createNote(QStringLiteral("alpha gone"), std::nullopt);
        // The deleted note's title matches, but it must not be returned.
        NoteDao::deleteNote(gone.id);
        auto page = openPage();
        page->searchChangedByUser(QStringLiteral("alpha"));
        QTRY_VERIFY(!page->searchLoading());
        const NoteSearchListModel *results = page->searchResults();
        QCOMPARE(results->rowCount(), 2);
        const QStringList found = titlesOf(results);
        const QSet<QString> titles(found.cbegin(), found.cend());
        QCOMPARE(titles, (QSet<QString>{QStringLiteral("Alpha plan"), QStringLiteral("other")}));
        for (int i = 0; i < results->rowCount(); ++i) {
            const QModelIndex index = results->index(i);
            if (results->data(index, NoteSearchListModel::TitleRole).toString() == QLatin1String("Alpha plan")) {
                // For a title match, the snippet is the title itself.
                QVERIFY(results->data(index, NoteSearchListModel::MatchedTitleRole).toBool());
                QCOMPARE(results->data(index, NoteSearchListModel::SnippetRole).toString(),
                         QStringLiteral("Alpha plan"));
            } else {
                // For a content-only match, the snippet comes from the content.
                QCOMPARE(results->data(index, NoteSearchListModel::SnippetRole).toString(),
                         QStringLiteral("the ALPHA word"));
            }
            // The frozen clock makes every update time read as "刚刚".
            QCOMPARE(results->data(index, NoteSearchListModel::TimeTextRole).toString(), QStringLiteral("刚刚"));
        }
        // Marks the variable as used; it is kept so the setup reads in full.
        Q_UNUSED(inGroup);
    }
};

// QTEST_MAIN supplies main(), which creates the application object and runs the private slots of
// TestNotesPage.
QTEST_MAIN(TestNotesPage)
#include "tst_notes_page.moc"
