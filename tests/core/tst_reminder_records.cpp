/*
 * Tests the Reminder and PlanReminderRule records: how their maps are read, how they are written
 * back, their defaults, the stamps copyWith sets, equality with a matching qHash, and when
 * nextTriggerMsAfter fires next. Reading covers fallbacks for unknown names and the differing
 * strictness of the two readers. ScopedClock pins the current time for the tests that stamp or
 * schedule, so the expected values are fixed numbers. Reminder throws RecordTypeError for wrongly
 * typed integer columns, while PlanReminderRule reads every value tried here leniently and falls
 * back to defaults.
 */
#include "core/clock.h"
#include "core/models/plan_reminder_rule.h"
#include "core/models/record_type_error.h"
#include "core/models/reminder.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace tarnu;

namespace {

// Converts a local wall-clock time to milliseconds since the epoch, so trigger cases state their
// times as the rule's hour and minute see them.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

} // namespace

class TestReminderRecords : public QObject
{
    Q_OBJECT

private slots:
    // Reminder

    void reminderModeNames()
    {
        QCOMPARE(ReminderRepeatModeX::fromName(QStringLiteral("yearly")), ReminderRepeatMode::yearly);
        QCOMPARE(ReminderRepeatModeX::fromName(QStringLiteral("once")), ReminderRepeatMode::once);
        // An unknown name and a missing one both fall back to monthly.
        QCOMPARE(ReminderRepeatModeX::fromName(QStringLiteral("hourly")), ReminderRepeatMode::monthly);
        QCOMPARE(ReminderRepeatModeX::fromName(std::nullopt), ReminderRepeatMode::monthly);
        // toString gives the qualified enum name, unlike the bare name that toMap writes.
        QCOMPARE(ReminderRepeatModeX::toString(ReminderRepeatMode::weekly),
                 QStringLiteral("ReminderRepeatMode.weekly"));
    }

    void reminderDefaultsForMissingColumns()
    {
        // Only repeat_mode is given, and with a name fromMap does not know; every other field
        // takes its default.
        const auto r = Reminder::fromMap({{"repeat_mode", QStringLiteral("fortnightly")}});
        QCOMPARE(r.repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(r.hour, 8);
        QCOMPARE(r.minute, 0);
        QCOMPARE(r.id, std::nullopt);
        // Missing last-day flags read as a present false, not as absent, while monthlyDay stays
        // absent.
        QCOMPARE(r.monthlyIsLast, std::optional(false));
        QCOMPARE(r.yearlyIsLast, std::optional(false));
        QCOMPARE(r.enabled, false);
        QCOMPARE(r.createdAt, 0);
        QCOMPARE(r.monthlyDay, std::nullopt);
    }

    void reminderFlags_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        // Any non-zero integer is true, while text, even "1", is false, unlike
        // PlanReminderRule::boolValue.
        QTest::newRow("2") << QVariant(qint64(2)) << true;
        QTest::newRow("1") << QVariant(qint64(1)) << true;
        QTest::newRow("0") << QVariant(qint64(0)) << false;
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("text") << QVariant(QStringLiteral("1")) << false;
    }

    void reminderFlags()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        // The last-day flags come back present even when read from null.
        QCOMPARE(Reminder::fromMap({{"monthly_is_last", value}}).monthlyIsLast, std::optional(expected));
        QCOMPARE(Reminder::fromMap({{"yearly_is_last", value}}).yearlyIsLast, std::optional(expected));
        QCOMPARE(Reminder::fromMap({{"enabled", value}}).enabled, expected);
    }

    void reminderIntegerColumnsAreStrict_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("id text") << "id" << QVariant(QStringLiteral("1"));
        QTest::newRow("hour text") << "hour" << QVariant(QStringLiteral("8"));
        QTest::newRow("hour real") << "hour" << QVariant(8.0);
        // 2^40 fits in qint64 but not in int, so the hour column rejects it.
        QTest::newRow("hour beyond int") << "hour" << QVariant(qint64(1) << 40);
        QTest::newRow("monthly_day text") << "monthly_day" << QVariant(QStringLiteral("31"));
        QTest::newRow("yearly_month real") << "yearly_month" << QVariant(12.0);
        // A bool is not accepted as an integer.
        QTest::newRow("updated_at bool") << "updated_at" << QVariant(true);
    }

    void reminderIntegerColumnsAreStrict()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // Each column is given alone, so the throw can only come from that column's type check.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, Reminder::fromMap({{column, value}}));
    }

    void reminderToMap()
    {
        // Pins the clock at 1,000 ms for this scope, so created_at is predictable.
        ScopedClock clock(1'000);
        const auto r = Reminder::defaultMonthEnd();
        const SqlRow map = r.toMap();
        // Without an id the map has these 13 columns in a fixed order; copyWith(5) below puts id
        // first, making 14.
        QCOMPARE(map.columns(), (QStringList{"repeat_mode", "hour", "minute", "once_at_ms", "weekdays_mask",
                                             "monthly_day", "monthly_is_last", "yearly_month", "yearly_day",
                                             "yearly_is_last", "enabled", "created_at", "updated_at"}));
        QCOMPARE(map.value("repeat_mode").toString(), QStringLiteral("monthly"));
        QCOMPARE(map.value("monthly_is_last"), QVariant(qint64(1)));
        // yearlyIsLast is absent on the month-end default, yet it is written as 0.
        QCOMPARE(map.value("yearly_is_last"), QVariant(qint64(0)));
        QCOMPARE(map.value("enabled"), QVariant(qint64(1)));
        QCOMPARE(map.value("created_at"), QVariant(qint64(1'000)));
        // An absent day is written as null, not as 0.
        QVERIFY(map.value("monthly_day").isNull());

        auto withId = r.copyWith(5);
        QCOMPARE(withId.toMap().columns().first(), QStringLiteral("id"));
        QCOMPARE(withId.toMap().size(), 14);
    }

    void reminderDefaults()
    {
        ScopedClock clock(7'000);
        const auto month = Reminder::defaultMonthEnd();
        QCOMPARE(month.enabled, true);
        QCOMPARE(month.repeatMode, ReminderRepeatMode::monthly);
        QCOMPARE(month.hour, 8);
        QCOMPARE(month.minute, 0);
        QCOMPARE(month.monthlyIsLast, std::optional(true));
        QCOMPARE(month.yearlyIsLast, std::nullopt);
        QCOMPARE(month.monthlyDay, std::nullopt);
        // Both stamps take the pinned clock.
        QCOMPARE(month.createdAt, 7'000);
        QCOMPARE(month.updatedAt, 7'000);
        const auto year = Reminder::defaultYearEnd();
        QCOMPARE(year.repeatMode, ReminderRepeatMode::yearly);
        QCOMPARE(year.yearlyIsLast, std::optional(true));
        QCOMPARE(year.monthlyIsLast, std::nullopt);
        QCOMPARE(year.yearlyMonth, std::nullopt);
    }

    void reminderCopyWithStampsNow()
    {
        Reminder r;
        r.updatedAt = 1;
        r.createdAt = 1;
        // The clock is pinned after the fields are set, so the stamp that copyWith sets can only
        // come from it.
        ScopedClock clock(9'000);
        const auto copy = r.copyWith(3);
        QCOMPARE(copy.id, std::optional<qint64>(3));
        QCOMPARE(copy.updatedAt, 9'000);
        // copyWith refreshes updatedAt and leaves createdAt as it was.
        QCOMPARE(copy.createdAt, 1);
    }

    void reminderRoundTripsWithEqualHash()
    {
        Reminder r;
        r.id = 2;
        r.repeatMode = ReminderRepeatMode::yearly;
        r.hour = 23;
        r.minute = 59;
        r.yearlyMonth = 12;
        r.yearlyDay = 31;
        r.monthlyIsLast = false;
        r.yearlyIsLast = true;
        r.enabled = true;
        // Fields a yearly reminder does not use are set as well; the round trip keeps them
        // regardless of mode.
        r.onceAtMs = 5;
        r.weekdaysMask = 3;
        r.monthlyDay = 1;
        const auto back = Reminder::fromMap(r.toMap());
        QCOMPARE(back, r);
        QCOMPARE(qHash(back), qHash(r));
        auto other = r;
        other.yearlyDay = 30;
        QVERIFY(other != r);
    }

    // PlanReminderRule

    void intValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<bool>("isNone");
        QTest::newRow("5") << QVariant(5) << qint64(5) << false;
        // Reals are truncated toward zero: 5.9 gives 5 and -5.9 gives -5.
        QTest::newRow("5.9") << QVariant(5.9) << qint64(5) << false;
        QTest::newRow("-5.9") << QVariant(-5.9) << qint64(-5) << false;
        // Text is accepted only as a plain signed integer, so 4x, 4.5 and empty text give none.
        QTest::newRow("text 42") << QVariant(QStringLiteral("42")) << qint64(42) << false;
        QTest::newRow("text -42") << QVariant(QStringLiteral("-42")) << qint64(-42) << false;
        QTest::newRow("text 4x") << QVariant(QStringLiteral("4x")) << qint64(0) << true;
        QTest::newRow("text 4.5") << QVariant(QStringLiteral("4.5")) << qint64(0) << true;
        QTest::newRow("empty text") << QVariant(QString()) << qint64(0) << true;
        // A bool is not an integer here, and null, NaN and infinity also give none.
        QTest::newRow("true") << QVariant(true) << qint64(0) << true;
        QTest::newRow("null") << QVariant() << qint64(0) << true;
        QTest::newRow("nan") << QVariant(std::nan("")) << qint64(0) << true;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << qint64(0) << true;
        // Reals outside qint64's range give none rather than a clamped value.
        QTest::newRow("1e300") << QVariant(1e300) << qint64(0) << true;
        QTest::newRow("-1e300") << QVariant(-1e300) << qint64(0) << true;
        // 9223372036854774784 is 2^63 - 1024, the largest double below 2^63, so it converts
        // exactly; -2^63 is in range, while 2^63 is one past qint64's maximum.
        QTest::newRow("largest below 2^63")
            << QVariant(9223372036854774784.0) << qint64(9223372036854774784LL) << false;
        QTest::newRow("-2^63") << QVariant(-9223372036854775808.0) << std::numeric_limits<qint64>::min() << false;
        QTest::newRow("2^63") << QVariant(9223372036854775808.0) << qint64(0) << true;
        QTest::newRow("max qint64") << QVariant(std::numeric_limits<qint64>::max())
                                    << std::numeric_limits<qint64>::max() << false;
        // An unsigned value above qint64's maximum gives none, though the maximum itself passes.
        QTest::newRow("huge unsigned") << QVariant(std::numeric_limits<quint64>::max()) << qint64(0) << true;
    }

    void intValue()
    {
        QFETCH(QVariant, value);
        QFETCH(qint64, expected);
        QFETCH(bool, isNone);
        QCOMPARE(PlanReminderRule::intValue(value), isNone ? std::nullopt : std::optional(expected));
    }

    void boolValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        // Text true matches regardless of case and 1 is true; other text, such as yes or 2, is
        // false.
        QTest::newRow("text TRUE") << QVariant(QStringLiteral("TRUE")) << true;
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << true;
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("text 2") << QVariant(QStringLiteral("2")) << false;
        QTest::newRow("0.0") << QVariant(0.0) << false;
        // Numbers are true when non-zero, so 0.5 counts as true.
        QTest::newRow("0.5") << QVariant(0.5) << true;
        QTest::newRow("2") << QVariant(2) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("none") << QVariant() << false;
    }

    void boolValue()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(PlanReminderRule::boolValue(value), expected);
    }

    void ruleReadsLeniently()
    {
        const auto r = PlanReminderRule::fromMap({{"id", "12"},
                                                  {"plan_type", "loan"},
                                                  {"plan_id", 3.7},
                                                  {"plan_name", QVariant()},
                                                  {"repeat_mode", "weekly"},
                                                  {"hour", "x"},
                                                  {"minute", std::nan("")},
                                                  {"weekdays_mask", QVariant(true)},
                                                  {"enabled", "True"},
                                                  {"created_at", QVariant(QByteArray("1"))}});
        // Text 12 becomes id 12, and the real 3.7 becomes plan id 3.
        QCOMPARE(r.id, std::optional<qint64>(12));
        // An unknown plan type falls back to compound.
        QCOMPARE(r.targetType, PlanReminderTargetType::compound);
        QCOMPARE(r.planId, 3);
        // A null name becomes an empty string.
        QCOMPARE(r.planName, QString());
        // The name weekly is read as daily.
        QCOMPARE(r.repeatMode, ScheduledBillRepeatMode::daily);
        // Unreadable hour and minute fall back to 8 and 0, and a bool mask gives no mask.
        QCOMPARE(r.hour, 8);
        QCOMPARE(r.minute, 0);
        QCOMPARE(r.weekdaysMask, std::nullopt);
        // Text True reads as true here, unlike in Reminder.
        QCOMPARE(r.enabled, true);
        // A byte array is not read as text, so created_at falls back to 0.
        QCOMPARE(r.createdAt, 0);
        QCOMPARE(r.nextDueAt, std::nullopt);
    }

    void ruleReadsTextForms()
    {
        const auto r = PlanReminderRule::fromMap(
            {{"plan_type", "training"}, {"plan_name", 2024}, {"repeat_mode", "custom_weekly"}});
        QCOMPARE(r.targetType, PlanReminderTargetType::training);
        QCOMPARE(r.planName, QStringLiteral("2024"));
        QCOMPARE(r.repeatMode, ScheduledBillRepeatMode::customWeekly);
        // Target types also print their qualified enum name.
        QCOMPARE(PlanReminderTargetTypeX::toString(PlanReminderTargetType::savings),
                 QStringLiteral("PlanReminderTargetType.savings"));
    }

    void ruleRoundTrips()
    {
        PlanReminderRule r;
        r.id = 4;
        r.targetType = PlanReminderTargetType::savings;
        r.planId = 8;
        r.planName = QStringLiteral("买房");
        r.repeatMode = ScheduledBillRepeatMode::doubleRestWorkdays;
        r.hour = 20;
        r.minute = 15;
        r.enabled = true;
        r.nextDueAt = 99;
        r.createdAt = 1;
        r.updatedAt = 2;
        const SqlRow map = r.toMap();
        // Column order is fixed, with id first when it is present.
        QCOMPARE(map.columns(),
                 (QStringList{"id", "plan_type", "plan_id", "plan_name", "repeat_mode", "hour", "minute", "once_at_ms",
                              "weekdays_mask", "enabled", "next_due_at", "created_at", "updated_at"}));
        QCOMPARE(map.value("plan_type").toString(), QStringLiteral("savings"));
        // Modes are written in snake_case, and enabled as the integer 1.
        QCOMPARE(map.value("repeat_mode").toString(), QStringLiteral("double_rest_workdays"));
        QCOMPARE(map.value("enabled"), QVariant(qint64(1)));
        QCOMPARE(PlanReminderRule::fromMap(map), r);
        QCOMPARE(qHash(PlanReminderRule::fromMap(map)), qHash(r));
        r.id.reset();
        QVERIFY(!r.toMap().contains("id"));
    }

    void ruleCopyWith()
    {
        PlanReminderRule r;
        r.id = 1;
        r.nextDueAt = 5;
        ScopedClock clock(3'000);
        // With no arguments, copyWith keeps id and nextDueAt but still stamps updatedAt from the
        // clock.
        const auto same = r.copyWith();
        QCOMPARE(same.id, std::optional<qint64>(1));
        QCOMPARE(same.nextDueAt, std::optional<qint64>(5));
        QCOMPARE(same.updatedAt, 3'000);
        // Arguments replace id and nextDueAt, in that order.
        const auto changed = r.copyWith(2, 6);
        QCOMPARE(changed.id, std::optional<qint64>(2));
        QCOMPARE(changed.nextDueAt, std::optional<qint64>(6));
    }

    void ruleTriggerCountsFromNow_data()
    {
        QTest::addColumn<ScheduledBillRepeatMode>("mode");
        QTest::addColumn<int>("hour");
        QTest::addColumn<qint64>("onceAt");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("expected"); // 0: none
        // -1 marks an unset once time or mask; the test turns it into an absent value before use.
        const qint64 noValue = -1;
        // The once time's seconds are dropped: 10:15:42 fires at 10:15:00, which is before a now
        // of 10:15:10, so nothing is due, whereas from 10:14:59 it is due at 10:15:00.
        QTest::newRow("once earlier in the minute")
            << ScheduledBillRepeatMode::once << 0 << localMs(2025, 6, 4, 10, 15, 42) << noValue
            << localMs(2025, 6, 4, 10, 15, 10) << qint64(0);
        QTest::newRow("once later") << ScheduledBillRepeatMode::once << 0 << localMs(2025, 6, 4, 10, 15, 42) << noValue
                                    << localMs(2025, 6, 4, 10, 14, 59) << localMs(2025, 6, 4, 10, 15);
        // A trigger exactly at now does not count, so the next one is the following day at 8:00.
        QTest::newRow("daily exactly now") << ScheduledBillRepeatMode::daily << 8 << noValue << noValue
                                           << localMs(2025, 6, 4, 8, 0) << localMs(2025, 6, 5, 8, 0);
        // Custom weekly with no mask, or with a mask of 0, never fires.
        QTest::newRow("custom without mask")
            << ScheduledBillRepeatMode::customWeekly << 8 << noValue << noValue << localMs(2025, 6, 4) << qint64(0);
        QTest::newRow("custom mask zero")
            << ScheduledBillRepeatMode::customWeekly << 8 << noValue << qint64(0) << localMs(2025, 6, 4) << qint64(0);
        // 2025-06-01 is a Sunday.
        QTest::newRow("sunday after its time") << ScheduledBillRepeatMode::customWeekly << 8 << noValue << qint64(64)
                                               << localMs(2025, 6, 1, 9, 0) << localMs(2025, 6, 8, 8, 0);
        // Mask 64 on a Sunday after 8:00 gives the next Sunday, so that bit alone picks Sunday; in
        // the six-day week, Saturday evening skips Sunday and lands on Monday at 8:00.
        QTest::newRow("six-day week from saturday evening")
            << ScheduledBillRepeatMode::singleRestWorkdays << 8 << noValue << noValue << localMs(2025, 6, 7, 20, 0)
            << localMs(2025, 6, 9, 8, 0);
    }

    void ruleTriggerCountsFromNow()
    {
        QFETCH(ScheduledBillRepeatMode, mode);
        QFETCH(int, hour);
        QFETCH(qint64, onceAt);
        QFETCH(qint64, mask);
        QFETCH(qint64, now);
        QFETCH(qint64, expected);
        PlanReminderRule r;
        r.repeatMode = mode;
        r.hour = hour;
        r.minute = 0;
        r.onceAtMs = onceAt < 0 ? std::nullopt : std::optional(onceAt);
        r.weekdaysMask = mask < 0 ? std::nullopt : std::optional(mask);
        // Pinning the clock at now makes nextTriggerMsAfter measure from it, for both rules below.
        ScopedClock clock(now);
        QCOMPARE(r.nextTriggerMsAfter(), expected == 0 ? std::nullopt : std::optional(expected));

        // The recurring-bill rule with the same set-up agrees.
        ScheduledBillRule bill;
        bill.repeatMode = mode;
        bill.hour = hour;
        bill.minute = 0;
        bill.onceAtMs = r.onceAtMs;
        bill.weekdaysMask = r.weekdaysMask;
        // Both rules give the same next trigger time, including when there is none.
        QCOMPARE(bill.nextTriggerMsAfter(), r.nextTriggerMsAfter());
    }

    void targetAndSummaryEquality()
    {
        const PlanReminderTarget a{PlanReminderTargetType::training, 3, QStringLiteral("跑步")};
        PlanReminderTarget b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // The type is part of a target's equality.
        b.type = PlanReminderTargetType::savings;
        QVERIFY(a != b);

        // Summary equality also covers targetExists.
        PlanReminderRuleSummary s1{PlanReminderRule{}, true};
        PlanReminderRuleSummary s2 = s1;
        QCOMPARE(s1, s2);
        s2.targetExists = false;
        QVERIFY(s1 != s2);
    }
};

QTEST_GUILESS_MAIN(TestReminderRecords)
#include "tst_reminder_records.moc"
