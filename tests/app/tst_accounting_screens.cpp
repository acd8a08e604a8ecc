/*
 * Tests the bookkeeping screens in two layers. First, the period, label, grid and grouping rules
 * are checked row by row against tables. Then the page, book detail, add-bill sheet and period
 * picker models run against a temporary database file. Loads finish asynchronously, so those slots
 * wait with QTRY_* until loading() is false before reading rows, and QAbstractItemModelTester
 * watches each list model's change signals. Writes are checked through the AccountingEvents and
 * ScheduledAccountingEvents change counters and by reading back through AccountingService, while
 * MovableClock fixes "now" wherever dates matter.
 */
#include "app/pages/accounting/account_book_detail_model.h"
#include "app/pages/accounting/accounting_page_model.h"
#include "app/pages/accounting/accounting_period.h"
#include "app/pages/accounting/add_bill_sheet_model.h"
#include "app/pages/accounting/month_picker_model.h"
#include "app/shell/active_tab_notifier.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarnu;

namespace {

// Reads local wall-clock text as a local time; in debug builds, Q_ASSERT stops a mistyped row
// here.
qint64 localMs(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    Q_ASSERT(time.isValid());
    return time.toMSecsSinceEpoch();
}

// Formats a time back into the text form localMs reads, so range ends can be compared as readable
// strings.
QString localText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A clock the test moves by hand.
struct MovableClock
{
    // Milliseconds the installed clock reports. The lambda reads the value through this on every
    // call, so after set() the code under test sees the new time on its next read.
    qint64 now;
    // Held by pointer so the clock can be installed in the constructor body, after now already has
    // its value.
    std::unique_ptr<ScopedClock> scope;
    explicit MovableClock(const QString &text)
        : now(localMs(text))
    {
        scope = std::make_unique<ScopedClock>([this] { return now; });
    }
    void set(const QString &text) { now = localMs(text); }
};

// Builds a bill in memory only, for the grouping rules that need no database; the id the caller
// passes lets the test check the order.
BillRecord billAt(const QString &time, double amount, bool isExpense, qint64 id = 0)
{
    BillRecord bill;
    bill.id = id;
    bill.createdAt = localMs(time);
    bill.amount = amount;
    bill.isExpense = isExpense;
    bill.categoryName = QStringLiteral("餐饮美食");
    return bill;
}

// Moves the clock to the given time first, so the created bill takes that moment as its time; the
// day and range checks below rely on this. Returns the new bill's id.
qint64 addBill(AccountingService &accounting, MovableClock &clock, qint64 book, const QString &time, double amount,
               bool isExpense)
{
    clock.set(time);
    return accounting.createBillRecord(book, -1, QStringLiteral("餐饮美食"), QStringLiteral("🍚"), amount, isExpense).id;
}

} // namespace

// The bookkeeping screens' logic: period rules as tables, then the view models on a
// real database file.
class TestAccountingScreens : public QObject
{
    Q_OBJECT

private slots:
    // Period rules

    void presets_data()
    {
        // Each row holds the current time, how many months back the preset reaches, the expected
        // local start and end, and whether isValidRange accepts the result.
        QTest::addColumn<QString>("now");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("valid");

        // The start is the same day number in the earlier month at 00:00:00, and the end is today
        // at 23:59:59. A day that month lacks runs over, so 31 May minus 3 months is 31 February:
        // that is 3 March in 2026 (28 days) and 2 March in 2024 (29 days).
        QTest::newRow("31 May - 3 months runs on to 3 March") << "2026-05-31 10:00:00" << 3 << "2026-03-03 00:00:00"
                                                              << "2026-05-31 23:59:59" << true;
        QTest::newRow("31 May - 3 months in a leap year is 2 March")
            << "2024-05-31 10:00:00" << 3 << "2024-03-02 00:00:00"
            << "2024-05-31 23:59:59" << true;
        QTest::newRow("recent 'week' is a month") << "2026-03-15 08:30:00" << 1 << "2026-02-15 00:00:00"
                                                  << "2026-03-15 23:59:59" << true;
        QTest::newRow("31 March - 1 month runs on to 3 March") << "2026-03-31 12:00:00" << 1 << "2026-03-03 00:00:00"
                                                               << "2026-03-31 23:59:59" << true;
        QTest::newRow("year carried back") << "2026-02-10 12:00:00" << 3 << "2025-11-10 00:00:00"
                                           << "2026-02-10 23:59:59" << true;
        QTest::newRow("six months over the year end") << "2026-01-31 12:00:00" << 6 << "2025-07-31 00:00:00"
                                                      << "2026-01-31 23:59:59" << true;
        // Twelve months back spans 365 days when no 29 February lies between and is accepted;
        // across a 29 February it spans 366 days and isValidRange refuses it.
        QTest::newRow("recent year without 29 February: 365 days")
            << "2026-06-15 12:00:00" << 12 << "2025-06-15 00:00:00"
            << "2026-06-15 23:59:59" << true;
        QTest::newRow("recent year over 29 February: 366 days, refused")
            << "2024-06-15 12:00:00" << 12 << "2023-06-15 00:00:00"
            << "2024-06-15 23:59:59" << false;
    }

    void presets()
    {
        QFETCH(QString, now);
        QFETCH(int, months);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, valid);
        const AccountingPeriod::Range range = AccountingPeriod::preset(months, localMs(now));
        QCOMPARE(localText(range.start), start);
        QCOMPARE(localText(range.end), end);
        QCOMPARE(AccountingPeriod::isValidRange(range.start, range.end), valid);
    }

    void rangeValidity_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("valid");
        // From these rows, validity depends on whole days from start to end, counted toward zero.
        // 1 day 23 hours counts 1; 10 hours back counts 0 and is accepted; a full day back counts
        // −1 and is refused. Up to 365 days is accepted, 366 is not.
        QTest::newRow("same moment") << "2026-03-07 10:00:00"
                                     << "2026-03-07 10:00:00" << true;
        QTest::newRow("1 day 23 hours counts 1") << "2026-03-01 00:00:00"
                                                 << "2026-03-02 23:00:00" << true;
        QTest::newRow("10 hours back counts 0") << "2026-03-07 18:00:00"
                                                << "2026-03-07 08:00:00" << true;
        QTest::newRow("a whole day back") << "2026-03-07 08:00:00"
                                          << "2026-03-06 08:00:00" << false;
        QTest::newRow("23:59:59 back still 0") << "2026-03-07 23:59:59"
                                               << "2026-03-07 00:00:00" << true;
        QTest::newRow("365 days and a bit") << "2025-03-07 00:00:00"
                                            << "2026-03-07 23:59:59" << true;
        QTest::newRow("366 days") << "2025-03-07 00:00:00"
                                  << "2026-03-08 00:00:00" << false;
    }

    void rangeValidity()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, valid);
        // Goes through milliseconds so both ends are local QDateTime values, like the ones preset
        // returns.
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(localMs(start));
        const QDateTime to = QDateTime::fromMSecsSinceEpoch(localMs(end));
        QCOMPARE(AccountingPeriod::isValidRange(from, to), valid);
    }

    void titlesAndLabels()
    {
        QCOMPARE(AccountingPeriod::monthTitle(2026, 3), QStringLiteral("2026.03"));
        // A range within one year drops the year from its end date, while a range over the year
        // end keeps both years.
        QCOMPARE(AccountingPeriod::rangeTitle(QDate(2026, 1, 5), QDate(2026, 3, 7)),
                 QStringLiteral("2026.01.05-03.07"));
        QCOMPARE(AccountingPeriod::rangeTitle(QDate(2025, 12, 1), QDate(2026, 2, 28)),
                 QStringLiteral("2025.12.01-2026.02.28"));
        // dayKey uses the local day, so 23:59:59 still belongs to 7 March.
        QCOMPARE(AccountingPeriod::dayKey(localMs(QStringLiteral("2026-03-07 23:59:59"))),
                 QStringLiteral("2026-03-07"));
        QCOMPARE(AccountingPeriod::dotted(QDate(2026, 3, 5)), QStringLiteral("2026.03.05"));
    }

    void dayLabels_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("label");
        using L = AccountingPeriod::DayLabel;
        // The day before today is yesterday even across month, leap-month and year ends; tomorrow,
        // two days back and the same day a year earlier get a plain date.
        QTest::newRow("today") << QDate(2026, 3, 7) << QDate(2026, 3, 7) << int(L::today);
        QTest::newRow("yesterday") << QDate(2026, 3, 6) << QDate(2026, 3, 7) << int(L::yesterday);
        QTest::newRow("over the month end") << QDate(2026, 2, 28) << QDate(2026, 3, 1) << int(L::yesterday);
        QTest::newRow("over a leap month end") << QDate(2024, 2, 29) << QDate(2024, 3, 1) << int(L::yesterday);
        QTest::newRow("over the year end") << QDate(2025, 12, 31) << QDate(2026, 1, 1) << int(L::yesterday);
        QTest::newRow("two days back") << QDate(2026, 3, 5) << QDate(2026, 3, 7) << int(L::date);
        QTest::newRow("tomorrow") << QDate(2026, 3, 8) << QDate(2026, 3, 7) << int(L::date);
        QTest::newRow("a year back, same day") << QDate(2025, 3, 7) << QDate(2026, 3, 7) << int(L::date);
    }

    void dayLabels()
    {
        QFETCH(QDate, day);
        QFETCH(QDate, today);
        QFETCH(int, label);
        QCOMPARE(int(AccountingPeriod::dayLabel(day, today)), label);
    }

    void gridColumns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        // 960 gives 4 and 959 gives 3, 680 gives 3 and 679 gives 2, so each breakpoint width
        // itself belongs to the wider layout.
        QTest::newRow("960") << 960.0 << 4;
        QTest::newRow("959") << 959.0 << 3;
        QTest::newRow("680") << 680.0 << 3;
        QTest::newRow("679") << 679.0 << 2;
        QTest::newRow("narrow") << 300.0 << 2;
    }

    void gridColumns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(AccountingPageModel::columnsFor(width), columns);
    }

    void grouping()
    {
        // Newest first, as the service answers.
        const QList<BillRecord> bills{
            billAt(QStringLiteral("2026-04-01 00:00:00"), 5, true, 6),
            billAt(QStringLiteral("2026-03-31 23:59:00"), 12.5, true, 5),
            billAt(QStringLiteral("2026-03-31 09:00:00"), 100, false, 4),
            billAt(QStringLiteral("2026-03-31 08:00:00"), 7.5, true, 3),
            billAt(QStringLiteral("2026-03-05 12:00:00"), 0, true, 2),
            billAt(QStringLiteral("2026-03-04 12:00:00"), 30, false, 1),
        };
        // Groups by local day and keeps the input order, newest first. 00:00:00 on 1 April starts
        // its own day, and 31 March sums 12.5 + 7.5 = 20 expense and 100 income. A day whose only
        // bill is 0 still forms a group, which makes 4 groups.
        const QList<BillDayGroup> groups = groupBillsByDay(bills);
        QCOMPARE(groups.size(), 4);
        QCOMPARE(groups.at(0).key, QStringLiteral("2026-04-01"));
        QCOMPARE(groups.at(1).key, QStringLiteral("2026-03-31"));
        QCOMPARE(groups.at(1).bills.size(), 3);
        QCOMPARE(groups.at(1).bills.at(0).id, 5); // the group keeps the list order
        QCOMPARE(groups.at(1).bills.at(2).id, 3);
        QCOMPARE(groups.at(1).expense, 20.0);
        QCOMPARE(groups.at(1).income, 100.0);
        QCOMPARE(groups.at(2).expense, 0.0); // a day of zero amounts has no sums to show
        QCOMPARE(groups.at(2).income, 0.0);
        QCOMPARE(groups.at(3).expense, 0.0);
        QCOMPARE(groups.at(3).income, 30.0);

        BillDayListModel model;
        // Watches every insert, removal and reset that setGroups makes, and fails the test on an
        // inconsistent model signal.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Labels depend on the date passed in: with 1 April, row 0 is today, row 1 (31 March) is
        // yesterday, and 5 March shows as a dotted date.
        model.setGroups(groups, QDate(2026, 4, 1));
        QCOMPARE(model.rowCount(), 4);
        const auto role = [&](int row, BillDayListModel::Role r) { return model.data(model.index(row), r); };
        QCOMPARE(role(0, BillDayListModel::LabelKindRole).toString(), QStringLiteral("today"));
        QCOMPARE(role(1, BillDayListModel::LabelKindRole).toString(), QStringLiteral("yesterday"));
        QCOMPARE(role(2, BillDayListModel::LabelKindRole).toString(), QStringLiteral("date"));
        QCOMPARE(role(2, BillDayListModel::DateTextRole).toString(), QStringLiteral("2026.03.05"));
        QCOMPARE(role(1, BillDayListModel::WeekdayRole).toInt(), 2); // 31 March 2026 is a Tuesday
        const QVariantList dayBills = role(1, BillDayListModel::BillsRole).toList();
        QCOMPARE(dayBills.size(), 3);
        // The time shows the hours and minutes of 23:59:00; billAt sets no icon, yet each bill map
        // must still carry one.
        QCOMPARE(dayBills.first().toMap().value(QStringLiteral("time")).toString(), QStringLiteral("23:59"));
        QVERIFY(!dayBills.first().toMap().value(QStringLiteral("icon")).toString().isEmpty());
        // An empty list clears all rows, and the tester checks the removal signals.
        model.setGroups({}, QDate(2026, 4, 1));
        QCOMPARE(model.rowCount(), 0);
    }

    // The books list

    void booksLoadWithTodaysFigures()
    {
        // Each test makes its own temporary database, so books and bills do not carry over between
        // tests.
        test::TempDatabase temp;
        MovableClock clock(QStringLiteral("2026-03-07 09:00:00"));
        AccountingService accounting;
        const qint64 home = accounting.createAccountBook(QStringLiteral("家庭账本")).id;
        const qint64 trip = accounting.createAccountBook(QStringLiteral("<b>旅行</b>")).id;
        // Once the clock moves to noon below, today is 7 March. The 999 bill at 23:59:59 on 6
        // March falls on yesterday and is left out, while the bill at exactly 00:00:00 counts,
        // giving 12.5 expense and 12345 income for the first book.
        addBill(accounting, clock, home, QStringLiteral("2026-03-06 23:59:59"), 999, true); // yesterday
        addBill(accounting, clock, home, QStringLiteral("2026-03-07 00:00:00"), 12.5, true);
        addBill(accounting, clock, home, QStringLiteral("2026-03-07 10:00:00"), 12345, false);
        addBill(accounting, clock, trip, QStringLiteral("2026-03-07 11:00:00"), 40, true);
        clock.set(QStringLiteral("2026-03-07 12:00:00"));

        AccountingPageModel page;
        QAbstractItemModelTester tester(page.books(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The page starts loading when it is constructed and answers later, so the test waits
        // until loading ends before reading rows.
        QTRY_VERIFY(!page.loading());
        QVERIFY(!page.failed());
        QVERIFY(!page.empty());
        AccountBookListModel *books = page.books();
        QCOMPARE(books->rowCount(), 2);
        const auto value = [&](int row, AccountBookListModel::Role role) {
            return books->data(books->index(row), role);
        };
        QCOMPARE(value(0, AccountBookListModel::BookIdRole).toLongLong(), home); // oldest first
        QCOMPARE(value(0, AccountBookListModel::TodayExpenseRole).toDouble(), 12.5);
        QCOMPARE(value(0, AccountBookListModel::TodayIncomeRole).toDouble(), 12345.0);
        QCOMPARE(value(0, AccountBookListModel::UpdatedTextRole).toString(), QStringLiteral("2026-03-07"));
        // The name comes back exactly as given, markup included.
        QCOMPARE(value(1, AccountBookListModel::NameRole).toString(), QStringLiteral("<b>旅行</b>"));
        QCOMPARE(value(1, AccountBookListModel::TodayExpenseRole).toDouble(), 40.0);
        QCOMPARE(value(1, AccountBookListModel::TodayIncomeRole).toDouble(), 0.0);
    }

    void bookChangesRaiseTheCountersAndReload()
    {
        test::TempDatabase temp;
        MovableClock clock(QStringLiteral("2026-03-07 09:00:00"));
        AccountingPageModel page;
        QTRY_VERIFY(!page.loading());
        QVERIFY(page.empty());

        // The spies count each valueChanged of the two shared change counters from here on, so the
        // counts below cover only this test's writes.
        QSignalSpy accountingChanges(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        QSignalSpy ruleChanges(&ScheduledAccountingEvents::ruleChanges(), &ChangeCounter::valueChanged);

        // Create: trimmed, a second book of the same name allowed.
        QVERIFY(page.createBook(QStringLiteral("  家庭  ")));
        // Three calls make only two books: "  家庭  " is trimmed, a second 家庭 is allowed, and a
        // blank name is refused without raising the counter, which therefore reads 2.
        QVERIFY(page.createBook(QStringLiteral("家庭")));
        QVERIFY(!page.createBook(QStringLiteral("   ")));
        QCOMPARE(accountingChanges.count(), 2);
        QTRY_COMPARE(page.books()->count(), 2);
        QTRY_VERIFY(!page.loading());
        const qint64 first = page.books()->rows().at(0).book.id;
        QCOMPARE(page.books()->rows().at(0).book.name, QStringLiteral("家庭"));

        // Rename: the same name with blanks writes nothing; a new one is trimmed.
        clock.set(QStringLiteral("2026-03-08 09:00:00"));
        QVERIFY(!page.renameBook(first, QStringLiteral("  家庭 ")));
        QCOMPARE(accountingChanges.count(), 2);
        // The refused rename wrote nothing: the book's updatedAt still holds 7 March 09:00
        // although the clock has moved to 8 March.
        QCOMPARE(AccountingService().getAccountBook(first)->updatedAt, localMs(QStringLiteral("2026-03-07 09:00:00")));
        QVERIFY(page.renameBook(first, QStringLiteral(" 日常 ")));
        QCOMPARE(accountingChanges.count(), 3);
        QCOMPARE(AccountingService().getAccountBook(first)->name, QStringLiteral("日常"));

        // Delete without rules: no rule counter.
        QVERIFY(page.deleteBook(first));
        QCOMPARE(accountingChanges.count(), 4);
        // Deleting a book that has no rules raises only the accounting counter, to 4.
        QCOMPARE(ruleChanges.count(), 0);
        QTRY_COMPARE(page.books()->count(), 1);

        // Delete with rules: the rules go, the rule counter is raised once.
        const qint64 second = page.books()->rows().at(0).book.id;
        ScheduledBillRule rule;
        rule.accountBookId = second;
        rule.categoryId = -1;
        rule.amount = 10;
        // With two rules on the book, deleting it removes both but raises the rule counter only
        // once, and the accounting counter once more, to 5.
        ScheduledBillRuleDao::insert(rule);
        ScheduledBillRuleDao::insert(rule);
        QVERIFY(page.deleteBook(second));
        QCOMPARE(ruleChanges.count(), 1);
        QCOMPARE(accountingChanges.count(), 5);
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
        QTRY_VERIFY(page.empty());
        // After the two book deletions, the deleted-items list holds two entries.
        QCOMPARE(AccountingService().getDeletedAccountingItems().size(), 2);
    }

    // A book and its recurring rules go in one commit: when the rules cannot be
    // deleted, the book stays, and the failure is reported.
    void aFailedRuleDeleteKeepsTheBook()
    {
        test::TempDatabase temp;
        // Clears the shared log first, so the contains check below sees only text written during
        // this test.
        StartupLog::clear();
        AccountingPageModel page;
        QVERIFY(page.createBook(QStringLiteral("家庭")));
        QTRY_COMPARE(page.books()->count(), 1);
        const qint64 book = page.books()->rows().at(0).book.id;
        ScheduledBillRule rule;
        rule.accountBookId = book;
        rule.categoryId = -1;
        rule.amount = 10;
        ScheduledBillRuleDao::insert(rule);
        // Adds a trigger that aborts every delete on scheduled_bill_rules with the message
        // 'refused', so the rule step inside deleteBook's commit fails.
        temp.db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON scheduled_bill_rules "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy accountingChanges(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        // deleteBook reports false, the trigger's message reaches the log, no counter is raised,
        // and both the book and its rule remain.
        QVERIFY(!page.deleteBook(book));
        QVERIFY(StartupLog::text().contains(QStringLiteral("refused")));
        QCOMPARE(accountingChanges.count(), 0);
        QVERIFY(AccountingService().getAccountBook(book).has_value());
        QCOMPARE(ScheduledBillRuleDao::getAll().size(), 1);
    }

    void reloadsOnTheTabAndOnTheCounter()
    {
        test::TempDatabase temp;
        AccountingPageModel page;
        QTRY_VERIFY(!page.loading());
        QSignalSpy state(&page, &AccountingPageModel::stateChanged);

        // Another screen adds a book and announces it.
        AccountingService().createAccountBook(QStringLiteral("外来"));
        // Announcing the change on the shared counter makes the page reload, so the book written
        // without it appears.
        AccountingEvents::notifyChanged();
        QTRY_COMPARE(page.books()->count(), 1);

        // Coming back to the tab reloads even without a change.
        state.clear();
        // Switching to tab 1 emits no stateChanged; switching to bookkeepingTab reloads even
        // though nothing changed.
        ActiveTabNotifier::instance().setValue(1);
        QCOMPARE(state.count(), 0);
        ActiveTabNotifier::instance().setValue(AccountingPageModel::bookkeepingTab);
        QTRY_VERIFY(!page.loading());
        QVERIFY(state.count() >= 2); // through loading and back
        // The tab notifier is one shared instance, so it is left on tab 0 for the tests that
        // follow.
        ActiveTabNotifier::instance().setValue(0);
    }

    void overlappingLoadsShowTheNewest()
    {
        test::TempDatabase temp;
        AccountingPageModel page;
        AccountingService().createAccountBook(QStringLiteral("一"));
        // Two loads overlap here, on top of the one the constructor started. Only the second load
        // can see both books, so a count of 2 shows that its answer is the one kept.
        page.load();
        AccountingService().createAccountBook(QStringLiteral("二"));
        page.load();
        QTRY_VERIFY(!page.loading());
        QCOMPARE(page.books()->count(), 2);
    }

    void aScreenGoneMeanwhileDropsItsLoad()
    {
        test::TempDatabase temp;
        const qint64 book = AccountingService().createAccountBook(QStringLiteral("家庭")).id;
        const QString logBefore = StartupLog::text();
        auto *detail = new AccountBookDetailModel;
        detail->setBookId(book);
        auto *page = new AccountingPageModel;
        // Both models are deleted while their reads may still be running; the unchanged log text
        // below confirms that their late answers were dropped without logging anything.
        delete detail;
        delete page;
        // Their reads have ended and their answers are queued; a screen that loads after
        // them gets its answer after theirs, so once it shows its rows, theirs were dropped.
        readThreadPool().waitForDone();
        AccountingPageModel marker;
        QTRY_VERIFY(!marker.loading());
        QVERIFY(!marker.failed());
        QCOMPARE(marker.books()->count(), 1);
        QCOMPARE(StartupLog::text(), logBefore);
    }

    // A book's bills

    void bookScreenLoadsMonthAndRange()
    {
        test::TempDatabase temp;
        // Now is 1 March 08:00. The book's March bills fall on 1 March (income 12345.6), 7 March
        // (4) and 8 March (8), so March has 3 days, 12 expense and 12345.6 income; the other
        // book's 500 is left out.
        MovableClock clock(QStringLiteral("2026-03-01 08:00:00"));
        AccountingService accounting;
        const qint64 book = accounting.createAccountBook(QStringLiteral("家庭")).id;
        const qint64 other = accounting.createAccountBook(QStringLiteral("别的")).id;
        addBill(accounting, clock, book, QStringLiteral("2026-01-05 00:00:00"), 1, true);
        addBill(accounting, clock, book, QStringLiteral("2026-02-28 12:00:00"), 2, true);
        addBill(accounting, clock, book, QStringLiteral("2026-03-01 07:00:00"), 12345.6, false);
        addBill(accounting, clock, book, QStringLiteral("2026-03-07 23:59:59"), 4, true);
        addBill(accounting, clock, book, QStringLiteral("2026-03-08 00:00:00"), 8, true);
        addBill(accounting, clock, other, QStringLiteral("2026-03-01 07:30:00"), 500, true);
        clock.set(QStringLiteral("2026-03-01 08:00:00"));

        AccountBookDetailModel detail;
        QAbstractItemModelTester tester(detail.days(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Even before a book is set, the title already shows the current month.
        QCOMPARE(detail.title(), QStringLiteral("2026.03"));
        detail.setBookId(book);
        QTRY_VERIFY(!detail.loading());
        QCOMPARE(detail.days()->count(), 3);
        QCOMPARE(detail.expenseTotal(), 12.0);
        QCOMPARE(detail.incomeTotal(), 12345.6);
        const auto label = [&](int row) {
            return detail.days()->data(detail.days()->index(row), BillDayListModel::LabelKindRole).toString();
        };
        // Rows run newest first, so row 2 is 1 March, which is today.
        QCOMPARE(label(2), QStringLiteral("today"));

        // February: the last day is yesterday on 1 March.
        detail.showMonth(2026, 2);
        QVERIFY(!detail.customRange());
        QTRY_VERIFY(!detail.loading());
        QCOMPARE(detail.title(), QStringLiteral("2026.02"));
        // February holds only the bill of 28 February, and on 1 March that day is yesterday.
        QCOMPARE(detail.days()->count(), 1);
        QCOMPARE(label(0), QStringLiteral("yesterday"));

        // 5 January to 7 March, whatever the times of day: whole days, both ends included.
        detail.showRange(double(localMs(QStringLiteral("2026-01-05 18:00:00"))),
                         double(localMs(QStringLiteral("2026-03-07 00:00:00"))));
        // The range is widened to whole days, from the start of 5 January to the end of 7 March.
        // Bills on 5 January (1), 28 February (2), 1 March (income) and 7 March (4) fall inside,
        // giving 4 days and 1 + 2 + 4 = 7 expense; 8 March stays out.
        QVERIFY(detail.rangeMode());
        QTRY_VERIFY(!detail.loading());
        QCOMPARE(detail.title(), QStringLiteral("2026.01.05-03.07"));
        QCOMPARE(detail.days()->count(), 4);
        QCOMPARE(detail.expenseTotal(), 7.0);
        QCOMPARE(detail.year(), 2026); // the month stays for the next picker
        QCOMPARE(detail.month(), 2);

        // Back to a month leaves the range.
        detail.showMonth(2026, 3);
        QVERIFY(!detail.rangeMode());
        // Leaving range mode resets the range start to -1.
        QCOMPARE(detail.rangeStartMs(), -1.0);
        QTRY_VERIFY(!detail.loading());

        // Deleting a bill reloads and raises no counter.
        QSignalSpy changes(&AccountingEvents::changes(), &ChangeCounter::valueChanged);
        // Row 0 is 8 March, whose only bill is 8. Deleting it leaves 2 days, and the screen
        // reloads itself without raising the shared counter.
        const QVariantList bills = detail.days()->data(detail.days()->index(0), BillDayListModel::BillsRole).toList();
        QVERIFY(detail.deleteBill(bills.first().toMap().value(QStringLiteral("id")).toLongLong()));
        QTRY_VERIFY(!detail.loading());
        QCOMPARE(detail.days()->count(), 2);
        QCOMPARE(changes.count(), 0);
    }

    void bookScreenEmptyAndCounter()
    {
        test::TempDatabase temp;
        MovableClock clock(QStringLiteral("2026-03-10 08:00:00"));
        AccountingService accounting;
        const qint64 book = accounting.createAccountBook(QStringLiteral("家庭")).id;
        AccountBookDetailModel detail;
        detail.setBookId(book);
        QTRY_VERIFY(!detail.loading());
        QVERIFY(detail.empty());
        addBill(accounting, clock, book, QStringLiteral("2026-03-10 08:30:00"), 3, true);
        // The detail screen also reloads on the shared counter, so the bill added without it ends
        // the empty state.
        AccountingEvents::notifyChanged();
        QTRY_VERIFY(!detail.empty());
    }

    // The add-bill sheet

    void sheetChecks_data()
    {
        // Each row holds the text typed, whether a category is picked, the message key emitted on
        // submit (empty for none), whether the too-large flag is set, and the amount stored.
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("category");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<double>("stored"); // -1: nothing stored

        // Accepted forms include blanks around the number, exponent notation and a leading point;
        // the limit 1e8 itself is still stored.
        QTest::newRow("blanks around 12.5") << " 12.5 " << true << "" << false << 12.5;
        QTest::newRow("1e3") << "1e3" << true << "" << false << 1000.0;
        QTest::newRow(".5") << ".5" << true << "" << false << 0.5;
        QTest::newRow("the limit") << "1e8" << true << "" << false << 1e8;
        QTest::newRow("empty") << "  " << true << "accountingEnterAmount" << false << -1.0;
        // Zero, negatives, -Infinity, digit grouping, words and NaN all give the invalid-amount
        // message and store nothing.
        QTest::newRow("zero") << "0" << true << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("negative") << "-3" << true << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("-Infinity") << "-Infinity" << true << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("grouping") << "1,000" << true << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("word") << "twelve" << true << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("NaN") << "NaN" << true << "accountingInvalidAmount" << false << -1.0;
        // Amounts above 1e8, one cent more, 1e9, Infinity and 1e400 beyond the double range, set
        // the too-large flag with no message and store nothing.
        QTest::newRow("a cent too much") << "100000000.01" << true << "" << true << -1.0;
        QTest::newRow("1e9") << "1e9" << true << "" << true << -1.0;
        QTest::newRow("Infinity") << "Infinity" << true << "" << true << -1.0;
        QTest::newRow("overflow") << "1e400" << true << "" << true << -1.0;
        // The amount is checked before the category: only a valid amount within the limit reaches
        // the category message, and a too-large amount still emits nothing.
        QTest::newRow("no category") << "5" << false << "accountingSelectCategory" << false << -1.0;
        QTest::newRow("empty, no category") << "" << false << "accountingEnterAmount" << false << -1.0;
        QTest::newRow("invalid, no category") << "abc" << false << "accountingInvalidAmount" << false << -1.0;
        QTest::newRow("too large, no category") << "1e9" << false << "" << true << -1.0;
    }

    void sheetChecks()
    {
        QFETCH(QString, amount);
        QFETCH(bool, category);
        QFETCH(QString, message);
        QFETCH(bool, tooLarge);
        QFETCH(double, stored);

        test::TempDatabase temp;
        AccountingService accounting;
        const qint64 book = accounting.createAccountBook(QStringLiteral("家庭")).id;
        AddBillSheetModel sheet;
        QAbstractItemModelTester tester(sheet.categories(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sheet.setBookId(book);
        // The categories are listed right after setBookId, without waiting.
        QVERIFY(sheet.categories()->count() > 0);
        if (category)
            sheet.selectCategory(0);
        QSignalSpy messages(&sheet, &AddBillSheetModel::message);
        QSignalSpy saved(&sheet, &AddBillSheetModel::saved);
        sheet.setAmountText(amount);
        sheet.submit(QStringLiteral("  "));

        QCOMPARE(messages.count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(messages.first().first().toString(), message);
        QCOMPARE(sheet.tooLarge(), tooLarge);
        // No MovableClock runs here, so the bill carries the real time and is searched for within
        // a day on either side of now.
        const QList<BillRecord> bills = accounting.getBillRecordsByDateRange(
            book, QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime().addDays(1));
        if (stored < 0) {
            QVERIFY(bills.isEmpty());
            QCOMPARE(saved.count(), 0);
            QCOMPARE(sheet.amountText(), amount); // the input stays
        } else {
            QCOMPARE(bills.size(), 1);
            QCOMPARE(bills.first().amount, stored);
            QCOMPARE(bills.first().note, std::optional<QString>(QString())); // blanks store as empty text
            QCOMPARE(bills.first().categoryName, sheet.categories()->categories().first().name);
            QCOMPARE(saved.count(), 1);
        }
    }

    void sheetLimitFollowsTyping()
    {
        test::TempDatabase temp;
        AddBillSheetModel sheet;
        // The flag follows every setAmountText, but tooLargeChanged fires only when the flag
        // flips. 1e8 to 1e9 flips it once and "1000000000." keeps it set, so the count is 1.
        QSignalSpy flag(&sheet, &AddBillSheetModel::tooLargeChanged);
        sheet.setAmountText(QStringLiteral("100000000"));
        QVERIFY(!sheet.tooLarge());
        sheet.setAmountText(QStringLiteral("1000000000"));
        QVERIFY(sheet.tooLarge());
        sheet.setAmountText(QStringLiteral("1000000000."));
        QCOMPARE(flag.count(), 1); // only changes notify
        sheet.setAmountText(QStringLiteral("100000000"));
        QVERIFY(!sheet.tooLarge());
        sheet.setAmountText(QStringLiteral("Infinity"));
        QVERIFY(sheet.tooLarge());
        // NaN counts as invalid rather than too large, so it clears the flag.
        sheet.setAmountText(QStringLiteral("NaN"));
        QVERIFY(!sheet.tooLarge());
    }

    void sheetStoresOneBillPerDoubleClick()
    {
        test::TempDatabase temp;
        AccountingService accounting;
        const qint64 book = accounting.createAccountBook(QStringLiteral("家庭")).id;
        AddBillSheetModel sheet;
        sheet.setBookId(book);
        sheet.selectCategory(1);
        sheet.setAmountText(QStringLiteral("8"));
        QSignalSpy saved(&sheet, &AddBillSheetModel::saved);
        // The second submit comes while the sheet is still saving and is ignored, so only one bill
        // is stored; the sheet stays in its saving state afterwards.
        sheet.submit(QStringLiteral(" 午饭 "));
        sheet.submit(QStringLiteral(" 午饭 "));
        QCOMPARE(saved.count(), 1);
        QVERIFY(sheet.saving());
        const QList<BillRecord> bills = accounting.getBillRecordsByDateRange(
            book, QDateTime::currentDateTime().addDays(-1), QDateTime::currentDateTime().addDays(1));
        QCOMPARE(bills.size(), 1);
        // The note is stored trimmed, and the sheet starts on the expense kind.
        QCOMPARE(bills.first().note, std::optional<QString>(QStringLiteral("午饭")));
        QVERIFY(bills.first().isExpense);
    }

    void sheetKindSwitchClearsTheCategory()
    {
        test::TempDatabase temp;
        AddBillSheetModel sheet;
        // The sheet opens on expense categories, and none of them is named 设置.
        const QList<BillCategory> expense = sheet.categories()->categories();
        QVERIFY(!expense.isEmpty());
        for (const BillCategory &category : expense) {
            QVERIFY(category.isExpense);
            QVERIFY(category.name != QStringLiteral("设置"));
        }
        sheet.selectCategory(2);
        QCOMPARE(sheet.selectedIndex(), 2);
        // Switching kind clears the selection, even when switching to the same kind; switching
        // back gives the same category list as before.
        sheet.switchType(false);
        QCOMPARE(sheet.selectedIndex(), -1);
        QVERIFY(!sheet.isExpense());
        for (const BillCategory &category : sheet.categories()->categories())
            QVERIFY(!category.isExpense);
        sheet.selectCategory(0);
        sheet.switchType(false); // the same kind again still clears
        QCOMPARE(sheet.selectedIndex(), -1);
        sheet.switchType(true);
        QCOMPARE(sheet.categories()->categories(), expense);
        sheet.selectCategory(99); // out of range: ignored
        QCOMPARE(sheet.selectedIndex(), -1);
    }

    // The period picker

    void pickerStartsFromTheScreen()
    {
        MovableClock clock(QStringLiteral("2026-03-15 10:00:00"));
        MonthPickerModel picker;
        QCOMPARE(picker.years().first(), QStringLiteral("2021"));
        QCOMPARE(picker.years().last(), QStringLiteral("2030"));
        QCOMPARE(picker.months().size(), 12);
        // The year wheel runs from 2021 to 2030, so start(2025, 11, …) puts yearIndex at 2025 −
        // 2021 = 4 and monthIndex at 11 − 1 = 10.
        picker.start(2025, 11, false, -1, -1);
        QVERIFY(!picker.rangeMode());
        QCOMPARE(picker.yearIndex(), 4);
        QCOMPARE(picker.monthIndex(), 10);
        // Absent range ends are now.
        QCOMPARE(picker.startText(), QStringLiteral("2026-03-15"));
        QCOMPARE(picker.endText(), QStringLiteral("2026-03-15"));
        // Index 9 is 2030 and month index 0 is January; index 10 lies past the last year and
        // leaves 2030 selected.
        picker.setYearIndex(9);
        picker.setMonthIndex(0);
        picker.setYearIndex(10); // outside the wheel: ignored
        QCOMPARE(picker.confirm(), (QVariantMap{{"kind", "month"}, {"year", 2030}, {"month", 1}}));

        const double start = double(localMs(QStringLiteral("2026-01-05 00:00:00")));
        const double end = double(localMs(QStringLiteral("2026-03-07 23:59:59")));
        // In range mode, confirm hands back the given milliseconds unchanged; the selectable dates
        // run from 1 January 2021 up to today.
        picker.start(2026, 3, true, start, end);
        QVERIFY(picker.rangeMode());
        QCOMPARE(picker.startText(), QStringLiteral("2026-01-05"));
        QCOMPARE(picker.endText(), QStringLiteral("2026-03-07"));
        QCOMPARE(picker.confirm(), (QVariantMap{{"kind", "range"}, {"startMs", start}, {"endMs", end}}));
        QCOMPARE(picker.firstSelectableIso(), QStringLiteral("2021-01-01"));
        QCOMPARE(picker.lastSelectableIso(), QStringLiteral("2026-03-15"));
    }

    void pickerDatesAndWarning()
    {
        MovableClock clock(QStringLiteral("2026-03-15 10:00:00"));
        MonthPickerModel picker;
        picker.start(2026, 3, false, -1, -1);
        picker.setRangeMode(true);

        // A 3-month preset on 15 March gives the same kind of ends as the period presets above: 15
        // December 00:00:00 to 15 March 23:59:59.
        picker.applyPreset(3);
        QCOMPARE(localText(picker.rangeStart()), QStringLiteral("2025-12-15 00:00:00"));
        QCOMPARE(localText(picker.rangeEnd()), QStringLiteral("2026-03-15 23:59:59"));

        // A start after the end moves the end with it.
        picker.pickStart(QStringLiteral("2026-03-20"));
        QCOMPARE(picker.endText(), QStringLiteral("2026-03-20"));
        QVERIFY(picker.validRange());
        // An end a whole day before the start: the warning, and confirm reports nothing.
        picker.pickEnd(QStringLiteral("2026-03-19"));
        QVERIFY(!picker.validRange());
        QVERIFY(picker.confirm().isEmpty());
        // Switching back to months still reports the month.
        picker.setRangeMode(false);
        QCOMPARE(picker.confirm().value(QStringLiteral("kind")).toString(), QStringLiteral("month"));
        picker.setRangeMode(true);

        // Cleared: both now; today as the end is hours before the start, still 0 days.
        picker.clearCustom();
        // clearCustom takes the current time, 10:00:00, rather than the start of the day.
        QCOMPARE(localText(picker.rangeStart()), QStringLiteral("2026-03-15 10:00:00"));
        picker.pickEnd(QStringLiteral("2026-03-15"));
        QVERIFY(picker.validRange());

        // The recent year over a 29 February is refused until a date changes.
        clock.set(QStringLiteral("2024-06-15 10:00:00"));
        picker.applyPreset(12);
        // On 15 June 2024, a year back reaches 15 June 2023 across 29 February, which is 366 days.
        // Moving the start to 16 June makes it 365 days, and the range is accepted.
        QVERIFY(!picker.validRange());
        picker.pickStart(QStringLiteral("2023-06-16"));
        QVERIFY(picker.validRange());
        picker.pickStart(QStringLiteral("not a date"));
        // Text that is not a date is ignored, and the start keeps its last value.
        QCOMPARE(picker.startText(), QStringLiteral("2023-06-16"));
    }
};

QTEST_GUILESS_MAIN(TestAccountingScreens)
#include "tst_accounting_screens.moc"
