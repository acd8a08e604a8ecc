/*
 * Tests ScheduledAccountingService end to end: saving rules (weekday mask and first due time),
 * switching and deleting them, processing due rules into run rows and desktop notices, and
 * confirming runs into bills. Time is a ScopedClock reading m_now, which slots move to control
 * what is due. Notices go to a TestNotificationServer that records every call. init builds the
 * clock, database, server, notification service, engine and a book in that order, and cleanup
 * destroys them in reverse, so the engine goes before the services it points to. runRows and
 * allBills read the tables directly to check what was stored.
 */
#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao/accounting_dao.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"

#include <QCoroTask>
#include <QTest>

#include <memory>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

// Lets QTest data columns and QFETCH carry optional due times and masks.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Local-time milliseconds for a minute of a day, in 2026 unless another year is given. at(3, 2, 9)
// is Monday 2 March 09:00, the start time of every slot.
qint64 at(int month, int day, int hour, int minute = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// 2026-03-02 is a Monday.
const qint64 kMonday0900 = at(3, 2, 9);

// One row of scheduled_bill_runs. billId is empty while the run waits for confirmation and holds
// the bill once it is booked.
struct RunRow
{
    qint64 ruleId = 0;
    qint64 dueAt = 0;
    std::optional<qint64> billId;
    qint64 createdAt = 0;

    bool operator==(const RunRow &) const = default;
};

// Ordered by rule and then due time, so comparisons do not depend on insertion order.
QList<RunRow> runRows()
{
    QList<RunRow> rows;
    for (const SqlRow &row :
         DatabaseHelper::database().query(QStringLiteral("scheduled_bill_runs"), {.orderBy = "rule_id, due_at"})) {
        // A NULL bill id maps to an empty optional, not to 0.
        const QVariant bill = row.value(QStringLiteral("bill_record_id"));
        rows.append({row.value(QStringLiteral("rule_id")).toLongLong(),
                     row.value(QStringLiteral("due_at")).toLongLong(),
                     bill.isNull() ? std::optional<qint64>() : bill.toLongLong(),
                     row.value(QStringLiteral("created_at")).toLongLong()});
    }
    return rows;
}

// All bill rows, including any marked deleted, ordered by id, which is insertion order.
QList<BillRecord> allBills()
{
    QList<BillRecord> bills;
    for (const SqlRow &row : DatabaseHelper::database().query(QStringLiteral("bill_records"), {.orderBy = "id"})) {
        bills.append(BillRecord::fromJson(row));
    }
    return bills;
}

QList<qint64> dueTimesOf(const QList<RunRow> &rows)
{
    QList<qint64> due;
    for (const auto &row : rows) {
        due.append(row.dueAt);
    }
    return due;
}

// Bookkeeping that counts the reads a pass makes.
class CountingAccounting : public AccountingService
{
public:
    int bookReads = 0;
    int categoryReads = 0;

    std::optional<AccountBook> getAccountBook(qint64 id) override
    {
        ++bookReads;
        return AccountingService::getAccountBook(id);
    }
    QList<BillCategory> getAllCategories(bool isExpense) override
    {
        ++categoryReads;
        return AccountingService::getAllCategories(isExpense);
    }
};

} // namespace

class TestScheduledAccountingService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<TestNotificationServer> m_server;
    std::unique_ptr<NotificationService> m_notifications;
    std::unique_ptr<ScheduledAccountingService> m_engine;
    qint64 m_now = kMonday0900;
    qint64 m_book = 0;

    ScheduledAccountingService &engine() { return *m_engine; }

    // A daily 08:00 expense of 25.50 in 日常 / 餐饮美食, stored as it is.
    ScheduledBillRule storedRule(std::optional<qint64> nextDueAt,
                                 ScheduledBillRepeatMode mode = ScheduledBillRepeatMode::daily)
    {
        ScheduledBillRule rule;
        rule.accountBookId = m_book;
        rule.categoryId = -1;
        rule.amount = 25.5;
        rule.isExpense = true;
        rule.note = QStringLiteral("早餐");
        rule.repeatMode = mode;
        rule.hour = 8;
        rule.minute = 0;
        rule.enabled = true;
        rule.nextDueAt = nextDueAt;
        rule.createdAt = at(2, 1, 12);
        rule.updatedAt = at(2, 1, 12);
        return ScheduledBillRuleDao::insert(rule);
    }

    // Waits for one pass and returns what processDueRules yields, which these slots count as one
    // per rule announced, however many runs that rule got.
    int process(ScheduledAccountingConfirmationTextBuilder builder = {})
    {
        return QCoro::waitFor(engine().processDueRules(std::move(builder)));
    }

    // Dereferences the lookup, so the rule must still exist.
    ScheduledBillRule reread(const ScheduledBillRule &rule) { return *ScheduledBillRuleDao::getById(*rule.id); }

private slots:
    void init()
    {
        m_now = kMonday0900;
        // The lambda reads m_now on every call, so assigning m_now moves the clock for everything
        // after it.
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        m_notifications = std::make_unique<NotificationService>();
        // The engine gets a plain pointer to the notification service; cleanup resets the engine
        // first so the pointer never outlives its target.
        m_engine =
            std::make_unique<ScheduledAccountingService>(std::make_shared<AccountingService>(), m_notifications.get());
        m_book = AccountingDao().createAccountBook(QStringLiteral("日常")).id;
    }

    void cleanup()
    {
        m_engine.reset();
        m_notifications.reset();
        m_server.reset();
        m_temp.reset();
        m_clock.reset();
    }

    // Saving rules

    void saveRuleNormalisesTheMask_data()
    {
        // Mask bit 0 is Monday, so 63 covers Monday to Saturday, 31 Monday to Friday and 127 every
        // day. A custom mask of 0b1000 (8) is Thursday only, and from Monday 09:00 it first fires
        // on Thursday 5 March at 08:00.
        QTest::addColumn<ScheduledBillRepeatMode>("mode");
        QTest::addColumn<std::optional<qint64>>("given");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<qint64>("firstDue");

        // From Monday 09:00 a rule at 08:00 first fires on the next of its days.
        const qint64 tuesday = at(3, 3, 8);
        // A one-off rule stores mask 0 and is first due at its onceAtMs, 5 March 20:00.
        QTest::newRow("once-drops-the-mask")
            << ScheduledBillRepeatMode::once << std::optional<qint64>(5) << 0LL << at(3, 5, 20);
        // Monday's 08:00 has already passed at 09:00, so daily and workday rules first fire on
        // Tuesday.
        QTest::newRow("daily-drops-the-mask")
            << ScheduledBillRepeatMode::daily << std::optional<qint64>(5) << 0LL << tuesday;
        QTest::newRow("single-rest-is-monday-to-saturday")
            << ScheduledBillRepeatMode::singleRestWorkdays << std::optional<qint64>(1) << 63LL << tuesday;
        QTest::newRow("double-rest-is-monday-to-friday")
            << ScheduledBillRepeatMode::doubleRestWorkdays << std::optional<qint64>() << 31LL << tuesday;
        QTest::newRow("custom-above-127-is-every-day")
            << ScheduledBillRepeatMode::customWeekly << std::optional<qint64>(200) << 127LL << tuesday;
        QTest::newRow("custom-keeps-its-days")
            << ScheduledBillRepeatMode::customWeekly << std::optional<qint64>(0b1000) << 8LL << at(3, 5, 8);
        // A firstDue of 0 means the rule gets no due time at all.
        QTest::newRow("custom-without-mask-never-fires")
            << ScheduledBillRepeatMode::customWeekly << std::optional<qint64>() << 0LL << 0LL;
        // A negative mask is stored as 0 and, like no mask, never fires.
        QTest::newRow("custom-negative-names-no-day")
            << ScheduledBillRepeatMode::customWeekly << std::optional<qint64>(-3) << 0LL << 0LL;
    }

    void saveRuleNormalisesTheMask()
    {
        QFETCH(ScheduledBillRepeatMode, mode);
        QFETCH(std::optional<qint64>, given);
        QFETCH(qint64, stored);
        QFETCH(qint64, firstDue);

        ScheduledBillRule rule;
        rule.accountBookId = m_book;
        rule.categoryId = -1;
        rule.amount = 12;
        rule.repeatMode = mode;
        rule.hour = 8;
        rule.weekdaysMask = given;
        rule.onceAtMs = at(3, 5, 20);
        rule.createdAt = 77;
        // saveRule keeps createdAt and lastGeneratedAt as given and stamps only updatedAt from the
        // clock.
        rule.lastGeneratedAt = 55;

        const qint64 before = ScheduledAccountingEvents::ruleChanges().value();
        const ScheduledBillRule saved = engine().saveRule(rule);
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 1);
        QVERIFY(saved.id.has_value());
        QCOMPARE(saved.weekdaysMask, std::optional<qint64>(stored));
        QCOMPARE(saved.nextDueAt, firstDue ? std::optional<qint64>(firstDue) : std::nullopt);
        QCOMPARE(saved.updatedAt, m_now);
        QCOMPARE(saved.createdAt, qint64(77));
        QCOMPARE(saved.lastGeneratedAt, std::optional<qint64>(55));
        // The stored row matches the returned rule field for field.
        QCOMPARE(reread(saved), saved);
    }

    // Editing a stored rule keeps its id and recomputes its due time from the current clock. With
    // the hour moved to 10 and the clock at 09:30, the old 1 March due time becomes today 10:00.
    void saveRuleUpdatesAStoredRule()
    {
        const ScheduledBillRule first = storedRule(at(3, 1, 8));
        ScheduledBillRule edited = first;
        edited.amount = 30;
        edited.hour = 10;
        m_now = at(3, 2, 9, 30);

        const qint64 before = ScheduledAccountingEvents::ruleChanges().value();
        const ScheduledBillRule saved = engine().saveRule(edited);
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 1);
        QCOMPARE(saved.id, first.id);
        QCOMPARE(saved.amount, 30.0);
        QCOMPARE(saved.nextDueAt, std::optional<qint64>(at(3, 2, 10)));
        QCOMPARE(saved.updatedAt, m_now);
        QCOMPARE(reread(first), saved);
        QCOMPARE(ScheduledBillRuleDao::getAll().size(), 1);
    }

    // Saving a disabled rule drops whatever due time it carried.
    void aDisabledRuleIsSavedWithoutDueTime()
    {
        ScheduledBillRule rule;
        rule.accountBookId = m_book;
        rule.categoryId = -1;
        rule.enabled = false;
        rule.nextDueAt = at(3, 1, 8);
        const ScheduledBillRule saved = engine().saveRule(rule);
        QCOMPARE(saved.nextDueAt, std::nullopt);
        QCOMPARE(reread(saved).nextDueAt, std::nullopt);
    }

    void updateEnabledSwitchesAndKeepsTheDueTimeInStep()
    {
        const ScheduledBillRule rule = storedRule(at(3, 1, 8));
        const qint64 before = ScheduledAccountingEvents::ruleChanges().value();

        // Switching off clears the due time and stamps updatedAt.
        engine().updateEnabled(rule, false);
        ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, false);
        QCOMPARE(stored.nextDueAt, std::nullopt);
        QCOMPARE(stored.updatedAt, m_now);

        m_now = at(3, 2, 7);
        // Switched on at 07:00, the rule is due today at 08:00. Each switch announces once, giving
        // two announcements.
        engine().updateEnabled(stored, true);
        stored = reread(rule);
        QCOMPARE(stored.enabled, true);
        QCOMPARE(stored.nextDueAt, std::optional<qint64>(at(3, 2, 8)));
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 2);
    }

    // Deleting a rule leaves its run rows in place. deleteRulesByBookId returns how many rules it
    // removed and announces once per call, and only when it removed any: 0 rules gives no
    // announcement, 2 rules give one.
    void deletingKeepsTheRunsAndCountsOnlyRealDeletes()
    {
        const ScheduledBillRule rule = storedRule(at(3, 2, 8));
        QCOMPARE(process(), 1);
        const qint64 before = ScheduledAccountingEvents::ruleChanges().value();

        engine().deleteRule(*rule.id);
        QCOMPARE(ScheduledBillRuleDao::getById(*rule.id), std::nullopt);
        QCOMPARE(runRows().size(), 1);
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 1);

        const qint64 otherBook = AccountingDao().createAccountBook(QStringLiteral("旅行")).id;
        QCOMPARE(engine().deleteRulesByBookId(otherBook), 0);
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 1);

        storedRule(std::nullopt);
        storedRule(std::nullopt);
        QCOMPARE(engine().deleteRulesByBookId(m_book), 2);
        QCOMPARE(ScheduledAccountingEvents::ruleChanges().value(), before + 2);
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
    }

    // Processing due rules

    void aRuleSeveralDaysBehindRecordsEveryDueTimeUnderOneNotice()
    {
        // From 27 February 08:00 to Monday 09:00 there are four due times: 27 and 28 February
        // (2026 is not a leap year), 1 March and 2 March.
        const ScheduledBillRule rule = storedRule(at(2, 27, 8));

        QCOMPARE(process(), 1);

        const QList<qint64> due{at(2, 27, 8), at(2, 28, 8), at(3, 1, 8), at(3, 2, 8)};
        const QList<RunRow> rows = runRows();
        QCOMPARE(dueTimesOf(rows), due);
        for (const RunRow &row : rows) {
            QCOMPARE(row.ruleId, *rule.id);
            QCOMPARE(row.billId, std::nullopt);
            // Every run row is stamped with the time of the pass.
            QCOMPARE(row.createdAt, m_now);
        }
        // One notice for the rule, saying how many runs wait, instead of one per run.
        const auto calls = m_server->notifyCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.constFirst().summary, QStringLiteral("定时记账到期"));
        QCOMPARE(calls.constFirst().body, QStringLiteral("「日常」餐饮美食 25.50 元: 4 笔待确认"));
        // The actions alternate key and label: the default action and a review action, both
        // labelled 查看.
        QCOMPARE(calls.constFirst().actions, (QStringList{QStringLiteral("default"), QStringLiteral("查看"),
                                                          QStringLiteral("review"), QStringLiteral("查看")}));
        QCOMPARE(m_server->openIds().size(), 1);
        // waitingDueTimes returns the pending due times of the rule, oldest first.
        QCOMPARE(engine().waitingDueTimes(*rule.id), due);

        const ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, true);
        QCOMPARE(stored.lastGeneratedAt, std::optional<qint64>(at(3, 2, 8)));
        // The rule moves to the first due time after now, Tuesday 08:00, and remains enabled.
        QCOMPARE(stored.nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QCOMPARE(stored.updatedAt, m_now);
        QVERIFY(allBills().isEmpty());

        // Each due time is announced once: the next pass finds nothing due.
        m_now += 60'000;
        // A pass with nothing due returns 0 and shows no notice, yet still restamps the rule's
        // updatedAt.
        QCOMPARE(process(), 0);
        QCOMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(reread(rule).updatedAt, m_now);
    }

    // One pass records at most 400 due times per rule and leaves the rest for later passes. 1,001
    // due times take three passes: 400, 400 and 201.
    void aPassHandlesAtMostFourHundredDueTimesOfOneRule()
    {
        // 1,001 due times: 1,000 days ago at 08:00 up to today 08:00.
        const qint64 first = QDateTime(QDate(2026, 3, 2).addDays(-1000), QTime(8, 0)).toMSecsSinceEpoch();
        const ScheduledBillRule rule = storedRule(first);
        const auto dueAfter = [&](int days) {
            return QDateTime(QDate(2026, 3, 2).addDays(-1000 + days), QTime(8, 0)).toMSecsSinceEpoch();
        };

        QCOMPARE(process(), 1);
        QCOMPARE(runRows().size(), 400);
        ScheduledBillRule stored = reread(rule);
        // After the first pass the rule has reached day 399, and its next due time, day 400, is
        // still in the past.
        QCOMPARE(stored.lastGeneratedAt, std::optional<qint64>(dueAfter(399)));
        QCOMPARE(stored.nextDueAt, std::optional<qint64>(dueAfter(400)));
        QVERIFY(*stored.nextDueAt < m_now);

        QCOMPARE(process(), 1);
        QCOMPARE(process(), 1);
        QCOMPARE(runRows().size(), 1001);
        // The one notice counts on, in place.
        const auto calls = m_server->notifyCalls();
        QCOMPARE(calls.size(), 3);
        // The later notices replace the first one by its id, so the desktop shows one notice whose
        // count grows to 1001.
        QCOMPARE(calls.at(1).replacesId, calls.at(0).id);
        QCOMPARE(calls.at(2).replacesId, calls.at(0).id);
        QCOMPARE(calls.at(2).body, QStringLiteral("「日常」餐饮美食 25.50 元: 1001 笔待确认"));
        stored = reread(rule);
        QCOMPARE(stored.lastGeneratedAt, std::optional<qint64>(at(3, 2, 8)));
        QCOMPARE(stored.nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QCOMPARE(process(), 0);
    }

    // A one-off time already passed is recorded once; the rule is then switched off with no due
    // time, so a second pass finds nothing.
    void aPassedOneOffRuleIsAnnouncedOnceAndSwitchedOff()
    {
        ScheduledBillRule rule = storedRule(at(3, 1, 20), ScheduledBillRepeatMode::once);
        rule.onceAtMs = at(3, 1, 20);
        ScheduledBillRuleDao::update(rule);

        QCOMPARE(process(), 1);
        QCOMPARE(dueTimesOf(runRows()), QList<qint64>{at(3, 1, 20)});
        const ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, false);
        QCOMPARE(stored.lastGeneratedAt, std::optional<qint64>(at(3, 1, 20)));
        QCOMPARE(stored.nextDueAt, std::nullopt);
        QCOMPARE(process(), 0);
    }

    // Four ways a rule loses its target: its book is deleted, its book never existed, its category
    // is of the other kind, or its custom category is deleted.
    void aRuleThatCannotBeBookedIsSwitchedOff_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("book-deleted") << QStringLiteral("book-deleted");
        QTest::newRow("book-never-existed") << QStringLiteral("book-missing");
        QTest::newRow("category-of-the-other-kind") << QStringLiteral("income-category");
        QTest::newRow("custom-category-deleted") << QStringLiteral("category-deleted");
    }

    void aRuleThatCannotBeBookedIsSwitchedOff()
    {
        QFETCH(QString, cause);
        ScheduledBillRule rule = storedRule(at(2, 27, 8));
        AccountingDao dao;
        if (cause == QLatin1String("book-deleted")) {
            dao.deleteAccountBook(m_book);
        } else if (cause == QLatin1String("book-missing")) {
            // An id 100 above the only book, which names no book.
            rule.accountBookId = m_book + 100;
        } else if (cause == QLatin1String("income-category")) {
            // -26 is a built-in income category (the quiet-pass slot uses it for income rules),
            // which does not fit this expense rule.
            rule.categoryId = -26;
        } else {
            const BillCategory custom = dao.createCategory(true, QStringLiteral("房租"));
            rule.categoryId = custom.id;
            // The category is created only to obtain a real id, then deleted.
            dao.deleteCategory(custom.id);
        }
        ScheduledBillRuleDao::update(rule);

        // A pass that cannot resolve the book and category switches the rule off, records no run
        // and shows no notice. confirmPendingRun refuses the rule as well.
        QCOMPARE(process(), 0);
        const ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, false);
        QCOMPARE(stored.nextDueAt, std::nullopt);
        QVERIFY(runRows().isEmpty());
        QVERIFY(m_server->notifyCalls().isEmpty());
        QCOMPARE(engine().confirmPendingRun(*rule.id, at(2, 27, 8)), false);
        QVERIFY(runRows().isEmpty());
        QVERIFY(allBills().isEmpty());
    }

    void aCustomCategoryIsBookedUnderItsCurrentName()
    {
        const BillCategory custom = AccountingDao().createCategory(true, QStringLiteral("房租"));
        ScheduledBillRule rule = storedRule(at(3, 2, 8));
        rule.categoryId = custom.id;
        ScheduledBillRuleDao::update(rule);

        QCOMPARE(process(), 1);
        // With a single due time, the notice body is the confirmation text, showing the custom
        // category under its current name.
        QCOMPARE(m_server->notifyCalls().constFirst().body, QStringLiteral("日常 · 房租 · 25.50"));
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 2, 8)));
        // The bill takes the category's name and icon at confirmation time.
        QCOMPARE(allBills().constFirst().categoryName, QStringLiteral("房租"));
        QCOMPARE(allBills().constFirst().categoryIcon, custom.icon);
    }

    // Rules stored with no due time: the pass books nothing for them and only works one out. A
    // daily rule gets Tuesday 08:00 and a one-off still ahead keeps its time. A one-off already
    // passed is switched off, and a weekly rule with no days stays enabled with no due time.
    void aRuleWithoutDueTimeOnlyGetsOne_data()
    {
        QTest::addColumn<ScheduledBillRepeatMode>("mode");
        QTest::addColumn<std::optional<qint64>>("onceAt");
        QTest::addColumn<std::optional<qint64>>("mask");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<qint64>>("nextDue");

        QTest::newRow("daily") << ScheduledBillRepeatMode::daily << std::optional<qint64>() << std::optional<qint64>()
                               << true << std::optional<qint64>(at(3, 3, 8));
        QTest::newRow("once-ahead") << ScheduledBillRepeatMode::once << std::optional<qint64>(at(3, 2, 9, 30))
                                    << std::optional<qint64>() << true << std::optional<qint64>(at(3, 2, 9, 30));
        QTest::newRow("once-passed") << ScheduledBillRepeatMode::once << std::optional<qint64>(at(3, 2, 8))
                                     << std::optional<qint64>() << false << std::optional<qint64>();
        QTest::newRow("weekly-without-days-stays-on")
            << ScheduledBillRepeatMode::customWeekly << std::optional<qint64>() << std::optional<qint64>(0) << true
            << std::optional<qint64>();
    }

    void aRuleWithoutDueTimeOnlyGetsOne()
    {
        QFETCH(ScheduledBillRepeatMode, mode);
        QFETCH(std::optional<qint64>, onceAt);
        QFETCH(std::optional<qint64>, mask);
        QFETCH(bool, enabled);
        QFETCH(std::optional<qint64>, nextDue);

        ScheduledBillRule rule = storedRule(std::nullopt, mode);
        rule.onceAtMs = onceAt;
        rule.weekdaysMask = mask;
        ScheduledBillRuleDao::update(rule);

        QCOMPARE(process(), 0);
        const ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, enabled);
        QCOMPARE(stored.nextDueAt, nextDue);
        QCOMPARE(stored.lastGeneratedAt, std::nullopt);
        QVERIFY(runRows().isEmpty());
        QVERIFY(m_server->notifyCalls().isEmpty());
    }

    void aQuietPassReadsEachBookAndKindOnceAndStoresInOneCommit()
    {
        const qint64 second = AccountingDao().createAccountBook(QStringLiteral("旅行")).id;
        QList<ScheduledBillRule> rules;
        for (int i = 0; i < 6; ++i) {
            ScheduledBillRule rule = storedRule(at(3, 3, 8));
            // Even i goes to the first book and odd i to the second, and the first three rules are
            // expenses, so both books and both kinds appear. All are due on Tuesday, so the pass
            // at Monday 09:00 announces nothing.
            rule.accountBookId = i % 2 == 0 ? m_book : second;
            rule.isExpense = i < 3;
            rule.categoryId = rule.isExpense ? -1 : -26;
            ScheduledBillRuleDao::update(rule);
            rules.append(rule);
        }
        auto counting = std::make_shared<CountingAccounting>();
        ScheduledAccountingService engine(counting, m_notifications.get());
        // One second on, so the restamped updatedAt differs from what storedRule wrote.
        m_now = kMonday0900 + 1000;
        QCOMPARE(QCoro::waitFor(engine.processDueRules({})), 0);
        // Six rules cause two book reads (one per book) and two category reads (one per kind).
        QCOMPARE(counting->bookReads, 2);
        QCOMPARE(counting->categoryReads, 2);
        for (const auto &rule : rules)
            QCOMPARE(reread(rule).updatedAt, m_now);

        // The write-backs go in one transaction: when the last one fails, none is kept.
        DatabaseHelper::database().execute(
            QStringLiteral("CREATE TRIGGER refuse_last BEFORE UPDATE ON scheduled_bill_rules WHEN OLD.id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(*rules.last().id));
        const qint64 before = m_now;
        m_now += 1000;
        bool failed = false;
        // Catches the exception inside the coroutine, so waitFor can return when the pass throws.
        QCoro::waitFor([](ScheduledAccountingService &pass, bool &failed) -> QCoro::Task<> {
            try {
                co_await pass.processDueRules({});
            } catch (const std::exception &) {
                failed = true;
            }
        }(engine, failed));
        QVERIFY(failed);
        for (const auto &rule : rules)
            QCOMPARE(reread(rule).updatedAt, before);
    }

    void aBookedDueTimeIsNotAnnouncedButTheRuleMovesOn()
    {
        const ScheduledBillRule rule = storedRule(at(3, 1, 8));
        // Confirming 1 March before any pass books it and moves the rule past that time.
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 1, 8)));
        // Confirming ahead of the pass moved the rule past the booked time; put it back.
        ScheduledBillRule behind = reread(rule);
        behind.nextDueAt = at(3, 1, 8);
        ScheduledBillRuleDao::update(behind);

        // The pass finds 1 March already booked and skips its notice, but 2 March is still due.
        // That gives one notice, two run rows (the first with its bill) and a next due time of
        // Tuesday.
        QCOMPARE(process(), 1);
        QCOMPARE(m_server->notifyCalls().size(), 1);
        QCOMPARE(runRows().size(), 2);
        QCOMPARE(runRows().constFirst().billId.has_value(), true);
        QCOMPARE(reread(rule).nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QCOMPARE(allBills().size(), 1);
    }

    void theBuilderWritesTheTexts()
    {
        const ScheduledBillRule rule = storedRule(at(3, 2, 8));
        QList<QStringList> asked;
        // The builder receives the rule, the book name and the category name, and its texts take
        // the place of the default ones.
        const int shown = process([&](const ScheduledBillRule &r, const QString &book, const QString &category) {
            asked.append({QString::number(*r.id), book, category});
            return ScheduledAccountingConfirmationText{QStringLiteral("Recurring bill due"),
                                                       book + QStringLiteral(" / ") + category,
                                                       QStringLiteral("Confirm"), QStringLiteral("Cancel")};
        });
        QCOMPARE(shown, 1);
        QCOMPARE(asked,
                 (QList<QStringList>{{QString::number(*rule.id), QStringLiteral("日常"), QStringLiteral("餐饮美食")}}));
        const auto call = m_server->notifyCalls().constFirst();
        QCOMPARE(call.summary, QStringLiteral("Recurring bill due"));
        QCOMPARE(call.body, QStringLiteral("日常 / 餐饮美食"));
        // With a single run, the notice offers one action, "confirm", labelled with the builder's
        // confirm text.
        QCOMPARE(call.actions, (QStringList{QStringLiteral("confirm"), QStringLiteral("Confirm")}));
    }

    // The amount is always shown with two decimals; 0.125 is expected to appear as 0.13.
    void defaultTexts_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("body");
        QTest::newRow("fraction") << 25.5 << QStringLiteral("日常 · 餐饮美食 · 25.50");
        QTest::newRow("whole") << 1000.0 << QStringLiteral("日常 · 餐饮美食 · 1000.00");
        QTest::newRow("rounded") << 0.125 << QStringLiteral("日常 · 餐饮美食 · 0.13");
    }

    void defaultTexts()
    {
        QFETCH(double, amount);
        QFETCH(QString, body);
        const auto text = ScheduledAccountingService::defaultConfirmationText(QStringLiteral("日常"),
                                                                              QStringLiteral("餐饮美食"), amount);
        QCOMPARE(text, (ScheduledAccountingConfirmationText{QStringLiteral("定时记账到期"), body,
                                                            QStringLiteral("确认"), QStringLiteral("取消")}));
    }

    // A failed notification does not stop the pass, which still records both runs, moves the rule
    // and counts it.
    void aDesktopThatRefusesNotificationsDoesNotStopThePass()
    {
        const ScheduledBillRule rule = storedRule(at(3, 1, 8));
        m_server->setFailNotify(true);
        QCOMPARE(process(), 1);
        QCOMPARE(runRows().size(), 2);
        QCOMPARE(reread(rule).nextDueAt, std::optional<qint64>(at(3, 3, 8)));
    }

    // The pass writes back its progress without overwriting edits made while it waited. The first
    // rule keeps the amount of 99 from the edit, and the second rule stays off with no due time.
    void anEditDuringThePassIsNotUndone()
    {
        const ScheduledBillRule first = storedRule(at(3, 1, 8));
        const ScheduledBillRule second = storedRule(at(3, 2, 8));
        // The builder runs inside the pass, while it waits on the desktop: it stands for the
        // user saving the first rule and switching the second off meanwhile.
        bool edited = false;
        const int shown = process([&](const ScheduledBillRule &r, const QString &book, const QString &category) {
            if (!edited) {
                edited = true;
                ScheduledBillRule changed = reread(first);
                changed.amount = 99;
                engine().saveRule(changed);
                engine().updateEnabled(reread(second), false);
            }
            Q_UNUSED(r);
            return ScheduledAccountingService::defaultConfirmationText(book, category, 1);
        });
        QCOMPARE(shown, 2);
        const ScheduledBillRule storedFirst = reread(first);
        QCOMPARE(storedFirst.amount, 99.0);
        QCOMPARE(storedFirst.nextDueAt, std::optional<qint64>(at(3, 3, 8)));
        QCOMPARE(storedFirst.lastGeneratedAt, std::optional<qint64>(at(3, 2, 8)));
        const ScheduledBillRule storedSecond = reread(second);
        QCOMPARE(storedSecond.enabled, false);
        QCOMPARE(storedSecond.nextDueAt, std::nullopt);
        // The pass had recorded the runs before the user acted.
        QCOMPARE(dueTimesOf(runRows()), (QList<qint64>{at(3, 1, 8), at(3, 2, 8), at(3, 2, 8)}));
    }

    // The engine is destroyed while its pass is suspended; the pass still completes and moves the
    // rule on.
    void theServiceMayGoWhileAPassWaits()
    {
        const ScheduledBillRule rule = storedRule(at(2, 27, 8));
        QCoro::Task<int> pass = m_engine->processDueRules({});
        m_engine.reset();
        QCOMPARE(QCoro::waitFor(std::move(pass)), 1);
        QCOMPARE(reread(rule).nextDueAt, std::optional<qint64>(at(3, 3, 8)));
    }

    // Confirming a pending run

    void confirmingBooksOneBillAtTheDueTime()
    {
        const ScheduledBillRule rule = storedRule(at(3, 1, 8));
        QCOMPARE(process(), 1);
        m_now = at(3, 2, 12, 34);
        const qint64 before = AccountingEvents::changes().value();

        // Confirming books one bill and announces one accounting change.
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 1, 8)));
        QCOMPARE(AccountingEvents::changes().value(), before + 1);
        const QList<BillRecord> bills = allBills();
        QCOMPARE(bills.size(), 1);
        const BillRecord &bill = bills.constFirst();
        QCOMPARE(bill.accountBookId, m_book);
        QCOMPARE(bill.categoryId, qint64(-1));
        QCOMPARE(bill.categoryName, QStringLiteral("餐饮美食"));
        QCOMPARE(bill.categoryIcon, AccountingService().getAllCategories(true).constFirst().icon);
        QCOMPARE(bill.amount, 25.5);
        QCOMPARE(bill.isExpense, true);
        QCOMPARE(bill.note, std::optional<QString>(QStringLiteral("早餐")));
        // The bill is dated at its due time, not at the moment of confirmation, while the book's
        // updatedAt takes the current time.
        QCOMPARE(bill.createdAt, at(3, 1, 8));
        QCOMPARE(bill.isDeleted, false);
        QCOMPARE(AccountingDao().getAccountBook(m_book)->updatedAt, m_now);
        // The run row is linked to the new bill; the other run (2 March) is still pending.
        QCOMPARE(runRows().constFirst().billId, std::optional<qint64>(bill.id));
        QCOMPARE(runRows().at(1).billId, std::nullopt);
        // A due time the pass already moved past leaves the rule alone.
        QCOMPARE(reread(rule).nextDueAt, std::optional<qint64>(at(3, 3, 8)));

        m_now += 1000;
        // A second confirmation of the same run returns false and changes nothing: no new bill, no
        // announcement and no new book timestamp.
        QCOMPARE(engine().confirmPendingRun(*rule.id, at(3, 1, 8)), false);
        QCOMPARE(allBills().size(), 1);
        QCOMPARE(AccountingEvents::changes().value(), before + 1);
        QCOMPARE(AccountingDao().getAccountBook(m_book)->updatedAt, m_now - 1000);
    }

    // Confirming a due time that has no run row inserts the row together with its bill. The rule's
    // next due time (Tuesday) is already later and stays as it is.
    void confirmingWithoutRunRowCreatesAndBooksIt()
    {
        const ScheduledBillRule rule = storedRule(at(3, 3, 8));
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 1, 8)));
        QCOMPARE(runRows().size(), 1);
        QCOMPARE(runRows().constFirst().dueAt, at(3, 1, 8));
        QCOMPARE(runRows().constFirst().billId, std::optional<qint64>(allBills().constFirst().id));
        QCOMPARE(reread(rule).nextDueAt, std::optional<qint64>(at(3, 3, 8)));
    }

    // Confirming today's due time before any pass moves a daily rule to Tuesday and switches a
    // one-off rule off, and the following pass finds nothing to announce.
    void confirmingAheadOfThePassMovesTheRule_data()
    {
        QTest::addColumn<ScheduledBillRepeatMode>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<std::optional<qint64>>("nextDue");
        QTest::newRow("daily") << ScheduledBillRepeatMode::daily << true << std::optional<qint64>(at(3, 3, 8));
        QTest::newRow("once") << ScheduledBillRepeatMode::once << false << std::optional<qint64>();
    }

    void confirmingAheadOfThePassMovesTheRule()
    {
        QFETCH(ScheduledBillRepeatMode, mode);
        QFETCH(bool, enabled);
        QFETCH(std::optional<qint64>, nextDue);
        ScheduledBillRule rule = storedRule(at(3, 2, 8), mode);
        rule.onceAtMs = at(3, 2, 8);
        ScheduledBillRuleDao::update(rule);

        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 2, 8)));
        const ScheduledBillRule stored = reread(rule);
        QCOMPARE(stored.enabled, enabled);
        QCOMPARE(stored.lastGeneratedAt, std::optional<qint64>(at(3, 2, 8)));
        QCOMPARE(stored.nextDueAt, nextDue);
        // The pass then finds the due time booked and announces nothing.
        QCOMPARE(process(), 0);
        QVERIFY(m_server->notifyCalls().isEmpty());
    }

    // Confirmation books the bill even after the rule is switched off, and does not switch it back
    // on.
    void confirmingADisabledRuleStillBooks()
    {
        ScheduledBillRule rule = storedRule(at(3, 2, 8));
        QCOMPARE(process(), 1);
        engine().updateEnabled(reread(rule), false);
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 2, 8)));
        QCOMPARE(allBills().size(), 1);
        QCOMPARE(reread(rule).enabled, false);
    }

    void aServiceMadeWithoutArgumentsBooksThroughItsOwnBookkeeping()
    {
        const ScheduledBillRule rule = storedRule(at(3, 2, 8));
        // Built with no arguments, the service uses bookkeeping of its own. resolveTarget gives
        // the book name, category name and icon.
        ScheduledAccountingService own;
        QCOMPARE(own.resolveTarget(rule), std::optional<ScheduledBillTarget>(ScheduledBillTarget{
                                              QStringLiteral("日常"), QStringLiteral("餐饮美食"),
                                              AccountingService().getAllCategories(true).constFirst().icon}));
        QVERIFY(own.confirmPendingRun(*rule.id, at(3, 2, 8)));
        QCOMPARE(allBills().size(), 1);
    }

    // An unknown rule id books nothing, creates no run and announces no accounting change.
    void confirmingAnUnknownRuleBooksNothing()
    {
        const qint64 before = AccountingEvents::changes().value();
        QCOMPARE(engine().confirmPendingRun(4242, at(3, 2, 8)), false);
        QVERIFY(runRows().isEmpty());
        QVERIFY(allBills().isEmpty());
        QCOMPARE(AccountingEvents::changes().value(), before);
    }

    // The trigger makes the bill insert fail. The exception propagates, the run stays unbooked and
    // no bill remains. Once the trigger is dropped, the same run can be confirmed.
    void aFailedBookingLeavesNothingBehind()
    {
        const ScheduledBillRule rule = storedRule(at(3, 2, 8));
        QCOMPARE(process(), 1);
        // A bill that the store refuses: the whole booking is rolled back.
        DatabaseHelper::database().execute(QStringLiteral(
            "CREATE TRIGGER refuse_bills BEFORE INSERT ON bill_records BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QVERIFY_THROWS_EXCEPTION(std::exception, engine().confirmPendingRun(*rule.id, at(3, 2, 8)));
        QCOMPARE(runRows().constFirst().billId, std::nullopt);
        QVERIFY(allBills().isEmpty());

        DatabaseHelper::database().execute(QStringLiteral("DROP TRIGGER refuse_bills"));
        QVERIFY(engine().confirmPendingRun(*rule.id, at(3, 2, 8)));
        QCOMPARE(allBills().size(), 1);
    }
};

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestScheduledAccountingService)
#include "tst_scheduled_accounting_service.moc"
