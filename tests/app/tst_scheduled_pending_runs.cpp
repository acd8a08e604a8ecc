#include "app/pages/scheduled_accounting/scheduled_pending_runs_model.h"
#include "app/router/app_router.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/shell_background_work.h"
#include "core/clock.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/scheduled_accounting_launch_channel.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"
#include "support/temp_database.h"
#include "support/test_notification_server.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <memory>
#include <set>

using namespace tarnu;
using tarnu::test::TestNotificationServer;

namespace {

// Local time in the pinned zone (Asia/Shanghai).
qint64 at(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toMSecsSinceEpoch();
}

LanguageService memoryLanguage()
{
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

// QCoro::waitFor never returns when the task throws: settle it first.
template<typename T> QCoro::Task<std::optional<T>> settled(QCoro::Task<T> task, QString &error)
{
    try {
        co_return co_await std::move(task);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

template<typename T> T wait(QCoro::Task<T> task)
{
    QString error;
    const auto result = QCoro::waitFor(settled(std::move(task), error));
    if (!result)
        qFatal("task failed: %s", qPrintable(error));
    return *result;
}

qint64 scalar(const QString &sql, const QVariantList &args = {})
{
    return DatabaseHelper::database().rawQuery(sql, args).constFirst().values().constFirst().toLongLong();
}

} // namespace

// Recurring bills after an absence: the desktop shows one notice per rule saying how many
// runs wait, its action opens the list of those runs, where they are confirmed one by one or
// all at once, each booked exactly once.
class TestScheduledPendingRuns : public QObject
{
    Q_OBJECT

    test::PrivateSessionBus m_bus;
    std::unique_ptr<TestNotificationServer> m_server;
    LanguageController m_language{memoryLanguage()};
    std::unique_ptr<TextCatalogue> m_catalogue;
    qint64 m_now = 0;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<test::TempDatabase> m_temp;

    // A daily expense of 餐饮美食 at 11:00 in the book, first due at firstDue.
    ScheduledBillRule storeRule(qint64 book, double amount, qint64 firstDue)
    {
        ScheduledBillRule rule;
        rule.accountBookId = book;
        rule.categoryId = -1;
        rule.amount = amount;
        rule.isExpense = true;
        rule.repeatMode = ScheduledBillRepeatMode::daily;
        rule.hour = 11;
        rule.minute = 0;
        rule.enabled = true;
        rule.nextDueAt = firstDue;
        rule.createdAt = firstDue - 86400000;
        rule.updatedAt = rule.createdAt;
        return ScheduledBillRuleDao::insert(rule);
    }

    // One pass as the shell runs it, with the catalogue's texts.
    void shellPass() { wait(ShellBackgroundWork().processScheduledAccounting()); }

    // The application starts again on the same desktop: a new notification service, which
    // finds what the earlier one left through its ledger.
    void restart()
    {
        delete &NotificationService::instance();
        QCoro::waitFor(NotificationService::instance().init());
    }

    QList<TestNotificationServer::NotifyCall> callsSince(qsizetype from) const
    {
        return m_server->notifyCalls().mid(from);
    }

    static qint64 bookedBillsOf(qint64 ruleId)
    {
        return scalar(QStringLiteral("SELECT COUNT(DISTINCT b.id) FROM scheduled_bill_runs r JOIN bill_records b "
                                     "ON b.id = r.bill_record_id WHERE r.rule_id = ?"),
                      {ruleId});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bus.isValid());
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
        m_catalogue = std::make_unique<TextCatalogue>(&m_language);
        TextCatalogue::setInstance(m_catalogue.get());
    }
    void cleanupTestCase()
    {
        TextCatalogue::setInstance(nullptr);
        m_catalogue.reset();
        m_server.reset();
    }
    void init()
    {
        m_now = at(2026, 5, 1, 9);
        m_clock = std::make_unique<ScopedClock>([this] { return m_now; });
        m_temp = std::make_unique<test::TempDatabase>();
        m_language.setLanguage(AppLanguage::simplifiedChinese);
        // Each test starts as a fresh process on a clean desktop.
        delete &NotificationService::instance();
        m_server.reset();
        m_server = std::make_unique<TestNotificationServer>();
        QVERIFY(m_server->start());
    }
    void cleanup()
    {
        QTRY_VERIFY(!ScheduledAccountingLaunchChannel::instance().isLaunching());
        delete &NotificationService::instance();
        m_temp.reset();
        m_clock.reset();
    }

    void sixtyDaysAwayWithFourteenRules()
    {
        AccountingService accounting;
        const qint64 book1 = accounting.createAccountBook(QStringLiteral("账本 1")).id;
        const qint64 book2 = accounting.createAccountBook(QStringLiteral("账本 2")).id;
        // Sixty daily runs each: 2 March to 30 April at 11:00; now is 1 May, 09:00.
        const qint64 firstDue = at(2026, 3, 2, 11);
        std::map<qint64, QString> expectedBody;
        QList<qint64> ruleIds;
        for (int i = 0; i < 14; ++i) {
            const bool second = i % 2 == 1;
            const double amount = 11 + i;
            const auto rule = storeRule(second ? book2 : book1, amount, firstDue);
            ruleIds.append(*rule.id);
            expectedBody[*rule.id] = QStringLiteral("「%1」餐饮美食 %2 元: 60 笔待确认")
                                         .arg(second ? QStringLiteral("账本 2") : QStringLiteral("账本 1"))
                                         .arg(QString::number(amount, 'f', 2));
        }

        AppRouter router;
        AppShellController shell(&router, nullptr, [this] { return m_now; });
        shell.followScheduledAccountingReviews(NotificationService::instance());

        shellPass();
        const auto calls = m_server->notifyCalls();
        // One notice per rule, each with its rule's count, instead of one per run.
        QCOMPARE(calls.size(), 14);
        std::map<QString, uint> idOfBody;
        for (const auto &call : calls) {
            QCOMPARE(call.summary, QStringLiteral("定时记账待确认"));
            QCOMPARE(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("查看并确认"),
                                                QStringLiteral("review"), QStringLiteral("查看并确认")}));
            QVERIFY(call.hints.value(QStringLiteral("resident")).toBool());
            QCOMPARE(call.expireTimeout, 0);
            idOfBody[call.body] = call.id;
        }
        for (const auto &[ruleId, body] : expectedBody)
            QVERIFY2(idOfBody.contains(body), qPrintable(body));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM scheduled_bill_runs WHERE bill_record_id IS NULL")),
                 14 * 60);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bill_records")), 0);

        // The notice's action opens the settings tab on that rule's waiting runs.
        const qint64 chosen = ruleIds.at(3);
        QSignalSpy opened(&router, &AppRouter::routeOpenRequested);
        m_server->invokeAction(idOfBody.at(expectedBody.at(chosen)), QStringLiteral("review"));
        QTRY_COMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toInt(), 5);
        QCOMPARE(shell.currentIndex(), 5);
        const QVariantMap request = router.takeOpenRequest(5);
        QCOMPARE(
            request.value(QStringLiteral("screens")).toStringList(),
            (QStringList{QStringLiteral("ScheduledAccountingPage"), QStringLiteral("ScheduledAccountingPendingPage")}));
        const qint64 openedRule = request.value(QStringLiteral("properties")).toMap().value("ruleId").toLongLong();
        QCOMPARE(openedRule, chosen);

        // The list holds what the notice counts.
        ScheduledAccountingPendingPageModel list;
        QAbstractItemModelTester tester(list.runs(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.setRuleId(openedRule);
        QCOMPARE(list.runs()->rowCount(), 60);
        QCOMPARE(list.countText(), QStringLiteral("60 笔待确认"));
        QCOMPARE(list.ruleTitle(), QStringLiteral("餐饮美食 · 14.00"));
        QCOMPARE(list.runs()->data(list.runs()->index(0), ScheduledPendingRunListModel::DueTextRole).toString(),
                 QStringLiteral("2026-03-02 11:00 · 周一"));

        // One confirmed: the notice counts one less, in place.
        const uint noticeId = idOfBody.at(expectedBody.at(chosen));
        qsizetype before = m_server->notifyCalls().size();
        QSignalSpy messages(&list, &ScheduledAccountingPendingPageModel::message);
        QCOMPARE(wait(list.runConfirm(firstDue)), 1);
        QCOMPARE(list.runs()->rowCount(), 59);
        QCOMPARE(callsSince(before).size(), 1);
        QCOMPARE(callsSince(before).constFirst().replacesId, noticeId);
        QCOMPARE(callsSince(before).constFirst().body, QStringLiteral("「账本 2」餐饮美食 14.00 元: 59 笔待确认"));
        QCOMPARE(wait(list.runConfirm(firstDue)), 0);

        // All at once: each run booked exactly once, and the notice goes.
        QCOMPARE(wait(list.runConfirmAll()), 59);
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.last().first().toString(), QStringLiteral("已入账 59 笔"));
        QCOMPARE(list.runs()->rowCount(), 0);
        QCOMPARE(bookedBillsOf(chosen), 60);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bill_records")), 60);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(DISTINCT created_at) FROM bill_records")), 60);
        QCOMPARE(scalar(QStringLiteral("SELECT MIN(created_at) FROM bill_records")), firstDue);
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(created_at) FROM bill_records")), at(2026, 4, 30, 11));
        QTRY_VERIFY(!m_server->openIds().contains(noticeId));
        QCOMPARE(m_server->openIds().size(), 13);
        QCOMPARE(wait(list.runConfirmAll()), 0);

        // A second start announces the thirteen others again, in place, and books nothing.
        m_now = at(2026, 5, 1, 10);
        restart();
        before = m_server->notifyCalls().size();
        shellPass();
        const auto again = callsSince(before);
        QCOMPARE(again.size(), 13);
        std::set<uint> replaced;
        for (const auto &call : again) {
            QVERIFY(call.replacesId != 0);
            QVERIFY(call.replacesId != noticeId);
            replaced.insert(call.replacesId);
        }
        QCOMPARE(replaced.size(), size_t(13));
        QCOMPARE(m_server->openIds().size(), 13);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bill_records")), 60);
        // The same process passing again leaves the notices as they are.
        before = m_server->notifyCalls().size();
        shellPass();
        QCOMPARE(callsSince(before).size(), 0);
    }

    // With one run waiting the notice is that run's confirmation, as before; a second run
    // turns it into the count, and back, always in place.
    void oneWaitingRunKeepsItsConfirmation()
    {
        const qint64 book = AccountingService().createAccountBook(QStringLiteral("日常")).id;
        const auto rule = storeRule(book, 25.5, at(2026, 4, 30, 11));
        const qint64 firstDue = at(2026, 4, 30, 11);
        shellPass();
        QCOMPARE(m_server->notifyCalls().size(), 1);
        const auto single = m_server->notifyCalls().constFirst();
        QCOMPARE(single.summary, QStringLiteral("定时记账待确认"));
        QCOMPARE(single.body, QStringLiteral("「日常」有一笔餐饮美食 25.50 元待记账，点击确认后入账"));
        QCOMPARE(single.actions, (QStringList{QStringLiteral("confirm"), QStringLiteral("确定")}));

        m_now = at(2026, 5, 1, 12);
        shellPass();
        QCOMPARE(m_server->notifyCalls().size(), 2);
        QCOMPARE(m_server->notifyCalls().constLast().replacesId, single.id);
        QCOMPARE(m_server->notifyCalls().constLast().body, QStringLiteral("「日常」餐饮美食 25.50 元: 2 笔待确认"));

        ScheduledAccountingPendingPageModel list;
        list.setRuleId(*rule.id);
        QCOMPARE(wait(list.runConfirm(firstDue)), 1);
        QCOMPARE(m_server->notifyCalls().size(), 3);
        const auto back = m_server->notifyCalls().constLast();
        QCOMPARE(back.replacesId, single.id);
        QCOMPARE(back.body, single.body);
        QCOMPARE(back.actions, single.actions);

        // The confirmation's own action books the last run and closes the notice.
        auto &channel = ScheduledAccountingLaunchChannel::instance();
        QSignalSpy completed(&channel, &ScheduledAccountingLaunchChannel::backgroundCompleted);
        m_server->invokeAction(back.id, QStringLiteral("confirm"));
        QTRY_COMPARE(completed.count(), 1);
        QCOMPARE(bookedBillsOf(*rule.id), 2);
        QTRY_VERIFY(m_server->openIds().isEmpty());
        QCOMPARE(list.runs()->rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bill_records")), 2);
    }

    // A rule deleted while its runs wait can no longer book them: its notice goes with the
    // next pass, and the list of its runs is empty.
    void aDeletedRulesNoticeGoes()
    {
        const qint64 book = AccountingService().createAccountBook(QStringLiteral("日常")).id;
        const auto rule = storeRule(book, 8, at(2026, 4, 28, 11));
        shellPass();
        QCOMPARE(m_server->openIds().size(), 1);
        ScheduledAccountingService().deleteRule(*rule.id);
        shellPass();
        QTRY_VERIFY(m_server->openIds().isEmpty());
        ScheduledAccountingPendingPageModel list;
        list.setRuleId(*rule.id);
        QCOMPARE(list.runs()->rowCount(), 0);
        QCOMPARE(wait(list.runConfirmAll()), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM bill_records")), 0);
    }
};

QTEST_MAIN(TestScheduledPendingRuns)
#include "tst_scheduled_pending_runs.moc"
