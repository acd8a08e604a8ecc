/*
 * Tests the scheduled bill rule model: repeat modes and their stored names and debug text, reading
 * a database row with fromMap and writing it back with toMap, equality, hashing and copyWith, and
 * finding the next trigger time for each repeat mode. Rules are built with the rule helper, and
 * the data tables mark an absent onceAt or mask with none, which opt turns back into nullopt.
 * ScopedClock fixes the current time where copyWith or the default start depend on it.
 * ScopedTimeZone forces New York for the daylight-saving rows; the other trigger rows use the
 * host's local zone through local and localMs.
 */
#include "core/clock.h"
#include "core/models/record_type_error.h"
#include "core/models/scheduled_bill_rule.h"

#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>

using namespace tarnu;

namespace {

using Mode = ScheduledBillRepeatMode;

// Builds a wall-clock time in the process's local zone, so expected triggers follow whatever zone
// the tests run in.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// Epoch milliseconds of that local wall time; the once-mode rows store onceAtMs in this form.
qint64 localMs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return local(y, mo, d, h, mi, s, ms).toMSecsSinceEpoch();
}

// Sets only the scheduling fields; every other field keeps the ScheduledBillRule default, so
// trigger rows differ only in what they name.
ScheduledBillRule rule(Mode mode, int hour, int minute, std::optional<qint64> onceAtMs = std::nullopt,
                       std::optional<qint64> mask = std::nullopt)
{
    ScheduledBillRule r;
    r.repeatMode = mode;
    r.hour = hour;
    r.minute = minute;
    r.onceAtMs = onceAtMs;
    r.weekdaysMask = mask;
    return r;
}

// Switches the process time zone for one test and back.
class ScopedTimeZone
{
public:
    // Saves the old TZ before overwriting it; tzset makes the C library reread TZ so local time
    // conversions use the new zone at once.
    explicit ScopedTimeZone(const char *zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts the saved TZ back and rereads it, so later tests run in the host zone again.
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    // TZ as it was before the constructor ran.
    QByteArray m_old;
};

// Marks an absent onceAt or mask in the qint64 data columns.
const qint64 none = std::numeric_limits<qint64>::min();

// Turns the none marker into an empty optional and wraps any other value as is.
std::optional<qint64> opt(qint64 value)
{
    return value == none ? std::nullopt : std::optional(value);
}

} // namespace

class TestScheduledBillRule : public QObject
{
    Q_OBJECT

private slots:
    // Each row ties a snake_case stored name to its enum value and to the debug text, which uses
    // the enum identifier after the type name.
    void repeatModeNames_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("text");
        QTest::newRow("once") << "once" << Mode::once << "ScheduledBillRepeatMode.once";
        QTest::newRow("daily") << "daily" << Mode::daily << "ScheduledBillRepeatMode.daily";
        QTest::newRow("single") << "single_rest_workdays" << Mode::singleRestWorkdays
                                << "ScheduledBillRepeatMode.singleRestWorkdays";
        QTest::newRow("double") << "double_rest_workdays" << Mode::doubleRestWorkdays
                                << "ScheduledBillRepeatMode.doubleRestWorkdays";
        QTest::newRow("custom") << "custom_weekly" << Mode::customWeekly << "ScheduledBillRepeatMode.customWeekly";
    }

    void repeatModeNames()
    {
        QFETCH(QString, stored);
        QFETCH(Mode, mode);
        QFETCH(QString, text);
        // fromName and storedName must be inverses for every mode.
        QCOMPARE(ScheduledBillRepeatModeX::fromName(stored), mode);
        QCOMPARE(ScheduledBillRepeatModeX::storedName(mode), stored);
        QCOMPARE(ScheduledBillRepeatModeX::toString(mode), text);
    }

    // Only the exact snake_case stored names are recognised: an unknown word, the camelCase
    // identifier, a different case and no value all fall back to daily.
    void unknownRepeatModeIsDaily()
    {
        QCOMPARE(ScheduledBillRepeatModeX::fromName(QStringLiteral("weekly")), Mode::daily);
        QCOMPARE(ScheduledBillRepeatModeX::fromName(QStringLiteral("customWeekly")), Mode::daily);
        QCOMPARE(ScheduledBillRepeatModeX::fromName(QStringLiteral("ONCE")), Mode::daily);
        QCOMPARE(ScheduledBillRepeatModeX::fromName(std::nullopt), Mode::daily);
    }

    // fromMap coerces loose values in these columns: numeric text is parsed, reals are cut toward
    // zero (3.9 to 3, -7.8 to -7), any non-zero number such as 2 counts as true, and unparsable
    // text gives 0. The unknown repeat mode weekly reads as daily, and a missing id stays nullopt.
    void fromMapIsTolerant()
    {
        const auto r = ScheduledBillRule::fromMap({{"hour", "9"},
                                                   {"amount", "12.5"},
                                                   {"enabled", 2},
                                                   {"account_book_id", 3.9},
                                                   {"category_id", "-4"},
                                                   {"minute", -7.8},
                                                   {"created_at", "nope"},
                                                   {"repeat_mode", "weekly"}});
        QCOMPARE(r.hour, 9);
        QCOMPARE(r.amount, 12.5);
        QCOMPARE(r.enabled, true);
        QCOMPARE(r.isExpense, false);
        QCOMPARE(r.accountBookId, 3);
        QCOMPARE(r.categoryId, -4);
        QCOMPARE(r.minute, -7);
        QCOMPARE(r.createdAt, 0);
        QCOMPARE(r.repeatMode, Mode::daily);
        QCOMPARE(r.id, std::nullopt);
    }

    // An empty row gives hour 8 and minute 0, with false, zero or nullopt elsewhere; later rows
    // rely on hour 8 as the default.
    void fromMapDefaults()
    {
        const auto r = ScheduledBillRule::fromMap({});
        QCOMPARE(r.hour, 8);
        QCOMPARE(r.minute, 0);
        QCOMPARE(r.amount, 0.0);
        QCOMPARE(r.isExpense, false);
        QCOMPARE(r.enabled, false);
        QCOMPARE(r.repeatMode, Mode::daily);
        QCOMPARE(r.note, std::nullopt);
        QCOMPARE(r.updatedAt, 0);
    }

    // A value that can't be represented in a column must fall back to that column's default
    // instead of being cast: hour stays 8 in every row, and amount must stay finite. finiteAmount
    // marks rows holding a finite real, which amount may keep, e.g. 1e19 is a valid amount but not
    // an hour.
    void fromMapNeverCastsUnrepresentableNumbers_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("finiteAmount"); // a finite real is still a valid amount
        QTest::newRow("nan") << QVariant(std::nan("")) << false;
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << false;
        QTest::newRow("-infinity") << QVariant(-std::numeric_limits<double>::infinity()) << false;
        QTest::newRow("nan text") << QVariant(QStringLiteral("nan")) << false;
        QTest::newRow("inf text") << QVariant(QStringLiteral("inf")) << false;
        QTest::newRow("1e19") << QVariant(1e19) << true;
        QTest::newRow("-1e19") << QVariant(-1e19) << true;
        QTest::newRow("2^63") << QVariant(9223372036854775808.0) << true;
        QTest::newRow("hour beyond int") << QVariant(qint64(1) << 40) << true;
        QTest::newRow("text beyond qint64") << QVariant(QStringLiteral("99999999999999999999")) << true;
        QTest::newRow("boolean") << QVariant(true) << false;
    }

    void fromMapNeverCastsUnrepresentableNumbers()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, finiteAmount);
        const auto r = ScheduledBillRule::fromMap({{"hour", value}, {"created_at", value}, {"amount", value}});
        QCOMPARE(r.hour, 8);
        // A qint64 value such as 2^40 fits created_at, so only the other types are required to
        // leave the default 0.
        if (value.typeId() != QMetaType::LongLong)
            QCOMPARE(r.createdAt, 0);
        QVERIFY(std::isfinite(r.amount));
        // Rows with a finite real may keep it as the amount; NaN, infinities, their text forms and
        // a bool must give 0.0.
        if (!finiteAmount)
            QCOMPARE(r.amount, 0.0);
    }

    // Flag columns take numbers and booleans: any non-zero number, including -1, is true, while
    // the text 1 and a null value are false.
    void fromMapReadsFlags_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("-1") << QVariant(-1) << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("null") << QVariant() << false;
    }

    void fromMapReadsFlags()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        // is_expense and enabled are expected to follow the same rule.
        QCOMPARE(ScheduledBillRule::fromMap({{"is_expense", value}}).isExpense, expected);
        QCOMPARE(ScheduledBillRule::fromMap({{"enabled", value}}).enabled, expected);
    }

    // Unlike the tolerant numeric columns, these columns accept only one kind of value: a wrong
    // kind, even one as convertible as 1.0 or the text 1, is expected to throw RecordTypeError
    // instead of being coerced.
    void fromMapRejectsWronglyTypedStrictColumns_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("id text") << "id" << QVariant(QStringLiteral("1"));
        QTest::newRow("id real") << "id" << QVariant(1.0);
        QTest::newRow("note number") << "note" << QVariant(5);
        QTest::newRow("repeat mode number") << "repeat_mode" << QVariant(1);
        QTest::newRow("once text") << "once_at_ms" << QVariant(QStringLiteral("x"));
        QTest::newRow("mask real") << "weekdays_mask" << QVariant(4.0);
        QTest::newRow("last generated bool") << "last_generated_at" << QVariant(true);
        QTest::newRow("next due text") << "next_due_at" << QVariant(QStringLiteral("1"));
    }

    void fromMapRejectsWronglyTypedStrictColumns()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, ScheduledBillRule::fromMap({{column, value}}));
    }

    // Every field gets a value apart from onceAtMs, so the round trip can catch any column that is
    // dropped or misread.
    void toMapRoundTrips()
    {
        ScheduledBillRule r;
        r.id = 7;
        r.accountBookId = 2;
        r.categoryId = -3;
        r.amount = 12.0;
        r.isExpense = true;
        r.note = QStringLiteral("房租");
        r.repeatMode = Mode::customWeekly;
        r.hour = 21;
        r.minute = 5;
        r.weekdaysMask = 0b1010101;
        r.enabled = false;
        r.lastGeneratedAt = 100;
        r.nextDueAt = 200;
        r.createdAt = 10;
        r.updatedAt = 20;
        const SqlRow map = r.toMap();
        // toMap writes the columns in this fixed order, with id first when it is set.
        QCOMPARE(map.columns(), (QStringList{"id", "account_book_id", "category_id", "amount", "is_expense", "note",
                                             "repeat_mode", "hour", "minute", "once_at_ms", "weekdays_mask", "enabled",
                                             "last_generated_at", "next_due_at", "created_at", "updated_at"}));
        // Stored forms: the repeat mode as its snake_case name, amount as a double, both flags as
        // qint64 1 or 0 rather than bool, and an unset onceAtMs as a null value instead of a
        // missing key.
        QCOMPARE(map.value("repeat_mode").toString(), QStringLiteral("custom_weekly"));
        QCOMPARE(map.value("amount").typeId(), QMetaType::Double);
        QCOMPARE(map.value("is_expense"), QVariant(qint64(1)));
        QCOMPARE(map.value("enabled"), QVariant(qint64(0)));
        QVERIFY(map.value("once_at_ms").isNull());
        // Reading the map back must give an equal rule with the same hash, so toMap and fromMap
        // agree on every field, the non-ASCII note included.
        const auto back = ScheduledBillRule::fromMap(map);
        QCOMPARE(back, r);
        QCOMPARE(qHash(back), qHash(r));
    }

    // Without an id the id key is left out entirely, giving 15 of the 16 columns, while other
    // unset fields such as next_due_at are still written as nulls.
    void toMapWithoutIdHasNoIdKey()
    {
        ScheduledBillRule r;
        const SqlRow map = r.toMap();
        QVERIFY(!map.contains("id"));
        QVERIFY(map.contains("next_due_at"));
        QVERIFY(map.value("next_due_at").isNull());
        QCOMPARE(map.size(), 15);
    }

    // Equality covers every field, including lastGeneratedAt, and compares amount as a double, so
    // a NaN amount makes a rule unequal to itself.
    void equalityCoversEveryField()
    {
        ScheduledBillRule a;
        a.amount = 5;
        ScheduledBillRule b = a;
        QCOMPARE(a, b);
        b.lastGeneratedAt = 1;
        QVERIFY(a != b);
        b = a;
        b.note = QString();
        QVERIFY(a != b); // an empty note is not "no note"
        a.amount = std::nan("");
        QVERIFY(!(a == a));
    }

    void copyWithChangesOnlyNamedFields()
    {
        // Fixes the clock at 5000 ms so the updatedAt that copyWith stamps can be checked.
        ScopedClock clock(5'000);
        ScheduledBillRule r = rule(Mode::customWeekly, 9, 30, 123, 4);
        r.id = 1;
        r.nextDueAt = 77;
        r.updatedAt = 1;
        r.createdAt = 1;

        // clearNextDueAt wins over a nextDueAt given in the same call, and with no updatedAt
        // passed the copy takes the clock time 5000.
        const auto cleared = r.copyWith({.nextDueAt = 999, .clearNextDueAt = true});
        QCOMPARE(cleared.nextDueAt, std::nullopt);
        QCOMPARE(cleared.updatedAt, 5'000);
        QCOMPARE(cleared.weekdaysMask, std::optional<qint64>(4));

        // Named fields replace their values, including an explicit updatedAt of 42, while unnamed
        // ones such as onceAtMs, createdAt and hour are copied from r.
        const auto changed = r.copyWith(
            {.id = 9, .enabled = false, .weekdaysMask = 8, .lastGeneratedAt = 55, .nextDueAt = 66, .updatedAt = 42});
        QCOMPARE(changed.id, std::optional<qint64>(9));
        QCOMPARE(changed.enabled, false);
        QCOMPARE(changed.weekdaysMask, std::optional<qint64>(8));
        QCOMPARE(changed.lastGeneratedAt, std::optional<qint64>(55));
        QCOMPARE(changed.nextDueAt, std::optional<qint64>(66));
        QCOMPARE(changed.updatedAt, 42);
        QCOMPARE(changed.onceAtMs, r.onceAtMs);
        QCOMPARE(changed.createdAt, r.createdAt);
        QCOMPARE(changed.hour, r.hour);

        // An empty change set keeps nextDueAt 77 but still restamps updatedAt from 1 to the clock
        // time 5000.
        const auto kept = r.copyWith({});
        QCOMPARE(kept.nextDueAt, std::optional<qint64>(77));
        QCOMPARE(kept.updatedAt, 5'000);
    }

    // 2025-06-01 is a Sunday; 06-04 Wednesday, 06-06 Friday, 06-07 Saturday.
    void nextTrigger_data()
    {
        // Each row gives the rule's mode, time, onceAt and mask, the start time from and the
        // expected local trigger; onceAt and mask use none for no value.
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<qint64>("onceAt");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("expected"); // invalid: none

        // A default QDateTime is invalid and marks rows where no trigger is expected.
        const QDateTime noneAt;
        // The trigger must come strictly after from: at exactly 08:00, or 1 ms later, the next one
        // is the following day, also across month, leap February and year ends.
        QTest::newRow("daily before the time")
            << Mode::daily << 8 << 0 << none << none << local(2025, 6, 4, 7, 59, 59) << local(2025, 6, 4, 8, 0);
        QTest::newRow("daily exactly at the time")
            << Mode::daily << 8 << 0 << none << none << local(2025, 6, 4, 8, 0) << local(2025, 6, 5, 8, 0);
        QTest::newRow("daily a millisecond after")
            << Mode::daily << 8 << 0 << none << none << local(2025, 6, 4, 8, 0, 0, 1) << local(2025, 6, 5, 8, 0);
        QTest::newRow("daily across the month end")
            << Mode::daily << 8 << 0 << none << none << local(2025, 6, 30, 9, 0) << local(2025, 7, 1, 8, 0);
        QTest::newRow("daily across february end")
            << Mode::daily << 8 << 0 << none << none << local(2024, 2, 28, 9, 0) << local(2024, 2, 29, 8, 0);
        QTest::newRow("daily across the year end")
            << Mode::daily << 8 << 0 << none << none << local(2025, 12, 31, 23, 59) << local(2026, 1, 1, 8, 0);
        // Hour and minute are not clamped but added to midnight: from 10:00 on 4 June, hour 25
        // gives 01:00 on 5 June, 23:90 gives 00:30 on 5 June, and 0:-30 counted from 5 June's
        // midnight gives 23:30 on 4 June.
        QTest::newRow("daily hour 25 is one the next morning")
            << Mode::daily << 25 << 0 << none << none << local(2025, 6, 4, 10, 0) << local(2025, 6, 5, 1, 0);
        QTest::newRow("daily minute 90 carries into the hour")
            << Mode::daily << 23 << 90 << none << none << local(2025, 6, 4, 10, 0) << local(2025, 6, 5, 0, 30);
        QTest::newRow("daily negative minute carries back a day")
            << Mode::daily << 0 << -30 << none << none << local(2025, 6, 4, 10, 0) << local(2025, 6, 4, 23, 30);

        // onceAt lies 45.5 s into 10:30 and is cut to the minute, so 10:30:00 fires from any
        // earlier start, even 2020, but not from 10:30:00 or later in that minute.
        const qint64 onceAt = localMs(2025, 6, 4, 10, 30, 45, 500);
        QTest::newRow("once before the minute")
            << Mode::once << 0 << 0 << onceAt << none << local(2025, 6, 4, 10, 29, 59) << local(2025, 6, 4, 10, 30);
        QTest::newRow("once at the minute")
            << Mode::once << 0 << 0 << onceAt << none << local(2025, 6, 4, 10, 30) << noneAt;
        QTest::newRow("once within the minute")
            << Mode::once << 0 << 0 << onceAt << none << local(2025, 6, 4, 10, 30, 10) << noneAt;
        QTest::newRow("once long before")
            << Mode::once << 0 << 0 << onceAt << none << local(2020, 1, 1) << local(2025, 6, 4, 10, 30);
        // Once mode ignores hour and minute and needs onceAtMs; without it there is no trigger.
        QTest::newRow("once without time") << Mode::once << 8 << 0 << none << none << local(2025, 6, 4) << noneAt;

        // singleRestWorkdays fires Monday to Saturday: after 09:00 on Saturday 7 June the next is
        // Monday 9 June, while before 09:00 Saturday still fires that day.
        QTest::newRow("six days from saturday after the time") << Mode::singleRestWorkdays << 9 << 0 << none << none
                                                               << local(2025, 6, 7, 10, 0) << local(2025, 6, 9, 9, 0);
        QTest::newRow("six days on saturday before the time")
            << Mode::singleRestWorkdays << 9 << 0 << none << none << local(2025, 6, 7, 8, 0) << local(2025, 6, 7, 9, 0);
        QTest::newRow("six days on sunday")
            << Mode::singleRestWorkdays << 9 << 0 << none << none << local(2025, 6, 8, 8, 0) << local(2025, 6, 9, 9, 0);
        // doubleRestWorkdays skips Saturday and Sunday, e.g. after Friday 6 June 10:00 the next is
        // Monday 9 June 09:00; it ignores the mask, so mask 64 still gives Thursday 5 June.
        QTest::newRow("five days from friday after the time") << Mode::doubleRestWorkdays << 9 << 0 << none << none
                                                              << local(2025, 6, 6, 10, 0) << local(2025, 6, 9, 9, 0);
        QTest::newRow("five days on saturday")
            << Mode::doubleRestWorkdays << 9 << 0 << none << none << local(2025, 6, 7, 8, 0) << local(2025, 6, 9, 9, 0);
        QTest::newRow("five days across the month end") << Mode::doubleRestWorkdays << 9 << 0 << none << none
                                                        << local(2025, 5, 30, 12, 0) << local(2025, 6, 2, 9, 0);
        QTest::newRow("five days ignore the mask") << Mode::doubleRestWorkdays << 9 << 0 << none << qint64(64)
                                                   << local(2025, 6, 4, 10, 0) << local(2025, 6, 5, 9, 0);

        // customWeekly takes bit 0 as Monday up to bit 6 as Sunday, as the rows show: 1 Monday, 4
        // Wednesday, 16 Friday, 64 Sunday. On a chosen day at or after the time, the next match is
        // a week later.
        QTest::newRow("wednesday before the time")
            << Mode::customWeekly << 9 << 0 << none << qint64(4) << local(2025, 6, 4, 8, 0) << local(2025, 6, 4, 9, 0);
        QTest::newRow("wednesday after the time") << Mode::customWeekly << 9 << 0 << none << qint64(4)
                                                  << local(2025, 6, 4, 10, 0) << local(2025, 6, 11, 9, 0);
        QTest::newRow("wednesday exactly at the time")
            << Mode::customWeekly << 9 << 0 << none << qint64(4) << local(2025, 6, 4, 9, 0) << local(2025, 6, 11, 9, 0);
        QTest::newRow("sunday after the time") << Mode::customWeekly << 9 << 0 << none << qint64(64)
                                               << local(2025, 6, 1, 10, 0) << local(2025, 6, 8, 9, 0);
        QTest::newRow("monday across the month end") << Mode::customWeekly << 9 << 0 << none << qint64(1)
                                                     << local(2025, 5, 31, 10, 0) << local(2025, 6, 2, 9, 0);
        QTest::newRow("friday across the year end") << Mode::customWeekly << 9 << 0 << none << qint64(16)
                                                    << local(2025, 12, 31, 10, 0) << local(2026, 1, 2, 9, 0);
        // With Monday and Friday set, from Wednesday 4 June the nearer Friday 6 June wins.
        QTest::newRow("several days take the nearest") << Mode::customWeekly << 9 << 0 << none << qint64(1 | 16)
                                                       << local(2025, 6, 4, 10, 0) << local(2025, 6, 6, 9, 0);
        // A zero mask, no mask, or only bit 7 (128) selects no weekday and so gives no trigger;
        // bit 7 is ignored when a weekday bit is also set.
        QTest::newRow("mask zero") << Mode::customWeekly << 9 << 0 << none << qint64(0) << local(2025, 6, 4) << noneAt;
        QTest::newRow("no mask") << Mode::customWeekly << 9 << 0 << none << none << local(2025, 6, 4) << noneAt;
        QTest::newRow("mask without weekdays")
            << Mode::customWeekly << 9 << 0 << none << qint64(128) << local(2025, 6, 4) << noneAt;
        QTest::newRow("mask beyond the week keeps its weekdays")
            << Mode::customWeekly << 9 << 0 << none << qint64(128 | 4) << local(2025, 6, 4, 10, 0)
            << local(2025, 6, 11, 9, 0);
        // The weekday is checked on the day the time is counted from, not the day it lands on:
        // hour 25 on Wednesday fires at 01:00 Thursday 5 June.
        QTest::newRow("weekly hour 25 counts the day it is set on")
            << Mode::customWeekly << 25 << 0 << none << qint64(4) << local(2025, 6, 4, 10, 0)
            << local(2025, 6, 5, 1, 0);
    }

    void nextTrigger()
    {
        QFETCH(Mode, mode);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(qint64, onceAt);
        QFETCH(qint64, mask);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, expected);
        // opt turns the none markers back into nullopt for the rule's optional fields.
        const auto r = rule(mode, hour, minute, opt(onceAt), opt(mask));
        const auto trigger = r.nextTriggerAfter(from);
        // The QDateTime and millisecond forms must agree, both being nullopt when no trigger is
        // expected.
        if (!expected.isValid()) {
            QCOMPARE(trigger, std::nullopt);
            QCOMPARE(r.nextTriggerMsAfter(from), std::nullopt);
            return;
        }
        QVERIFY(trigger.has_value());
        QCOMPARE(trigger->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        // The result is compared as an instant and must be in local time whatever the start.
        QCOMPARE(trigger->timeSpec(), Qt::LocalTime);
        QCOMPARE(r.nextTriggerMsAfter(from), std::optional(expected.toMSecsSinceEpoch()));
    }

    // from is taken as an instant in any zone, so a UTC start is converted to the local day before
    // the next 08:00 is found.
    void nextTriggerTakesAnyZoneForFrom()
    {
        const auto r = rule(Mode::daily, 8, 0);
        // 23:30 UTC on 3 June is 07:30 on 4 June in Shanghai.
        const QDateTime from(QDate(2025, 6, 3), QTime(23, 30), Qt::UTC);
        QCOMPARE(r.nextTriggerMsAfter(from), std::optional(localMs(2025, 6, 4, 8, 0)));
    }

    // With no argument the start is the clock's now; at exactly 08:00 that gives the next day's
    // 08:00, following the strictly-after rule.
    void nextTriggerDefaultsToNow()
    {
        ScopedClock clock(localMs(2025, 6, 4, 8, 0));
        QCOMPARE(rule(Mode::daily, 8, 0).nextTriggerMsAfter(), std::optional(localMs(2025, 6, 5, 8, 0)));
    }

    // New York: clocks jump from 02:00 to 03:00 on 10 March 2024 and fall back from
    // 02:00 to 01:00 on 3 November 2024.
    void nextTriggerKeepsWallTimeAcrossDaylightSaving_data()
    {
        // Start and expected times are UTC epoch milliseconds, so each row pins exact instants
        // whatever the host zone; New York is UTC-5 in winter and UTC-4 in summer.
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<qint64>("onceAt");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<qint64>("fromUtc");
        QTest::addColumn<qint64>("expectedUtc");

        const auto utc = [](int y, int mo, int d, int h, int mi = 0, int s = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
        };
        // 09:00 EST 9 March -> 08:00 EDT 10 March, 23 hours later.
        QTest::newRow("daily over the spring jump")
            << Mode::daily << 8 << 0 << none << none << utc(2024, 3, 9, 14) << utc(2024, 3, 10, 12);
        // 02:30 does not exist on 10 March: taken as 03:30 EDT.
        QTest::newRow("daily in the skipped hour")
            << Mode::daily << 2 << 30 << none << none << utc(2024, 3, 9, 8, 0) << utc(2024, 3, 10, 7, 30);
        // 09:00 EDT 2 November -> 08:00 EST 3 November, 25 hours later.
        QTest::newRow("daily over the autumn fall back")
            << Mode::daily << 8 << 0 << none << none << utc(2024, 11, 2, 13) << utc(2024, 11, 3, 13);
        // 01:30 occurs twice on 3 November; from 01:00 EDT the first (EDT) one fires.
        QTest::newRow("daily twice-occurring time fires at the first")
            << Mode::daily << 1 << 30 << none << none << utc(2024, 11, 3, 5, 0) << utc(2024, 11, 3, 5, 30);
        // From 01:45 EDT the day's 01:30 has passed; the EST repeat does not fire again.
        QTest::newRow("daily twice-occurring time fires once a day")
            << Mode::daily << 1 << 30 << none << none << utc(2024, 11, 3, 5, 45) << utc(2024, 11, 4, 6, 30);
        // Saturday 2 November 10:00 EDT, Mondays at 09:00: 4 November 09:00 EST.
        QTest::newRow("weekly over the autumn fall back")
            << Mode::customWeekly << 9 << 0 << none << qint64(1) << utc(2024, 11, 2, 14) << utc(2024, 11, 4, 14);
        // Saturday 9 March 10:00 EST, Mondays: 11 March 09:00 EDT.
        QTest::newRow("weekly over the spring jump")
            << Mode::customWeekly << 9 << 0 << none << qint64(1) << utc(2024, 3, 9, 15) << utc(2024, 3, 11, 13);
        // The second 01:30 (EST, 06:30 UTC) cut to the minute stays the second one.
        QTest::newRow("once in the repeated hour") << Mode::once << 0 << 0 << utc(2024, 11, 3, 6, 30, 45) << none
                                                   << utc(2024, 11, 3, 5, 0) << utc(2024, 11, 3, 6, 30);
    }

    void nextTriggerKeepsWallTimeAcrossDaylightSaving()
    {
        QFETCH(Mode, mode);
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(qint64, onceAt);
        QFETCH(qint64, mask);
        QFETCH(qint64, fromUtc);
        QFETCH(qint64, expectedUtc);
        // The zone is set before the rule computes anything and restored when zone leaves scope at
        // the end of each row.
        ScopedTimeZone zone("America/New_York");
        const auto r = rule(mode, hour, minute, opt(onceAt), opt(mask));
        QCOMPARE(r.nextTriggerMsAfter(QDateTime::fromMSecsSinceEpoch(fromUtc, Qt::UTC)), std::optional(expectedUtc));
    }
};

QTEST_GUILESS_MAIN(TestScheduledBillRule)
#include "tst_scheduled_bill_rule.moc"
