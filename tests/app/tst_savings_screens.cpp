/*
 * Drives the savings screen models against a temporary database and checks what they show, store
 * and emit. It covers the amount grammar shared by the entry sheet and the plan editor, progress
 * and remaining figures, date handling, the balance rule enforced by the detail screen, list order
 * with pins and deletes, and failed writes and loads. Slots that touch storage build their own
 * test::TempDatabase, and most pin time with ScopedClock so stamps can be compared exactly.
 * Anonymous-namespace helpers build entries, open screens and wait for their first load, read row
 * names, make table writes fail through SQLite triggers, and collect signal messages.
 */
#include "app/pages/savings/savings_entry_sheet_model.h"
#include "app/pages/savings/savings_format.h"
#include "app/pages/savings/savings_plan_detail_page_model.h"
#include "app/pages/savings/savings_plan_edit_page_model.h"
#include "app/pages/savings/savings_plan_list_page_model.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/temp_database.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tarnu;

namespace {

// 2026-03-01 12:00 in Shanghai.
constexpr qint64 base = 1772337600000;

// Builds an unsaved entry whose occurred, created and updated stamps are all the same moment, base
// by default. The id and note are left at the struct's defaults, which the add paths below pass
// straight to saveEntry.
SavingsPlanEntry entry(qint64 planId, SavingsEntryType type, double amount, qint64 at = base)
{
    SavingsPlanEntry e;
    e.savingsPlanId = planId;
    e.entryType = type;
    e.amount = amount;
    e.occurredAt = at;
    e.createdAt = at;
    e.updatedAt = at;
    return e;
}

// Short names so the data rows and entry() calls stay on one line.
constexpr auto deposit = SavingsEntryType::deposit;
constexpr auto withdrawal = SavingsEntryType::withdrawal;

// A detail screen whose first load has run.
std::unique_ptr<SavingsPlanDetailPageModel> openDetail(qint64 planId)
{
    auto screen = std::make_unique<SavingsPlanDetailPageModel>();
    // setPlanId starts the load, and the wait spins the event loop for up to 2000 ms until
    // loading() drops. Its result is discarded, so a load that never ends still returns the
    // screen, and later checks catch that.
    screen->setPlanId(planId);
    (void)QTest::qWaitFor([&] { return !screen->loading(); }, 2000);
    return screen;
}

std::unique_ptr<SavingsPlanListPageModel> openList()
{
    // Constructing the list model starts its load by itself, with no load() call, as
    // firstLoadFailureOffersRetry also relies on.
    auto screen = std::make_unique<SavingsPlanListPageModel>();
    (void)QTest::qWaitFor([&] { return !screen->loading(); }, 2000);
    return screen;
}

QStringList namesOf(const SavingsPlanListModel *model)
{
    QStringList names;
    // Reads NameRole row by row, so comparing the result checks the row order as well as
    // membership.
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row).data(SavingsPlanListModel::NameRole).toString();
    return names;
}

// Makes every write of `table` fail as a full disk would.
void failWritesOf(const QString &table)
{
    // Both INSERT and UPDATE are blocked, because adding an entry inserts and editing one updates.
    // The trigger names include the table, so calling this for two tables creates no clashing
    // names.
    DatabaseHelper::database().execute(QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN "
                                                      "SELECT RAISE(ABORT, 'disk full'); END")
                                           .arg(table));
    DatabaseHelper::database().execute(QStringLiteral("CREATE TRIGGER fail_update_%1 BEFORE UPDATE ON %1 BEGIN "
                                                      "SELECT RAISE(ABORT, 'disk full'); END")
                                           .arg(table));
}

QStringList messagesOf(const QSignalSpy &spy)
{
    QStringList messages;
    // Keeps only the first argument of each emission, the message key, so whole sequences compare
    // with one QCOMPARE.
    for (const auto &args : spy)
        messages << args.at(0).toString();
    return messages;
}

} // namespace

// Each private slot is one test, and each slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class TestSavingsScreens : public QObject
{
    Q_OBJECT

private slots:
    // Empties the shared StartupLog before any slot runs; failedWrites and
    // listKeepsItsRowsWhenALoadFails clear it again just before the step they inspect.
    void initTestCase() { StartupLog::clear(); }

    // The amount grammar, shared by the editor's target and the sheet's amount.
    void amountGrammar_data()
    {
        // The value column is read only for accepted rows, so refused rows carry 0.0 as filler.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::newRow("spaces around") << QStringLiteral(" 12.5 ") << true << 12.5;
        // Parsing keeps full precision: 0.004 is accepted as it is, and only formatting rounds it
        // to cents.
        QTest::newRow("below a cent") << QStringLiteral("0.004") << true << 0.004;
        QTest::newRow("trailing point") << QStringLiteral("12.") << true << 12.0;
        QTest::newRow("leading point") << QStringLiteral(".5") << true << 0.5;
        QTest::newRow("plus sign") << QStringLiteral("+3") << true << 3.0;
        // Only strictly positive amounts pass, so zero is refused just like a negative one.
        QTest::newRow("zero") << QStringLiteral("0") << false << 0.0;
        QTest::newRow("negative") << QStringLiteral("-5") << false << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
        QTest::newRow("blank") << QStringLiteral("   ") << false << 0.0;
        QTest::newRow("inf") << QStringLiteral("inf") << false << 0.0;
        QTest::newRow("nan") << QStringLiteral("nan") << false << 0.0;
        QTest::newRow("grouping") << QStringLiteral("1,000") << false << 0.0;
        QTest::newRow("exponent") << QStringLiteral("1e3") << false << 0.0;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << false << 0.0;
        QTest::newRow("lone point") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("wide digits") << QStringLiteral("１２") << false << 0.0;
        // A run of 400 nines is beyond the largest double (about 1.8e308) and must be refused just
        // as "inf" is.
        QTest::newRow("400 digits") << QString(400, QLatin1Char('9')) << false << 0.0;
    }
    void amountGrammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        // parsePositiveAmount returns an optional, and the parsed number is compared only when one
        // is present.
        const auto parsed = SavingsFormat::parsePositiveAmount(text);
        QCOMPARE(parsed.has_value(), accepted);
        if (accepted)
            QCOMPARE(*parsed, value);

        // The sheet: an entry, or the error with the sheet kept open.
        test::TempDatabase database;
        SavingsEntrySheetModel sheet;
        // The arguments are the plan id, whether the sheet starts as a withdrawal, and an empty
        // QVariant for a new entry. Plan 7 does not exist in this fresh database, yet accepted
        // text still yields an entry, so submit only builds the entry and stores nothing.
        sheet.start(7, false, QVariant());
        const QVariant result = sheet.submit(text, QString());
        QCOMPARE(result.isValid(), accepted);
        QCOMPARE(sheet.amountError(), accepted ? QString() : QStringLiteral("savingsInvalidAmount"));

        // The editor: stored, or the target error and nothing stored.
        SavingsPlanEditPageModel editor;
        editor.start(QVariant());
        QSignalSpy saved(&editor, &SavingsPlanEditPageModel::saved);
        // save takes the raw name and target text. A valid name is used so that only the target
        // decides the outcome.
        editor.save(QStringLiteral("旅行"), text);
        QCOMPARE(saved.count(), accepted ? 1 : 0);
        QCOMPARE(editor.targetError(), accepted ? QString() : QStringLiteral("savingsInvalidAmount"));
        // A fresh service reads the database, so the plan count shows whether the editor really
        // stored anything.
        SavingsPlanService service;
        QCOMPARE(service.loadPlans().size(), accepted ? 1 : 0);
    }

    void progressAndRemaining_data()
    {
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<double>("remaining");
        // Two of three gives 0.6667, shown with one decimal as 66.7%, and one still to go.
        QTest::newRow("two of three") << 2.0 << 3.0 << QStringLiteral("66.7%") << 1.0;
        QTest::newRow("nothing yet") << 0.0 << 100.0 << QStringLiteral("0.0%") << 100.0;
        QTest::newRow("three eighths") << 37.5 << 100.0 << QStringLiteral("37.5%") << 62.5;
        QTest::newRow("reached") << 100.0 << 100.0 << QStringLiteral("100.0%") << 0.0;
        // Progress is capped at 100% and remaining is floored at zero once the target is passed.
        QTest::newRow("passed") << 150.0 << 100.0 << QStringLiteral("100.0%") << 0.0;
        // A negative balance shows 0% progress, but remaining counts the whole gap: 100 - (-30) =
        // 130.
        QTest::newRow("below zero") << -30.0 << 100.0 << QStringLiteral("0.0%") << 130.0;
        // A target of zero or below yields 0.0% and nothing remaining rather than any quotient.
        QTest::newRow("zero target") << 50.0 << 0.0 << QStringLiteral("0.0%") << 0.0;
        QTest::newRow("negative target") << 50.0 << -10.0 << QStringLiteral("0.0%") << 0.0;
    }
    void progressAndRemaining()
    {
        QFETCH(double, current);
        QFETCH(double, target);
        QFETCH(QString, progress);
        QFETCH(double, remaining);
        // progress yields a number and progressText formats it separately, so both steps are
        // exercised together.
        QCOMPARE(SavingsFormat::progressText(SavingsFormat::progress(current, target)), progress);
        QCOMPARE(SavingsFormat::remaining(current, target), remaining);
    }

    void datesAndMoments()
    {
        // QDateTime built from a date and a time is local time, and 23:59 still formats as that
        // local day.
        QCOMPARE(SavingsFormat::formatSavingsDate(QDateTime(QDate(2025, 3, 1), QTime(23, 59)).toMSecsSinceEpoch()),
                 QStringLiteral("2025-03-01"));
        // Imported entries of early years keep their year as written.
        QCOMPARE(SavingsFormat::formatSavingsDate(QDateTime(QDate(987, 3, 1), QTime(12, 0)).toMSecsSinceEpoch()),
                 QStringLiteral("987-03-01"));

        // Seconds and milliseconds are set so that the next check can show momentOnDay dropping
        // them.
        const qint64 opened = QDateTime(QDate(2026, 3, 1), QTime(14, 37, 12, 345)).toMSecsSinceEpoch();
        // momentOnDay keeps only the hour and minute of the given moment on the picked day:
        // 14:37:12.345 becomes 14:37 on 2024-03-05.
        QCOMPARE(SavingsFormat::momentOnDay(opened, QDate(2024, 3, 5)),
                 QDateTime(QDate(2024, 3, 5), QTime(14, 37)).toMSecsSinceEpoch());
        // The last pickable day is derived from the opening moment and is checked again below
        // through the sheet's text.
        QCOMPARE(SavingsFormat::lastPickableDay(opened), QDate(2036, 2, 27));

        // The sheet keeps the opening moment as it is until a day is picked.
        ScopedClock clock(opened);
        // The scoped clock returns opened, so start reads that as the sheet's moment.
        SavingsEntrySheetModel sheet;
        sheet.start(1, true, QVariant());
        // Unlike momentOnDay, the untouched moment keeps its seconds and milliseconds.
        QCOMPARE(sheet.moment(), opened);
        QCOMPARE(sheet.lastDay(), QStringLiteral("2036-02-27"));
        // The earliest pickable day is the epoch day.
        QCOMPARE(sheet.firstDay(), QStringLiteral("1970-01-01"));
        // Text that is not a date is ignored and leaves the moment as it was.
        sheet.pickDay(QStringLiteral("not a day"));
        QCOMPARE(sheet.moment(), opened);
        sheet.pickDay(QStringLiteral("2024-03-05"));
        QCOMPARE(sheet.dateText(), QStringLiteral("2024-03-05"));
        QCOMPARE(sheet.moment(), QDateTime(QDate(2024, 3, 5), QTime(14, 37)).toMSecsSinceEpoch());
    }

    void sheetBuildsTheEntry()
    {
        // With the clock at base, a new entry gets base as both its occurrence and its creation
        // time.
        ScopedClock clock(base);
        SavingsEntrySheetModel sheet;
        sheet.start(3, false, QVariant());
        QVERIFY(!sheet.editing());
        auto made = sheet.submit(QStringLiteral("20"), QStringLiteral("   ")).value<SavingsPlanEntry>();
        // A built entry for a new sheet carries id 0.
        QCOMPARE(made.id, 0);
        QCOMPARE(made.savingsPlanId, 3);
        QCOMPARE(made.entryType, deposit);
        QCOMPARE(made.note, std::nullopt); // a blank note is no note
        QCOMPARE(made.occurredAt, base);
        QCOMPARE(made.createdAt, base);

        // Editing: the entry's own type, amount with two decimals, note, moment and
        // creation time; the type can change.
        SavingsPlanEntry stored = entry(3, withdrawal, 1500, base - 86400000);
        stored.id = 9;
        stored.note = QStringLiteral("房租");
        stored.createdAt = base - 1000;
        // The stored entry's type wins over the withdrawal flag passed here, as the next checks
        // show.
        sheet.start(3, false, QVariant::fromValue(stored));
        QVERIFY(sheet.editing());
        QVERIFY(sheet.withdrawal());
        QCOMPARE(sheet.initialAmount(), QStringLiteral("1500.00"));
        QCOMPARE(sheet.initialNote(), QStringLiteral("房租"));
        sheet.setWithdrawal(false);
        // The note is trimmed, and the entry keeps its id, occurrence and creation stamps, while
        // updatedAt comes from the clock.
        made = sheet.submit(QStringLiteral("1500.00"), QStringLiteral(" 房租 ")).value<SavingsPlanEntry>();
        QCOMPARE(made.id, 9);
        QCOMPARE(made.entryType, deposit);
        QCOMPARE(made.note, QStringLiteral("房租"));
        QCOMPARE(made.occurredAt, base - 86400000);
        QCOMPARE(made.createdAt, base - 1000);
        QCOMPARE(made.updatedAt, base);

        // A shown error goes with the next change of the amount.
        QVERIFY(!sheet.submit(QStringLiteral("0"), QString()).isValid());
        QCOMPARE(sheet.amountError(), QStringLiteral("savingsInvalidAmount"));
        // clearAmountError is the call that goes with that change of the amount.
        sheet.clearAmountError();
        QCOMPARE(sheet.amountError(), QString());
    }

    // The balance rule as the detail screen meets it: after the setup entries, one
    // action (add, edit, a type change or a delete), then what was stored.
    void balanceRule_data()
    {
        QTest::addColumn<QString>("action"); // add, edit, delete
        QTest::addColumn<int>("target");     // index of the setup entry to edit or delete
        QTest::addColumn<bool>("isWithdrawal");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("current");
        // Setup: a deposit of 100 and, for the "after 30" rows, a withdrawal of 30.
        QTest::addColumn<bool>("withThirty");

        // Withdrawing the full balance of 100 is allowed and leaves exactly 0.00.
        QTest::newRow("withdraw all") << "add" << -1 << true << 100.0 << true << "0.00" << false;
        QTest::newRow("withdraw a cent too much") << "add" << -1 << true << 100.01 << false << "100.00" << false;
        // An overdraw of one millionth is tolerated: 100.000001 is stored and leaves -0.000001,
        // shown as -0.00, while 100.000002 is refused.
        QTest::newRow("within the tolerance") << "add" << -1 << true << 100.000001 << true << "-0.00" << false;
        QTest::newRow("past the tolerance") << "add" << -1 << true << 100.000002 << false << "100.00" << false;
        QTest::newRow("deposit any") << "add" << -1 << false << 5.0 << true << "105.00" << false;
        // An edit is judged against the balance without the edited entry: 100 - 30 + 30 = 100 is
        // available, so a withdrawal of 100 passes, while 101 is refused and 70.00 stays.
        QTest::newRow("edit withdrawal to 100") << "edit" << 1 << true << 100.0 << true << "0.00" << true;
        QTest::newRow("edit withdrawal to 101") << "edit" << 1 << true << 101.0 << false << "70.00" << true;
        // Turning the deposit of 100 into a withdrawal of 50 would give -30 - 50 = -80, so it is
        // refused.
        QTest::newRow("deposit into withdrawal") << "edit" << 0 << true << 50.0 << false << "70.00" << true;
        // Lowering a deposit is stored even though the balance becomes 10 - 30 = -20; only
        // withdrawals are checked.
        QTest::newRow("lower the deposit") << "edit" << 0 << false << 10.0 << true << "-20.00" << true;
        // Deleting the deposit is allowed and leaves -30.00.
        QTest::newRow("delete the deposit") << "delete" << 0 << false << 0.0 << true << "-30.00" << true;
    }
    void balanceRule()
    {
        QFETCH(QString, action);
        QFETCH(int, target);
        QFETCH(bool, isWithdrawal);
        QFETCH(double, amount);
        QFETCH(bool, stored);
        QFETCH(QString, current);
        QFETCH(bool, withThirty);

        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        // The target of 1000 plays no part here; only the entries decide the balance.
        const auto plan = service.createPlan(QStringLiteral("应急金"), 1000);
        // Setup entries are dated before base, so any added entry is the newest.
        QList<SavingsPlanEntry> setup{service.addEntry(entry(plan.id, deposit, 100, base - 2000))};
        if (withThirty)
            setup.append(service.addEntry(entry(plan.id, withdrawal, 30, base - 1000)));

        // The screen is opened after the setup, so its first load already holds the setup entries.
        auto screen = openDetail(plan.id);
        QVERIFY(screen->available());
        QSignalSpy messages(screen.get(), &SavingsPlanDetailPageModel::message);
        bool ok = true;
        // deleteEntry returns nothing, so ok stays true, and the delete row expects stored.
        if (action == QLatin1String("delete")) {
            screen->deleteEntry(setup.at(target).id);
        } else {
            // An added entry starts with amount 0 and gets its type and amount from the row below.
            SavingsPlanEntry e = action == QLatin1String("edit") ? setup.at(target) : entry(plan.id, deposit, 0);
            e.entryType = isWithdrawal ? withdrawal : deposit;
            e.amount = amount;
            ok = screen->saveEntry(QVariant::fromValue(e));
        }
        QCOMPARE(ok, stored);
        // changed must follow exactly whether the write was stored.
        QCOMPARE(screen->changed(), stored);
        QCOMPARE(screen->currentText(), current);
        if (action == QLatin1String("delete"))
            QCOMPARE(messagesOf(messages), QStringList());
        else
            QCOMPARE(messagesOf(messages), QStringList{stored ? QStringLiteral("savingsEntrySaved")
                                                              : QStringLiteral("savingsBalanceInsufficient")});
    }

    void belowZeroAndAboveTarget()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("旅行"), 100);
        const auto first = service.addEntry(entry(plan.id, deposit, 100, base - 2000));
        service.addEntry(entry(plan.id, withdrawal, 30, base - 1000));
        auto screen = openDetail(plan.id);
        // Deleting the deposit of 100 leaves -30: progress floors at 0%, and remaining is 100 -
        // (-30) = 130.
        screen->deleteEntry(first.id);
        QCOMPARE(screen->currentText(), QStringLiteral("-30.00"));
        QCOMPARE(screen->progressText(), QStringLiteral("0.0%"));
        QCOMPARE(screen->remainingText(), QStringLiteral("130.00"));
        QVERIFY(!screen->reached());

        // A deposit of 12345 brings the balance to 12315, shown in units of ten thousand (万) as
        // 1.23万, past the target of 100.
        QVERIFY(screen->saveEntry(QVariant::fromValue(entry(plan.id, deposit, 12345))));
        QCOMPARE(screen->currentText(), QStringLiteral("1.23万"));
        QCOMPARE(screen->progressText(), QStringLiteral("100.0%"));
        QCOMPARE(screen->remainingText(), QStringLiteral("0.00"));
        QVERIFY(screen->reached());
    }

    void entriesNewestFirstWithTheirTexts()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("旅行"), 100);
        // The deposit of 0.004 is older and has a note containing markup.
        auto older = entry(plan.id, deposit, 0.004, QDateTime(QDate(2025, 3, 1), QTime(9, 0)).toMSecsSinceEpoch());
        older.note = QStringLiteral("<b>零钱</b>");
        service.addEntry(older);
        // The newer withdrawal of 0.001 should come first in the list.
        service.addEntry(
            entry(plan.id, withdrawal, 0.001, QDateTime(QDate(2025, 4, 2), QTime(9, 0)).toMSecsSinceEpoch()));
        auto screen = openDetail(plan.id);
        auto *entries = screen->entries();
        // The tester checks the model's structural rules while the checks below read it.
        QAbstractItemModelTester tester(entries, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(entries->rowCount(), 2);
        // With no note, the subtitle is the date alone.
        QCOMPARE(entries->index(0).data(SavingsEntryListModel::SubtitleRole).toString(), QStringLiteral("2025-04-02"));
        // Amounts are rounded to cents and signed by type: a withdrawal of 0.001 shows -0.00.
        QCOMPARE(entries->index(0).data(SavingsEntryListModel::AmountTextRole).toString(), QStringLiteral("-0.00"));
        QCOMPARE(entries->index(1).data(SavingsEntryListModel::SubtitleRole).toString(),
                 QStringLiteral("2025-03-01 · <b>零钱</b>"));
        QCOMPARE(entries->index(1).data(SavingsEntryListModel::AmountTextRole).toString(), QStringLiteral("+0.00"));
        QVERIFY(screen->hasEntries());
    }

    void unknownPlan()
    {
        test::TempDatabase database;
        // Plan 4242 does not exist in this fresh database, so the load ends without a plan to
        // show.
        auto screen = openDetail(4242);
        QVERIFY(!screen->loading());
        QVERIFY(!screen->available());
        QCOMPARE(screen->name(), QString());
        QVERIFY(!screen->plan().isValid());
        QVERIFY(!screen->changed());
        QVERIFY(!screen->hasEntries());
    }

    // The changed flag is the screen's result: set by any stored change, never by a
    // refused or failed one, and kept for the life of the screen.
    void changedFlag()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("旅行"), 100);
        auto screen = openDetail(plan.id);
        // The spy counts emissions, so a second notification for an already set flag would show.
        QSignalSpy changed(screen.get(), &SavingsPlanDetailPageModel::changedChanged);
        QVERIFY(!screen->changed());
        // A withdrawal of 1 from an empty plan is refused by the balance rule.
        QVERIFY(!screen->saveEntry(QVariant::fromValue(entry(plan.id, withdrawal, 1))));
        // An invalid QVariant is refused without changing anything.
        QVERIFY(!screen->saveEntry(QVariant()));
        QVERIFY(!screen->changed());
        // planEdited sets the flag with exactly one changedChanged emission.
        screen->planEdited();
        QVERIFY(screen->changed());
        QCOMPARE(changed.count(), 1);

        // A second screen on the same plan shows that both a save and a later delete set or keep
        // the flag.
        auto other = openDetail(plan.id);
        QVERIFY(other->saveEntry(QVariant::fromValue(entry(plan.id, deposit, 10))));
        QVERIFY(other->changed());
        // The only row is the deposit just saved, so deleting it leaves the plan with no entries.
        other->deleteEntry(other->entries()->rows().first().id);
        QVERIFY(other->changed());
        QVERIFY(!other->hasEntries());
    }

    void failedWrites()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("旅行"), 100);
        service.addEntry(entry(plan.id, deposit, 50));
        auto screen = openDetail(plan.id);
        // Both tables used by the savings writes below are blocked, covering entry saves and plan
        // saves.
        failWritesOf(QStringLiteral("savings_plan_entries"));
        failWritesOf(QStringLiteral("savings_plan_records"));
        // Cleared after the setup so the log check below sees only the failures that follow.
        StartupLog::clear();

        // An entry that cannot be written: the message, nothing changed, the list kept.
        QSignalSpy messages(screen.get(), &SavingsPlanDetailPageModel::message);
        QVERIFY(!screen->saveEntry(QVariant::fromValue(entry(plan.id, deposit, 10))));
        // Editing an existing row goes through the update trigger rather than the insert trigger.
        auto edited = screen->entries()->rows().first();
        edited.amount = 70;
        QVERIFY(!screen->saveEntry(QVariant::fromValue(edited)));
        // Each failed save emits actionFailed once, whether it was an add or an edit.
        QCOMPARE(messagesOf(messages), (QStringList{QStringLiteral("actionFailed"), QStringLiteral("actionFailed")}));
        QVERIFY(!screen->changed());
        QCOMPARE(screen->entries()->rowCount(), 1);
        QCOMPARE(screen->currentText(), QStringLiteral("50.00"));
        // The database's own error text reaches the log.
        QVERIFY(StartupLog::text().contains(QStringLiteral("disk full")));

        // The editor: the button comes back and the screen stays, for new and edited plans.
        for (const QVariant &given : {QVariant(), QVariant::fromValue(plan)}) {
            SavingsPlanEditPageModel editor;
            editor.start(given);
            QSignalSpy saved(&editor, &SavingsPlanEditPageModel::saved);
            QSignalSpy message(&editor, &SavingsPlanEditPageModel::message);
            QSignalSpy saving(&editor, &SavingsPlanEditPageModel::savingChanged);
            editor.save(QStringLiteral("新名字"), QStringLiteral("200"));
            QCOMPARE(saved.count(), 0);
            QCOMPARE(messagesOf(message), QStringList{QStringLiteral("actionFailed")});
            QVERIFY(!editor.saving());
            QCOMPARE(saving.count(), 2); // up, then down again
        }
        // The failed edits left the stored name untouched.
        QCOMPARE(service.getPlan(plan.id)->name, QStringLiteral("旅行"));
    }

    void editor()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        auto plan = service.createPlan(QStringLiteral("旅行"), 1500);
        service.togglePin(plan.id);
        // Reloaded so the plan handed to the editor carries the pin and the current stamps.
        plan = *service.getPlan(plan.id);

        SavingsPlanEditPageModel editor;
        editor.start(QVariant::fromValue(plan));
        QVERIFY(editor.editing());
        QCOMPARE(editor.initialName(), QStringLiteral("旅行"));
        // The target is shown with two decimals, as the sheet shows amounts.
        QCOMPARE(editor.initialTarget(), QStringLiteral("1500.00"));

        QSignalSpy saved(&editor, &SavingsPlanEditPageModel::saved);
        QSignalSpy message(&editor, &SavingsPlanEditPageModel::message);
        // A blank name wins over a bad target, which is not even looked at.
        editor.save(QStringLiteral("   "), QStringLiteral("abc"));
        QCOMPARE(messagesOf(message), QStringList{QStringLiteral("toastEnterPlanName")});
        QCOMPARE(editor.targetError(), QString());
        editor.save(QStringLiteral("旅行"), QStringLiteral("-5"));
        QCOMPARE(editor.targetError(), QStringLiteral("savingsInvalidAmount"));
        editor.save(QStringLiteral("   "), QStringLiteral("-5"));
        QCOMPARE(editor.targetError(), QStringLiteral("savingsInvalidAmount")); // stays as it was
        editor.clearTargetError();
        QCOMPARE(editor.targetError(), QString());

        // A later clock makes updatedAt distinguishable from createdAt.
        ScopedClock later(base + 60000);
        // The name is trimmed before it is stored.
        editor.save(QStringLiteral("  日本旅行 "), QStringLiteral("2000"));
        // saved carries the message key; an edit reports savingsPlanUpdated.
        QCOMPARE(messagesOf(saved), QStringList{QStringLiteral("savingsPlanUpdated")});
        // saving stays on after a successful save, which is what makes the next press a no-op.
        QVERIFY(editor.saving());
        const auto stored = *service.getPlan(plan.id);
        QCOMPARE(stored.name, QStringLiteral("日本旅行"));
        QCOMPARE(stored.targetAmount, 2000.0);
        QCOMPARE(stored.id, plan.id);
        QCOMPARE(stored.createdAt, plan.createdAt);
        // Editing the name and target keeps the pin.
        QVERIFY(stored.isPinned);
        QCOMPARE(stored.updatedAt, base + 60000);
        // A second press while saving does nothing.
        editor.save(QStringLiteral("again"), QStringLiteral("1"));
        QCOMPARE(saved.count(), 1);

        SavingsPlanEditPageModel creator;
        creator.start(QVariant());
        QVERIFY(!creator.editing());
        QCOMPARE(creator.initialTarget(), QString());
        QSignalSpy created(&creator, &SavingsPlanEditPageModel::saved);
        // Surrounding spaces in the target are accepted, and creating reports savingsPlanCreated.
        creator.save(QStringLiteral("新计划"), QStringLiteral(" 12.5 "));
        QCOMPARE(messagesOf(created), QStringList{QStringLiteral("savingsPlanCreated")});
        // markDirty comes before loadPlans so the count takes in the plan the creator stored.
        service.markDirty();
        QCOMPARE(service.loadPlans().size(), 2);
    }

    void listOrderPinsAndDeletes()
    {
        test::TempDatabase database;
        SavingsPlanService service;
        qint64 now = base;
        // The clock reads now on every call, so each step below gets a later stamp by bumping it.
        ScopedClock clock([&] { return now; });
        const auto a = service.createPlan(QStringLiteral("A"), 100);
        now += 1000;
        const auto b = service.createPlan(QStringLiteral("B"), 3);
        now += 1000;
        const auto c = service.createPlan(QStringLiteral("C"), 0);
        service.addEntry(entry(b.id, deposit, 2));

        auto screen = openList();
        auto *plans = screen->plans();
        QAbstractItemModelTester tester(plans, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Counts full resets; none are expected, so every change below reaches the view without a
        // model reset.
        QSignalSpy resets(plans, &QAbstractItemModel::modelReset);
        // B was stamped by its entry, after C was created.
        QCOMPARE(namesOf(plans), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
        QVERIFY(!screen->empty());
        const QModelIndex first = plans->index(0);
        // B holds 2 of 3, so 66.7%.
        QCOMPARE(first.data(SavingsPlanListModel::ProgressTextRole).toString(), QStringLiteral("66.7%"));
        QCOMPARE(first.data(SavingsPlanListModel::CurrentTextRole).toString(), QStringLiteral("2.00"));
        QCOMPARE(first.data(SavingsPlanListModel::TargetTextRole).toString(), QStringLiteral("3.00"));
        QCOMPARE(first.data(SavingsPlanListModel::EntryCountRole).toLongLong(), 1);
        // The key is the plan id behind a fixed prefix.
        QCOMPARE(first.data(SavingsPlanListModel::KeyRole).toString(), QStringLiteral("savings_plan_%1").arg(b.id));
        // C has a target of 0, which shows 0.0%.
        QCOMPARE(plans->index(1).data(SavingsPlanListModel::ProgressTextRole).toString(), QStringLiteral("0.0%"));

        // Pinning A moves it to the top; unpinning it puts it first of the unpinned.
        now += 1000;
        // togglePin updates the rows asynchronously, hence the QTRY checks that follow.
        screen->togglePin(a.id);
        QTRY_COMPARE(namesOf(plans), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
        QVERIFY(plans->index(0).data(SavingsPlanListModel::PinnedRole).toBool());
        now += 1000;
        screen->togglePin(c.id);
        // C was pinned later than A, so it goes above A among the pinned plans.
        QTRY_COMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
        now += 1000;
        screen->togglePin(a.id);
        // Unpinning A stamps it last, so it leads the unpinned plans but stays under the pinned C.
        QTRY_COMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
        QTRY_VERIFY(!plans->index(1).data(SavingsPlanListModel::PinnedRole).toBool());

        // Another screen's write shows at the next load: the list reads past its cache.
        SavingsPlanService elsewhere;
        now += 1000;
        // The deposit of 5 brings B to 7 of a target of 3, so 100% and reached, and its later
        // stamp moves it above A.
        elsewhere.addEntry(entry(b.id, deposit, 5));
        screen->load(false);
        QTRY_COMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
        QCOMPARE(plans->index(1).data(SavingsPlanListModel::ProgressTextRole).toString(), QStringLiteral("100.0%"));
        QVERIFY(plans->index(1).data(SavingsPlanListModel::ReachedRole).toBool());

        // A delete goes to the recycle bin and is heard by every savings screen.
        auto detail = openDetail(b.id);
        // The shared change counter should rise by exactly one for each delete.
        const qint64 before = SavingsPlanEvents::changes().value();
        screen->deletePlan(b.id);
        QCOMPARE(SavingsPlanEvents::changes().value(), before + 1);
        QTRY_COMPARE(namesOf(plans), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
        // The plan is still readable with isDeleted set rather than removed from the table.
        QVERIFY(service.getPlan(b.id)->isDeleted);
        screen->deletePlan(a.id);
        screen->deletePlan(c.id);
        QTRY_VERIFY(screen->empty());
        // Emptying the list still caused no model reset.
        QCOMPARE(resets.count(), 0);
    }

    // A screen that never loaded shows the error state, and its retry loads it.
    void firstLoadFailureOffersRetry()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        const auto plan = service.createPlan(QStringLiteral("A"), 100);
        auto &db = DatabaseHelper::database();
        // Renaming the entries table makes each load fail while the plan row survives.
        db.execute(QStringLiteral("ALTER TABLE savings_plan_entries RENAME TO moved_entries"));

        // Constructing the model starts the first load, which fails.
        auto list = std::make_unique<SavingsPlanListPageModel>();
        QSignalSpy finished(list.get(), &SavingsPlanListPageModel::loadFinished);
        QTRY_VERIFY(list->loadFailed());
        QVERIFY(!list->loading());
        // loadFinished is emitted once even when the load fails.
        QCOMPARE(finished.count(), 1);
        auto detail = std::make_unique<SavingsPlanDetailPageModel>();
        detail->setPlanId(plan.id);
        QTRY_VERIFY(detail->loadFailed());
        QVERIFY(!detail->loading());
        QVERIFY(!detail->available());

        // Restores the table so the retry can succeed.
        db.execute(QStringLiteral("ALTER TABLE moved_entries RENAME TO savings_plan_entries"));
        QSignalSpy loading(list.get(), &SavingsPlanListPageModel::loadingChanged);
        list->load(false);
        QTRY_VERIFY(!list->loading());
        QCOMPARE(loading.count(), 2); // the retry shows the spinner in place of the error
        QVERIFY(!list->loadFailed());
        QCOMPARE(list->plans()->rowCount(), 1);
        // The successful retry emits loadFinished a second time.
        QCOMPARE(finished.count(), 2);

        // Overlapping loads: the last one started decides the rows.
        service.createPlan(QStringLiteral("B"), 100);
        list->load(false);
        list->load(false);
        QTRY_COMPARE(list->plans()->rowCount(), 2);
        // At least three, since a load overtaken by a newer one need not emit its own finish.
        QTRY_VERIFY(finished.count() >= 3);
        detail->load(false);
        QVERIFY(!detail->loadFailed());
        QVERIFY(detail->available());

        // Once loaded, a failed reload keeps what was shown, without the error state.
        db.execute(QStringLiteral("ALTER TABLE savings_plan_entries RENAME TO moved_entries"));
        detail->load(true);
        QVERIFY(!detail->loadFailed());
        QVERIFY(detail->available());
        // Restored so the table is back under its usual name.
        db.execute(QStringLiteral("ALTER TABLE moved_entries RENAME TO savings_plan_entries"));
    }

    void listKeepsItsRowsWhenALoadFails()
    {
        test::TempDatabase database;
        ScopedClock clock(base);
        SavingsPlanService service;
        service.createPlan(QStringLiteral("A"), 100);
        auto screen = openList();
        QCOMPARE(screen->plans()->rowCount(), 1);
        // Dropping the entries table makes the reload fail.
        DatabaseHelper::database().execute(QStringLiteral("DROP TABLE savings_plan_entries"));
        StartupLog::clear();
        screen->load(false);
        // The log entry naming the list load shows the failed reload has run.
        QTRY_VERIFY(StartupLog::text().contains(QStringLiteral("SavingsPlanList.load")));
        QVERIFY(!screen->loading());
        // The row shown before the failure is kept.
        QCOMPARE(screen->plans()->rowCount(), 1);
    }
};

// Creates the application object, runs every slot, and the moc include supplies the meta-object
// for the class declared in this file.
QTEST_MAIN(TestSavingsScreens)
#include "tst_savings_screens.moc"
