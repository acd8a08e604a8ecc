/*
 * Checks how ScheduledBillRuleDao stores and reads ScheduledBillRule values, its list orders,
 * update and delete behavior, and how it reports failures. Each test gets a new TempDatabase from
 * init and discards it in cleanup. makeRule builds a weekly expense rule that varies only in book,
 * enabled flag, update time and optional due time, and idsOf flattens results to ids for ordered
 * comparisons. The failure tests drop the table or write a wrongly typed column, then expect a
 * warning naming the method and a thrown DatabaseError or RecordTypeError.
 */
#include "core/clock.h"
#include "core/models/record_type_error.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_error.h"
#include "support/temp_database.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarnu;

namespace {

// All other fields are fixed; values such as categoryId -1 and weekdaysMask 5 are only stored and
// compared back as they are.
ScheduledBillRule makeRule(qint64 book, bool enabled, qint64 updatedAt, std::optional<qint64> nextDueAt = std::nullopt)
{
    ScheduledBillRule rule;
    rule.accountBookId = book;
    rule.categoryId = -1;
    rule.amount = 25.5;
    rule.isExpense = true;
    rule.note = QStringLiteral("房租");
    rule.repeatMode = ScheduledBillRepeatMode::customWeekly;
    rule.hour = 9;
    rule.minute = 30;
    rule.weekdaysMask = 5;
    rule.enabled = enabled;
    rule.nextDueAt = nextDueAt;
    rule.createdAt = 1;
    rule.updatedAt = updatedAt;
    return rule;
}

// A rule without an id becomes -1, so a missing id shows in a comparison instead of being dropped.
QList<qint64> idsOf(const QList<ScheduledBillRule> &rules)
{
    QList<qint64> ids;
    for (const auto &rule : rules)
        ids.append(rule.id.value_or(-1));
    return ids;
}

} // namespace

class TestScheduledBillRuleDao : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TempDatabase> m_temp;

private slots:
    void init() { m_temp = std::make_unique<test::TempDatabase>(); }
    void cleanup() { m_temp.reset(); }

    // insert returns the input rule plus its new id, and getById reads back the same value; the
    // next id up has no row.
    void insertReturnsTheRuleWithItsId()
    {
        const auto rule = makeRule(1, true, 100, 5'000);
        const auto stored = ScheduledBillRuleDao::insert(rule);
        QVERIFY(stored.id.has_value());
        auto expected = rule;
        expected.id = stored.id;
        QCOMPARE(stored, expected);
        QCOMPARE(ScheduledBillRuleDao::getById(*stored.id), std::optional(expected));
        QCOMPARE(ScheduledBillRuleDao::getById(*stored.id + 1), std::nullopt);
    }

    // An id already set on the input is not used as the row id, and no row 4242 exists afterward.
    void insertIgnoresAnIdTheRuleCarries()
    {
        auto rule = makeRule(1, true, 100);
        rule.id = 4'242;
        const auto stored = ScheduledBillRuleDao::insert(rule);
        QVERIFY(stored.id != std::optional<qint64>(4'242));
        QCOMPARE(ScheduledBillRuleDao::getById(4'242), std::nullopt);
    }

    // Enabled rules come before disabled ones, and inside each group a larger updatedAt comes
    // first: enabledToday (2000), enabledYesterday (1000), then disabledToday despite its 2000.
    void getAllListsEnabledFirstThenNewestChange()
    {
        const qint64 disabledToday = *ScheduledBillRuleDao::insert(makeRule(1, false, 2'000)).id;
        const qint64 enabledYesterday = *ScheduledBillRuleDao::insert(makeRule(1, true, 1'000)).id;
        const qint64 enabledToday = *ScheduledBillRuleDao::insert(makeRule(1, true, 2'000)).id;
        QCOMPARE(idsOf(ScheduledBillRuleDao::getAll()), (QList<qint64>{enabledToday, enabledYesterday, disabledToday}));
    }

    void getAllKeepsRulesChangedInTheSameMillisecondInOneOrder()
    {
        // A pass writes every enabled rule back with one time; the newest rule comes first.
        const qint64 first = *ScheduledBillRuleDao::insert(makeRule(1, true, 3'000)).id;
        const qint64 second = *ScheduledBillRuleDao::insert(makeRule(1, true, 3'000)).id;
        const qint64 third = *ScheduledBillRuleDao::insert(makeRule(1, true, 3'000)).id;
        const qint64 offFirst = *ScheduledBillRuleDao::insert(makeRule(1, false, 3'000)).id;
        const qint64 offSecond = *ScheduledBillRuleDao::insert(makeRule(1, false, 3'000)).id;
        // With every updatedAt tied at 3000, the later-inserted rule leads within each enabled
        // group.
        const QList<qint64> expected{third, second, first, offSecond, offFirst};
        QCOMPARE(idsOf(ScheduledBillRuleDao::getAll()), expected);
        // Rewriting the rows in another order leaves the list as it was.
        for (const qint64 id : {second, first, third})
            ScheduledBillRuleDao::update(*ScheduledBillRuleDao::getById(id));
        QCOMPARE(idsOf(ScheduledBillRuleDao::getAll()), expected);
    }

    // Only enabled rules are listed; the one without nextDueAt leads, then ascending due time,
    // soon (60000) before inAnHour (3600000). The disabled rule due at 1 is left out although it
    // is the earliest.
    void getEnabledPutsRulesWithoutDueTimeFirst()
    {
        const qint64 inAnHour = *ScheduledBillRuleDao::insert(makeRule(1, true, 1, 3'600'000)).id;
        ScheduledBillRuleDao::insert(makeRule(1, false, 1, 1));
        const qint64 noDue = *ScheduledBillRuleDao::insert(makeRule(1, true, 1)).id;
        const qint64 soon = *ScheduledBillRuleDao::insert(makeRule(1, true, 1, 60'000)).id;
        QCOMPARE(idsOf(ScheduledBillRuleDao::getEnabled()), (QList<qint64>{noDue, soon, inAnHour}));
    }

    // Every changed field, including those reset to empty, must read back as set; a stale note,
    // weekdaysMask or nextDueAt would fail the comparison.
    void updateOverwritesEveryColumn()
    {
        auto stored = ScheduledBillRuleDao::insert(makeRule(1, true, 100, 5'000));
        stored.accountBookId = 2;
        stored.amount = 99;
        stored.note.reset();
        stored.repeatMode = ScheduledBillRepeatMode::once;
        stored.onceAtMs = 123;
        stored.weekdaysMask.reset();
        stored.nextDueAt.reset();
        stored.lastGeneratedAt = 77;
        stored.enabled = false;
        ScheduledBillRuleDao::update(stored);
        QCOMPARE(ScheduledBillRuleDao::getById(*stored.id), std::optional(stored));
    }

    // Without an id update has no row to target, and the stored rule must stay unchanged.
    void updateWithoutIdDoesNothing()
    {
        const auto stored = ScheduledBillRuleDao::insert(makeRule(1, true, 100));
        auto loose = stored;
        loose.id.reset();
        loose.amount = 1;
        ScheduledBillRuleDao::update(loose);
        QCOMPARE(ScheduledBillRuleDao::getById(*stored.id), std::optional(stored));
    }

    void deleteAndDeleteByBook()
    {
        for (int i = 0; i < 3; ++i)
            ScheduledBillRuleDao::insert(makeRule(7, true, i));
        const qint64 other = *ScheduledBillRuleDao::insert(makeRule(8, true, 1)).id;
        // deleteByBookId returns the number of rows removed, 3 for book 7 and then 0 on a second
        // call; book 8's rule survives.
        QCOMPARE(ScheduledBillRuleDao::deleteByBookId(7), 3);
        QCOMPARE(ScheduledBillRuleDao::deleteByBookId(7), 0);
        QCOMPARE(idsOf(ScheduledBillRuleDao::getAll()), (QList<qint64>{other}));
        ScheduledBillRuleDao::deleteById(other);
        // Deleting an id that is already gone must not throw.
        ScheduledBillRuleDao::deleteById(other);
        QVERIFY(ScheduledBillRuleDao::getAll().isEmpty());
    }

    void wronglyTypedRowFailsTheRead()
    {
        const qint64 id = *ScheduledBillRuleDao::insert(makeRule(1, true, 1)).id;
        // Writes text into next_due_at directly, bypassing the DAO, so the stored row no longer
        // has the type the reader expects.
        m_temp->db().update(QStringLiteral("scheduled_bill_rules"),
                            {{QStringLiteral("next_due_at"), QStringLiteral("soon")}}, QStringLiteral("id = ?"), {id});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^\\[ScheduledBillRuleDao\\.getAll\\] Failed: .*next_due_at")));
        // Reading that row throws RecordTypeError, and the warning before it names the column.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, ScheduledBillRuleDao::getAll());
    }

    // One data row per DAO method; the name is also the text expected in the warning prefix, so
    // deleteById is expected to log under delete.
    void failuresAreLoggedAndThrown_data()
    {
        QTest::addColumn<QString>("operation");
        for (const char *name : {"getAll", "getEnabled", "getById", "insert", "update", "delete", "deleteByBookId"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void failuresAreLoggedAndThrown()
    {
        QFETCH(QString, operation);
        // With the table dropped, each method's statement fails.
        m_temp->db().execute(QStringLiteral("DROP TABLE scheduled_bill_rules"));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral("^\\[ScheduledBillRuleDao\\.%1\\] Failed: ").arg(operation)));
        auto rule = makeRule(1, true, 1);
        // An id is set because update without one does nothing, as tested above, so it could not
        // be expected to fail.
        rule.id = 1;
        const auto run = [&] {
            if (operation == QLatin1String("getAll"))
                ScheduledBillRuleDao::getAll();
            else if (operation == QLatin1String("getEnabled"))
                ScheduledBillRuleDao::getEnabled();
            else if (operation == QLatin1String("getById"))
                ScheduledBillRuleDao::getById(1);
            else if (operation == QLatin1String("insert"))
                ScheduledBillRuleDao::insert(rule);
            else if (operation == QLatin1String("update"))
                ScheduledBillRuleDao::update(rule);
            else if (operation == QLatin1String("delete"))
                ScheduledBillRuleDao::deleteById(1);
            else
                ScheduledBillRuleDao::deleteByBookId(1);
        };
        QVERIFY_THROWS_EXCEPTION(DatabaseError, run());
    }
};

QTEST_GUILESS_MAIN(TestScheduledBillRuleDao)
#include "tst_scheduled_bill_rule_dao.moc"
