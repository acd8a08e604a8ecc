/*
 * Checks RecycleBinPageModel against a temporary database. Each test soft-deletes items through
 * the app's services and DAOs, opens a screen that waits for its first load, and then checks the
 * lists, texts and actions the model exposes. Every test creates its own test::TempDatabase, and
 * most pin the clock with ScopedClock so that deletion times and retention are fixed relative to
 * base. The anonymous-namespace helpers pull titles or single entries out of the QVariantMap
 * lists. Several tests count actionDone, busyChanged, listsChanged and loadingChanged emissions to
 * fix exactly how often the model reloads and reports.
 */
#include "app/pages/recycle_bin/recycle_bin_page_model.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// Milliseconds in one day (24 * 60 * 60 * 1000). Every age and clock offset below is a multiple of
// it.
constexpr qint64 day = 86400000;
// 2026-03-01 12:00 in Shanghai.
constexpr qint64 base = 1772337600000;

// Collects each entry's "title" in list order, so comparing the result also checks ordering. An
// entry that is not a map contributes an empty string.
QStringList titlesOf(const QVariantList &items)
{
    QStringList titles;
    for (const auto &entry : items)
        titles << entry.toMap().value(QStringLiteral("title")).toString();
    return titles;
}

// Returns the first entry matching both kind and title, or an empty map. On a miss, later value()
// calls give invalid QVariants, so the comparisons fail cleanly instead of indexing past the end.
QVariantMap find(const QVariantList &items, const QString &kind, const QString &title)
{
    for (const auto &entry : items) {
        const QVariantMap map = entry.toMap();
        if (map.value(QStringLiteral("kind")) == kind && map.value(QStringLiteral("title")) == title)
            return map;
    }
    return {};
}

// A plan with 3 of its 12 periods completed. listsEveryKindWithItsTexts expects exactly "3/12" in
// the plan's detail text.
PlanRecord plan(const QString &name)
{
    PlanRecord record;
    record.name = name;
    record.periodsNeeded = 12;
    record.completedPeriods = {1, 2, 3};
    return record;
}

// A screen whose first load has run.
std::unique_ptr<RecycleBinPageModel> openScreen()
{
    // qWaitFor processes events for up to 2000 ms until loading() turns false. Its result is
    // discarded, so a test expecting a failed load still gets a screen and checks loadFailed
    // itself.
    auto screen = std::make_unique<RecycleBinPageModel>();
    (void)QTest::qWaitFor([&] { return !screen->loading(); }, 2000);
    return screen;
}

} // namespace

class TestRecycleBin : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an age (now minus deletion time) with the expected remaining days. 29 days 12
    // hours leaves 1, so partial days count up. Exactly 30 days leaves 0, and older ages stay at 0
    // rather than going negative. A deletion time 5 days in the future still reports the full 30.
    void retentionDays_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<qint64>("days");
        QTest::newRow("just now") << qint64(0) << qint64(30);
        QTest::newRow("one ms") << qint64(1) << qint64(30);
        QTest::newRow("29 days 12 hours") << 29 * day + day / 2 << qint64(1);
        QTest::newRow("exactly 30 days") << 30 * day << qint64(0);
        QTest::newRow("past the purge") << 45 * day << qint64(0);
        QTest::newRow("in the future") << -5 * day << qint64(30);
    }
    void retentionDays()
    {
        QFETCH(qint64, age);
        QFETCH(qint64, days);
        // retentionDays receives both the deletion time and "now", so this test needs no
        // ScopedClock.
        QCOMPARE(RecycleBinPageModel::retentionDays(base - age, base), days);
        const AppLocalizations chinese = AppLocalizations::load(AppLanguage::simplifiedChinese);
        // The localized retention text must embed the same number retentionDays returns, for every
        // row including 0.
        QCOMPARE(RecycleBinPageModel::retentionText(base - age, base, chinese), QStringLiteral("剩余 %1 天").arg(days));
    }

    void deletionLine()
    {
        // The clock sits one day past base, so an item deleted at base shows 29 days left in the
        // deletionLine checks below.
        ScopedClock clock(base + day);
        // A missing timestamp formats as "--". Its retention text is a fixed message with no day
        // count.
        QCOMPARE(RecycleBinPageModel::formatDateTime(std::nullopt), QStringLiteral("--"));
        QCOMPARE(RecycleBinPageModel::retentionText(std::nullopt, base,
                                                    AppLocalizations::load(AppLanguage::simplifiedChinese)),
                 QStringLiteral("30 天后自动清理"));
        // formatDateTime renders local time to the minute. base plus 5 minutes gives 12:05 only
        // when the local zone matches the one in base's comment.
        QCOMPARE(RecycleBinPageModel::formatDateTime(base + 5 * 60000), QStringLiteral("2026-03-01 12:05"));
        test::TempDatabase database;
        auto screen = openScreen();
        // deletionLine joins a prefix, the formatted time and the retention text with " · ".
        // Deleted at base with the clock at base + day, that gives 29 days.
        QCOMPARE(screen->deletionLine(QVariant(base)), QStringLiteral("删除于 2026-03-01 12:00 · 剩余 29 天"));
        // An invalid QVariant takes the missing-timestamp path for both the time and the retention
        // part.
        QCOMPARE(screen->deletionLine(QVariant()), QStringLiteral("删除于 -- · 30 天后自动清理"));
    }

    // A first load that fails ends in the error state (not an indicator that never stops);
    // retry loads; a failed reload afterwards keeps the lists.
    void failedFirstLoadShowsErrorAndRetryLoads()
    {
        // One deleted plan goes in first, so a later successful load has something to list.
        test::TempDatabase database;
        PlanService plans;
        plans.deletePlan(plans.addPlan(plan(QStringLiteral("Gone"))).id);
        // The connection is closed, the file is moved aside, and a directory takes its path, so
        // opening the database fails.
        DatabaseHelper::close();
        const QString blocked = DatabaseHelper::databasePath() + QStringLiteral(".moved");
        QVERIFY(QFile::rename(DatabaseHelper::databasePath(), blocked));
        QVERIFY(QDir().mkpath(DatabaseHelper::databasePath()));

        auto screen = openScreen();
        QVERIFY(!screen->loading());
        // A failed first load must end with loading() false and loadFailed() true, not with the
        // indicator left on.
        QVERIFY(screen->loadFailed());

        QVERIFY(QDir(DatabaseHelper::databasePath()).removeRecursively());
        QVERIFY(QFile::rename(blocked, DatabaseHelper::databasePath()));
        // The spy starts just before the retry, so it sees the indicator go up and come down
        // again.
        QSignalSpy loading(screen.get(), &RecycleBinPageModel::loadingChanged);
        screen->load(true);
        QVERIFY(!screen->loadFailed());
        QVERIFY(!screen->loading());
        QVERIFY(loading.count() >= 2); // up for the retry, down when it ended
        QCOMPARE(titlesOf(screen->planItems()), QStringList{QStringLiteral("Gone")});

        DatabaseHelper::close();
        QVERIFY(QFile::rename(DatabaseHelper::databasePath(), blocked));
        QVERIFY(QDir().mkpath(DatabaseHelper::databasePath()));
        // A second blocked load through load(false) leaves loadFailed() false and keeps the plan
        // list from the successful retry.
        screen->load(false);
        QVERIFY(!screen->loadFailed());
        QCOMPARE(titlesOf(screen->planItems()), QStringList{QStringLiteral("Gone")});
        // The file is put back so TempDatabase teardown finds the database where it expects it.
        QVERIFY(QDir(DatabaseHelper::databasePath()).removeRecursively());
        QVERIFY(QFile::rename(blocked, DatabaseHelper::databasePath()));
    }

    void emptyBin()
    {
        test::TempDatabase database;
        auto screen = openScreen();
        QVERIFY(!screen->loading());
        QVERIFY(screen->allEmpty());
        // Tabs 0 to 2 are the three lists itemsOf serves. Each must be empty on a fresh database.
        for (int tab = 0; tab < 3; ++tab)
            QVERIFY(screen->itemsOf(tab).isEmpty());
    }

    void listsEveryKindWithItsTexts()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        PlanService plans;
        SavingsPlanService savings;
        NoteService notes;
        AccountingService accounting;

        const auto compound = plans.addPlan(plan(QStringLiteral("复利")));
        plans.deletePlan(compound.id);
        const auto saving = savings.createPlan(QStringLiteral("旅行基金"), 5000);
        savings.deletePlan(saving.id);
        const auto parent = notes.createGroup(QStringLiteral("工作"), std::nullopt);
        // Only the child group is deleted, so its detail has to point at a parent that still
        // exists.
        const auto child = notes.createGroup(QStringLiteral("周报"), parent.id);
        NoteDao::deleteGroup(child.id);
        const auto note = notes.createNote(QStringLiteral("散记"), std::nullopt);
        NoteDao::deleteNote(note.id);
        const auto book = accounting.createAccountBook(QStringLiteral("日常"));
        // Both bills are deleted one by one while their book stays active. So they appear as
        // separate billRecord entries, and the book does not appear at all.
        const auto bill = accounting.createBillRecord(book.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 12.5,
                                                      true, QStringLiteral("午饭"));
        const auto income =
            accounting.createBillRecord(book.id, -31, QStringLiteral("其他"), QStringLiteral("📝"), 12.5, false);
        accounting.deleteBillRecord(bill.id, book.id);
        accounting.deleteBillRecord(income.id, book.id);
        const auto category = accounting.createCategory(true, QStringLiteral("咖啡"));
        accounting.deleteCategory(category.id);

        auto screen = openScreen();
        QVERIFY(!screen->allEmpty());
        const auto planItems = screen->planItems();
        // Plans and savings plans share one tab, in this order. The details come out as keys
        // followed by values, so the test checks how they are composed, not their wording.
        QCOMPARE(titlesOf(planItems), (QStringList{QStringLiteral("复利"), QStringLiteral("旅行基金")}));
        QCOMPARE(planItems[0].toMap().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("recycleBinCompleted 3/12"));
        QCOMPARE(planItems[1].toMap().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("savingsCurrent: 0.00 / savingsTarget: 5000.00"));

        const auto noteItems = screen->noteItems();
        QCOMPARE(titlesOf(noteItems), (QStringList{QStringLiteral("周报"), QStringLiteral("散记")}));
        // A group deleted under a parent names the parent's id as its original location. The note
        // without a group names the uncategorized key instead.
        QCOMPARE(noteItems[0].toMap().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("recycleBinOriginalLocationID %1").arg(parent.id));
        QCOMPARE(noteItems[1].toMap().value(QStringLiteral("detail")).toString(),
                 QStringLiteral("recycleBinOriginalLocationrecycleBinUncategorized"));

        const auto accountingItems = screen->accountingItems();
        // find is used because no order is asserted for accounting items. Bill titles are signed
        // two-decimal amounts: "-12.50" for the expense and "+12.50" for the income.
        const auto expense = find(accountingItems, QStringLiteral("billRecord"), QStringLiteral("-12.50"));
        // The detail is the category name, plus " · " and the remark when there is one. The income
        // has no remark, so its detail is only the category.
        QCOMPARE(expense.value(QStringLiteral("detail")).toString(), QStringLiteral("餐饮 · 午饭"));
        QCOMPARE(expense.value(QStringLiteral("name")).toString(), QStringLiteral("餐饮"));
        QCOMPARE(expense.value(QStringLiteral("icon")).toString(), QStringLiteral("trending_down"));
        const auto incomeItem = find(accountingItems, QStringLiteral("billRecord"), QStringLiteral("+12.50"));
        QCOMPARE(incomeItem.value(QStringLiteral("detail")).toString(), QStringLiteral("其他"));
        QCOMPARE(incomeItem.value(QStringLiteral("icon")).toString(), QStringLiteral("trending_up"));
        const auto categoryItem = find(accountingItems, QStringLiteral("category"), QStringLiteral("咖啡"));
        QCOMPARE(categoryItem.value(QStringLiteral("detail")).toString(), QStringLiteral("accountingExpense"));
        // deletedAt holds the clock time at deletion, which is base under the ScopedClock.
        QCOMPARE(categoryItem.value(QStringLiteral("deletedAt")).toLongLong(), base);
    }

    void restoresEveryKindUnderAFreeName()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        PlanService plans;
        SavingsPlanService savings;
        NoteService notes;
        AccountingService accounting;

        // Each kind: one deleted item whose name an active one has taken meanwhile.
        const auto deletedPlan = plans.addPlan(plan(QStringLiteral("养老")));
        plans.deletePlan(deletedPlan.id);
        plans.addPlan(plan(QStringLiteral("养老")));
        const auto deletedSaving = savings.createPlan(QStringLiteral("旅行"), 100);
        savings.deletePlan(deletedSaving.id);
        savings.createPlan(QStringLiteral("旅行"), 100);
        const auto deletedGroup = notes.createGroup(QStringLiteral("工作"), std::nullopt);
        NoteDao::deleteGroup(deletedGroup.id);
        notes.createGroup(QStringLiteral("工作"), std::nullopt);
        const auto deletedNote = notes.createNote(QStringLiteral("日记"), std::nullopt);
        NoteDao::deleteNote(deletedNote.id);
        notes.createNote(QStringLiteral("日记"), std::nullopt);
        const auto deletedBook = accounting.createAccountBook(QStringLiteral("旅行"));
        const auto bookBill =
            accounting.createBillRecord(deletedBook.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 20, true);
        accounting.deleteAccountBook(deletedBook.id);
        accounting.createAccountBook(QStringLiteral("旅行"));
        // "旅行(恢复)" is already taken as well, so the restored book must move on to the next
        // numbered suffix, "旅行(恢复2)".
        accounting.createAccountBook(QStringLiteral("旅行(恢复)"));
        const auto deletedCategory = accounting.createCategory(true, QStringLiteral("咖啡"));
        accounting.deleteCategory(deletedCategory.id);
        accounting.createCategory(true, QStringLiteral("咖啡"));

        auto screen = openScreen();
        QSignalSpy done(screen.get(), &RecycleBinPageModel::actionDone);
        QSignalSpy busy(screen.get(), &RecycleBinPageModel::busyChanged);

        screen->restore(QStringLiteral("plan"), deletedPlan.id);
        screen->restore(QStringLiteral("savingsPlan"), deletedSaving.id);
        screen->restore(QStringLiteral("noteGroup"), deletedGroup.id);
        screen->restore(QStringLiteral("note"), deletedNote.id);
        screen->restore(QStringLiteral("accountBook"), deletedBook.id);
        screen->restore(QStringLiteral("category"), deletedCategory.id);

        QStringList messages;
        for (const auto &args : done)
            messages << args.at(0).toString();
        QCOMPARE(messages,
                 (QStringList{QStringLiteral("recycleBinRestoredPlan"), QStringLiteral("savingsPlanRestored"),
                              QStringLiteral("recycleBinRestoredGroup"), QStringLiteral("recycleBinRestoredNote"),
                              QStringLiteral("recycleBinRestoredBook"), QStringLiteral("recycleBinRestoredCategory")}));
        // Six restores each raise busy and lower it again, giving 12 busyChanged emissions and
        // busy() false at the end.
        QCOMPARE(busy.count(), 12); // up and down for each action
        QVERIFY(!screen->busy());
        QVERIFY(screen->allEmpty());

        // Marks the plan service dirty before reading, so the names reflect the restore made
        // through the screen.
        plans.markDirty();
        QStringList planNames;
        for (const auto &p : plans.loadPlans())
            planNames << p.name;
        QVERIFY2(planNames.contains(QStringLiteral("养老(恢复)")), qPrintable(planNames.join(',')));
        QStringList savingNames;
        for (const auto &s : SavingsPlanService().loadPlans())
            savingNames << s.plan.name;
        QVERIFY2(savingNames.contains(QStringLiteral("旅行(恢复)")), qPrintable(savingNames.join(',')));
        QStringList groupNames;
        for (const auto &g : notes.getAllGroupsWithDepth())
            groupNames << g.group.name;
        QVERIFY2(groupNames.contains(QStringLiteral("工作(恢复)")), qPrintable(groupNames.join(',')));
        QCOMPARE(NoteDao::getNoteById(deletedNote.id)->title, QStringLiteral("日记(恢复)"));
        QStringList bookNames;
        for (const auto &b : accounting.getAccountBooks())
            bookNames << b.name;
        QVERIFY2(bookNames.contains(QStringLiteral("旅行(恢复2)")), qPrintable(bookNames.join(',')));
        // The book's bill came back with it.
        QCOMPARE(accounting.getAllBillRecordsByCategory(-1).size(), 1);
        QCOMPARE(accounting.getAllBillRecordsByCategory(-1).first().id, bookBill.id);
        QStringList categoryNames;
        for (const auto &c : accounting.getAllCategories(true))
            categoryNames << c.name;
        QVERIFY2(categoryNames.contains(QStringLiteral("咖啡(恢复)")), qPrintable(categoryNames.join(',')));
    }

    // The bill is deleted first, then its book and then its category. Restoring only the bill must
    // still give it a book to belong to.
    void restoresABillWhoseBookIsGone()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        AccountingService accounting;
        const auto book = accounting.createAccountBook(QStringLiteral("旅行"));
        const auto category = accounting.createCategory(false, QStringLiteral("奖金"));
        const auto bill = accounting.createBillRecord(book.id, category.id, category.name, category.icon, 8, false);
        accounting.deleteBillRecord(bill.id, book.id);
        accounting.deleteAccountBook(book.id);
        accounting.deleteCategory(category.id);

        auto screen = openScreen();
        screen->restore(QStringLiteral("billRecord"), bill.id);
        const auto books = accounting.getAccountBooks();
        QCOMPARE(books.size(), 1);
        // With no active book left, the restore creates one named "恢复账本" as the only book, and the
        // bill is attached to it.
        QCOMPARE(books.first().name, QStringLiteral("恢复账本"));
        const auto restored = accounting.getAllBillRecordsByCategory(-31);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.first().accountBookId, books.first().id);
        // The book and the category stay in the bin.
        QCOMPARE(screen->accountingItems().size(), 2);
    }

    // Each of the four change counters triggers exactly one reload, and so one listsChanged. A
    // plan deleted behind the screen's back shows up only after the notification.
    void reloadsOnEveryCounter()
    {
        test::TempDatabase database;
        auto screen = openScreen();
        QSignalSpy lists(screen.get(), &RecycleBinPageModel::listsChanged);
        PlanService plans;
        const auto record = plans.addPlan(plan(QStringLiteral("甲")));
        plans.deletePlan(record.id);
        PlanEvents::notifyChanged();
        QCOMPARE(lists.count(), 1);
        QCOMPARE(titlesOf(screen->planItems()), QStringList{QStringLiteral("甲")});
        SavingsPlanEvents::notifyChanged();
        NoteEvents::notifyChanged();
        AccountingEvents::notifyChanged();
        QCOMPARE(lists.count(), 4);
        // Once the screen is destroyed, a notification must not reach it. The test passes as long
        // as this call does not crash.
        screen.reset();
        PlanEvents::notifyChanged(); // a gone screen listens no more
    }

    // A restored plan is announced on its counter (its list and the reminders follow),
    // once, and the bin itself reloads once.
    void restoringAPlanAnnouncesIt()
    {
        test::TempDatabase database;
        PlanService plans;
        SavingsPlanService savings;
        const auto compound = plans.addPlan(plan(QStringLiteral("甲")));
        plans.deletePlan(compound.id);
        const auto saving = savings.createPlan(QStringLiteral("乙"), 100);
        savings.deletePlan(saving.id);
        auto screen = openScreen();
        int planAnnounced = 0;
        int savingsAnnounced = 0;
        // The listeners are registered after openScreen, so activity during the first load is not
        // counted. They capture locals by reference, so they are removed before the test returns.
        const auto planListener = PlanEvents::changes().addListener([&] { ++planAnnounced; });
        const auto savingsListener = SavingsPlanEvents::changes().addListener([&] { ++savingsAnnounced; });
        QSignalSpy lists(screen.get(), &RecycleBinPageModel::listsChanged);
        screen->restore(QStringLiteral("plan"), compound.id);
        QCOMPARE(planAnnounced, 1);
        QCOMPARE(lists.count(), 1);
        screen->restore(QStringLiteral("savingsPlan"), saving.id);
        QCOMPARE(savingsAnnounced, 1);
        QCOMPARE(lists.count(), 2);
        // Both restored items leave the shared plans tab, so it ends up empty.
        QVERIFY(screen->planItems().isEmpty());
        ChangeCounter::removeListener(planListener);
        ChangeCounter::removeListener(savingsListener);
    }

    void secondActionWhileBusyDoesNothing()
    {
        test::TempDatabase database;
        PlanService plans;
        const auto first = plans.addPlan(plan(QStringLiteral("一")));
        const auto second = plans.addPlan(plan(QStringLiteral("二")));
        plans.deletePlan(first.id);
        plans.deletePlan(second.id);
        auto screen = openScreen();
        // A tap that lands while the first restore is still reloading.
        bool tapped = false;
        // The handler runs during the reload after the first restore, while busy() is still true,
        // and tries a second restore. The tapped flag keeps it to a single attempt.
        connect(screen.get(), &RecycleBinPageModel::listsChanged, screen.get(), [&] {
            if (!tapped && screen->busy()) {
                tapped = true;
                screen->restore(QStringLiteral("plan"), second.id);
            }
        });
        QSignalSpy done(screen.get(), &RecycleBinPageModel::actionDone);
        screen->restore(QStringLiteral("plan"), first.id);
        QVERIFY(tapped);
        // The second restore was ignored: only one actionDone fired, and "二" is still in the bin.
        QCOMPARE(done.count(), 1);
        QCOMPARE(titlesOf(screen->planItems()), QStringList{QStringLiteral("二")});
    }

    void clearingTheNotesTabKeepsTheOthers()
    {
        test::TempDatabase database;
        PlanService plans;
        NoteService notes;
        AccountingService accounting;
        const auto record = plans.addPlan(plan(QStringLiteral("甲")));
        plans.deletePlan(record.id);
        const auto group = notes.createGroup(QStringLiteral("组"), std::nullopt);
        NoteDao::deleteGroup(group.id);
        const auto note = notes.createNote(QStringLiteral("记"), std::nullopt);
        NoteDao::deleteNote(note.id);
        const auto book = accounting.createAccountBook(QStringLiteral("账"));
        accounting.deleteAccountBook(book.id);

        auto screen = openScreen();
        QSignalSpy done(screen.get(), &RecycleBinPageModel::actionDone);
        // Clearing the notes tab permanently deletes both the group and the note. The plan and the
        // book stay, and the note is also gone from the database.
        screen->clearTab(RecycleBinPageModel::NotesTab);
        QCOMPARE(done.count(), 1);
        QCOMPARE(done.first().at(0).toString(), QStringLiteral("recycleBinClearedModule")); // no catalogue here
        QVERIFY(screen->noteItems().isEmpty());
        QCOMPARE(screen->planItems().size(), 1);
        QCOMPARE(screen->accountingItems().size(), 1);
        QVERIFY(!NoteDao::getNoteById(note.id));

        // emptyAll removes everything left in the bin and reports a different message key from a
        // single-tab clear.
        screen->emptyAll();
        QVERIFY(screen->allEmpty());
        QCOMPARE(done.last().at(0).toString(), QStringLiteral("recycleBinClearedAll"));
    }

    void deletesEachKindForGood()
    {
        test::TempDatabase database;
        NoteService notes;
        AccountingService accounting;
        const auto note = notes.createNote(QStringLiteral("记"), std::nullopt);
        NoteDao::deleteNote(note.id);
        const auto book = accounting.createAccountBook(QStringLiteral("账"));
        accounting.deleteAccountBook(book.id);
        auto screen = openScreen();
        screen->deletePermanently(QStringLiteral("note"), note.id);
        screen->deletePermanently(QStringLiteral("accountBook"), book.id);
        QVERIFY(screen->allEmpty());
        QVERIFY(!NoteDao::getNoteById(note.id));
        // A negative category id and an unknown kind are both ignored. These calls only have to
        // return without effect or crash.
        screen->deletePermanently(QStringLiteral("category"), -5); // built-in: nothing
        screen->deletePermanently(QStringLiteral("unknown"), 1);
    }

    void loadPurgesExpiredItems()
    {
        test::TempDatabase database;
        PlanService plans;
        {
            // Deleted 31 days before base, which is past the 30-day retention. The plan in the
            // next block is 29 days old and still inside it.
            ScopedClock clock(base - 31 * day);
            const auto old = plans.addPlan(plan(QStringLiteral("旧")));
            plans.deletePlan(old.id);
        }
        {
            ScopedClock clock(base - 29 * day);
            const auto recent = plans.addPlan(plan(QStringLiteral("新")));
            plans.deletePlan(recent.id);
        }
        ScopedClock clock(base);
        // Opening at base purges the expired plan during the load, so only the recent one is
        // listed.
        auto screen = openScreen();
        QCOMPARE(titlesOf(screen->planItems()), QStringList{QStringLiteral("新")});
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestRecycleBin)
#include "tst_recycle_bin.moc"
