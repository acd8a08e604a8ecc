/*
 * Tests AccountingService's totals, counts and grouped sums against bills written straight into a
 * temporary database. Each test adds three books, inserts Bill rows through insertBill, then
 * compares the service's results with lists built by stats in the expected order. Ranges are
 * half-open, from start inclusive to end exclusive. Date keys are expected to come from the local
 * calendar date of each bill. The last test switches the process time zone with ScopedTimeZone and
 * checks every key against referenceKey, an independent computation, around midnights and clock
 * changes.
 */
#include "domain/accounting/accounting_service.h"
#include "support/temp_database.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include <ctime>
#include <map>
#include <optional>
#include <random>

using namespace tarnu;
using tarnu::test::TempDatabase;

namespace {

// Turns a local wall-clock time into epoch milliseconds, so bill times and range bounds agree with
// the local-date keys the service is expected to produce.
qint64 localMs(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::LocalTime).toMSecsSinceEpoch();
}

// One bill_records row as the tests need it; deleted defaults to false, so most initializers leave
// it out.
struct Bill
{
    qint64 bookId;
    QString categoryName;
    double amount;
    bool isExpense;
    // Epoch milliseconds; it decides both whether a bill falls in a range and which date key it
    // gets.
    qint64 createdAt;
    bool deleted = false;
};

// category_id is fixed at -1 and the icon is constant, so category grouping can only tell bills
// apart by category_name. A deleted bill also gets deleted_at set to its creation time; a live
// bill gets null.
qint64 insertBill(AppDatabase &db, const Bill &bill)
{
    return db.insert(QStringLiteral("bill_records"),
                     {{QStringLiteral("account_book_id"), bill.bookId},
                      {QStringLiteral("category_id"), -1},
                      {QStringLiteral("category_name"), bill.categoryName},
                      {QStringLiteral("category_icon"), QStringLiteral("📝")},
                      {QStringLiteral("amount"), bill.amount},
                      {QStringLiteral("is_expense"), bill.isExpense ? 1 : 0},
                      {QStringLiteral("created_at"), bill.createdAt},
                      {QStringLiteral("is_deleted"), bill.deleted ? 1 : 0},
                      {QStringLiteral("deleted_at"), bill.deleted ? QVariant(bill.createdAt) : QVariant()}});
}

// Books 1, 2 and 3, which the bills point at.
void addBooks(AppDatabase &db)
{
    for (int i = 1; i <= 3; ++i)
        db.insert(QStringLiteral("account_books"), {{QStringLiteral("name"), QStringLiteral("账本%1").arg(i)},
                                                    {QStringLiteral("created_at"), i},
                                                    {QStringLiteral("updated_at"), i}});
}

// Keeps the entries in the order given; the comparisons check order as well as keys and amounts.
AccountingStats stats(std::initializer_list<std::pair<QString, double>> entries)
{
    AccountingStats result;
    for (const auto &[key, amount] : entries)
        result.append({key, amount});
    return result;
}

// Expected key for an instant: its local date as "yyyy", "yyyy-MM" or "yyyy-MM-dd". Any
// granularity other than exactly "year" or "month" falls through to the day form. For example, 31
// Dec 2026 23:59:59.999 gives "2026", "2026-12" and "2026-12-31".
QString referenceKey(qint64 at, const QString &granularity)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime).date();
    if (granularity == QLatin1String("year"))
        return day.toString(QStringLiteral("yyyy"));
    if (granularity == QLatin1String("month"))
        return day.toString(QStringLiteral("yyyy-MM"));
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Switches the process's local time zone for the life of the object.
class ScopedTimeZone
{
public:
    // tzset is needed after changing TZ, because the C library caches the zone until tzset is
    // called again.
    explicit ScopedTimeZone(const QByteArray &zone)
        : m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts back the TZ value saved at construction, so later tests run in the zone the process
    // started with.
    ~ScopedTimeZone()
    {
        qputenv("TZ", m_previous);
        tzset();
    }
    // A copy would restore TZ a second time, so copying is disabled.
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray m_previous;
};

} // namespace

// Lets QList<Bill> be used as a QTest data column.
Q_DECLARE_METATYPE(Bill)

namespace tarnu {
// Found by argument-dependent lookup, so QCOMPARE failures print each entry as "key = amount".
// Seventeen significant digits are enough to tell any two different doubles apart.
char *toString(const AccountingStatsEntry &entry)
{
    return QTest::toString(QStringLiteral("%1 = %2").arg(entry.key).arg(entry.amount, 0, 'g', 17));
}
} // namespace tarnu

class TestAccountingStats : public QObject
{
    Q_OBJECT

private slots:
    // The single bill on 1 January lies before the February–March range. Every query should
    // therefore return an empty list, a zero total or a zero count.
    void emptyRangeGivesEmptyResults()
    {
        TempDatabase temp;
        addBooks(temp.db());
        AccountingService service;
        insertBill(temp.db(), {1, QStringLiteral("宠物"), 10.0, true, localMs(2026, 1, 1)});
        const qint64 start = localMs(2026, 2, 1);
        const qint64 end = localMs(2026, 3, 1);
        QVERIFY(service.getStatsByCategory(std::nullopt, start, end, std::nullopt).isEmpty());
        QVERIFY(service.getStatsByCategory(std::nullopt, start, end, true).isEmpty());
        QVERIFY(service.getStatsByDateRange(std::nullopt, start, end, QStringLiteral("day"), std::nullopt).isEmpty());
        QCOMPARE(service.getTotalAmountByDateRange(std::nullopt, start, end, true), 0.0);
        QCOMPARE(service.getBillRecordCountByRange(std::nullopt, start, end, true), 0);
        QVERIFY(service.getBillRecordsFiltered(std::nullopt, start, end).isEmpty());
    }

    // With equal sums, the category whose latest bill is newest comes first. In the first row
    // traffic (30+20) and food (50) both total 50, and traffic's last bill at +3000 is newer than
    // food's at +2000, so traffic leads. The second row swaps the times and so swaps the order.
    void categorySumsLargestFirst_data()
    {
        QTest::addColumn<QList<Bill>>("bills");
        QTest::addColumn<AccountingStats>("expected");

        const qint64 day = localMs(2026, 4, 10, 9);
        const QString traffic = QStringLiteral("交通出行");
        const QString food = QStringLiteral("餐饮美食");
        QTest::newRow("equal-sums-newest-name-first-traffic") << QList<Bill>{{1, traffic, 30.0, true, day + 1'000},
                                                                             {1, food, 50.0, true, day + 2'000},
                                                                             {1, traffic, 20.0, true, day + 3'000}}
                                                              << stats({{traffic, 50.0}, {food, 50.0}});
        QTest::newRow("equal-sums-newest-name-first-food") << QList<Bill>{{1, traffic, 30.0, true, day + 1'000},
                                                                          {1, traffic, 20.0, true, day + 2'000},
                                                                          {1, food, 50.0, true, day + 3'000}}
                                                           << stats({{food, 50.0}, {traffic, 50.0}});
        QTest::newRow("larger-sum-first") << QList<Bill>{{1, QStringLiteral("保险"), 40.0, true, day + 1'000},
                                                         {1, QStringLiteral("宠物"), 10.0, true, day + 2'000}}
                                          << stats({{QStringLiteral("保险"), 40.0}, {QStringLiteral("宠物"), 10.0}});
        // Bills of different categories bearing the same stored name are summed together.
        QTest::newRow("same-name-summed") << QList<Bill>{{1, QStringLiteral("其他"), 1.5, true, day + 1'000},
                                                         {2, QStringLiteral("其他"), 2.25, false, day + 2'000},
                                                         {1, QStringLiteral("退款"), 3.0, false, day + 3'000}}
                                          << stats({{QStringLiteral("其他"), 3.75}, {QStringLiteral("退款"), 3.0}});
        // The 500.0 bill is marked deleted, so only food's 5.0 remains.
        QTest::newRow("deleted-bills-do-not-count")
            << QList<Bill>{{1, food, 5.0, true, day + 1'000}, {1, traffic, 500.0, true, day + 2'000, true}}
            << stats({{food, 5.0}});
    }

    // Each row runs with no book list and with an empty one; both must give the same result, so an
    // empty list means all books. The one-day range covers every bill, all set just after 09:00 on
    // 10 April.
    void categorySumsLargestFirst()
    {
        QFETCH(QList<Bill>, bills);
        QFETCH(AccountingStats, expected);

        TempDatabase temp;
        addBooks(temp.db());
        for (const Bill &bill : bills)
            insertBill(temp.db(), bill);
        AccountingService service;
        QCOMPARE(service.getStatsByCategory(std::nullopt, localMs(2026, 4, 10), localMs(2026, 4, 11), std::nullopt),
                 expected);
        QCOMPARE(service.getStatsByCategory(QList<qint64>{}, localMs(2026, 4, 10), localMs(2026, 4, 11), std::nullopt),
                 expected);
    }

    // Amounts are distinct powers of ten and two, so every expected sum shows exactly which bills
    // it took in.
    void filtersByBookKindAndHalfOpenRange()
    {
        TempDatabase temp;
        addBooks(temp.db());
        AccountingService service;
        const qint64 start = localMs(2026, 6, 1);
        const qint64 end = localMs(2026, 7, 1);
        const QString food = QStringLiteral("餐饮美食");
        const QString pay = QStringLiteral("收入");
        const QList<Bill> bills{{1, food, 10.0, true, start},                 // at the start bound: in
                                {1, food, 20.0, true, end},                   // at the end bound: out
                                {1, food, 40.0, true, start - 1},             // before: out
                                {2, food, 80.0, true, start + 5'000},         // other book
                                {3, food, 160.0, true, start + 6'000},        // third book
                                {1, pay, 320.0, false, end - 1},              // income
                                {1, food, 640.0, true, start + 7'000, true}}; // deleted
        for (const Bill &bill : bills)
            insertBill(temp.db(), bill);

        // Expenses in range are 10 + 80 + 160 = 250. The bill at end, the one before start, the
        // income and the deleted bill are all left out.
        QCOMPARE(service.getTotalAmountByDateRange(std::nullopt, start, end, true), 250.0);
        // Books 1 and 2 only: 10 + 80.
        QCOMPARE(service.getTotalAmountByDateRange(QList<qint64>{1, 2}, start, end, true), 90.0);
        QCOMPARE(service.getTotalAmountByDateRange(QList<qint64>{1}, start, end, false), 320.0);
        // Three expenses in range: books 1, 2 and 3.
        QCOMPARE(service.getBillRecordCountByRange(std::nullopt, start, end, true), 3);
        QCOMPARE(service.getBillRecordCountByRange(QList<qint64>{3}, start, end, false), 0);

        // Food in books 1 and 3 is 10 + 160 = 170.
        QCOMPARE(service.getStatsByCategory(QList<qint64>{1, 3}, start, end, true), stats({{food, 170.0}}));
        QCOMPARE(service.getStatsByCategory(QList<qint64>{1, 3}, start, end, false), stats({{pay, 320.0}}));
        // With no kind filter, income and expense appear together, larger first: 320 before 10.
        QCOMPARE(service.getStatsByCategory(QList<qint64>{1}, start, end, std::nullopt),
                 stats({{pay, 320.0}, {food, 10.0}}));
        // Books 2 and 3 both fall in June: 80 + 160 = 240.
        QCOMPARE(service.getStatsByDateRange(QList<qint64>{2, 3}, start, end, QStringLiteral("month"), true),
                 stats({{QStringLiteral("2026-06"), 240.0}}));
        // end - 1 is the last millisecond of 30 June, so the income is keyed to that day.
        QCOMPARE(service.getStatsByDateRange(QList<qint64>{1}, start, end, QStringLiteral("day"), std::nullopt),
                 stats({{QStringLiteral("2026-06-01"), 10.0}, {QStringLiteral("2026-06-30"), 320.0}}));

        // Both kinds, newest first.
        const QList<BillRecord> filtered = service.getBillRecordsFiltered(QList<qint64>{1}, start, end);
        QCOMPARE(filtered.size(), 2);
        QCOMPARE(filtered.at(0).amount, 320.0);
        QCOMPARE(filtered.at(1).amount, 10.0);
        // 10, 80 and 160 from the three books, plus the income of 320.
        QCOMPARE(service.getBillRecordsFiltered(std::nullopt, start, end).size(), 4);
    }

    // Date keys come back in ascending order. Income and expense add together here because the
    // tests pass no kind.
    void dateKeys_data()
    {
        QTest::addColumn<QString>("granularity");
        QTest::addColumn<AccountingStats>("expected");

        // Bills: 31 Jan 23:30 (8.0), 1 Feb 00:10 (4.0), 5 Mar 00:30 (2.0 expense and
        // 1.0 income), 31 Dec 23:59:59.999 (0.5), 1 Jan 2027 00:00 (0.25).
        QTest::newRow("year") << QStringLiteral("year")
                              << stats({{QStringLiteral("2026"), 15.5}, {QStringLiteral("2027"), 0.25}});
        QTest::newRow("month") << QStringLiteral("month")
                               << stats({{QStringLiteral("2026-01"), 8.0},
                                         {QStringLiteral("2026-02"), 4.0},
                                         {QStringLiteral("2026-03"), 3.0},
                                         {QStringLiteral("2026-12"), 0.5},
                                         {QStringLiteral("2027-01"), 0.25}});
        const AccountingStats days = stats({{QStringLiteral("2026-01-31"), 8.0},
                                            {QStringLiteral("2026-02-01"), 4.0},
                                            {QStringLiteral("2026-03-05"), 3.0},
                                            {QStringLiteral("2026-12-31"), 0.5},
                                            {QStringLiteral("2027-01-01"), 0.25}});
        QTest::newRow("day") << QStringLiteral("day") << days;
        // "week" is not a recognised granularity, so the keys fall back to days.
        QTest::newRow("any-other-text-is-day") << QStringLiteral("week") << days;
        // The granularity is matched case-sensitively, so "Month" also gives day keys.
        QTest::newRow("compared-exactly") << QStringLiteral("Month") << days;
    }

    void dateKeys()
    {
        QFETCH(QString, granularity);
        QFETCH(AccountingStats, expected);

        TempDatabase temp;
        addBooks(temp.db());
        const QString food = QStringLiteral("餐饮美食");
        for (const Bill &bill : QList<Bill>{{1, food, 8.0, true, localMs(2026, 1, 31, 23, 30)},
                                            {1, food, 4.0, true, localMs(2026, 2, 1, 0, 10)},
                                            {1, food, 2.0, true, localMs(2026, 3, 5, 0, 30)},
                                            {2, QStringLiteral("收入"), 1.0, false, localMs(2026, 3, 5, 0, 40)},
                                            {1, food, 0.5, true, localMs(2026, 12, 31, 23, 59, 59, 999)},
                                            {1, food, 0.25, true, localMs(2027, 1, 1)}})
            insertBill(temp.db(), bill);

        AccountingService service;
        // The range from 1 January 2026 to 1 February 2027 covers all six bills.
        QCOMPARE(service.getStatsByDateRange(std::nullopt, localMs(2026, 1, 1), localMs(2027, 2, 1), granularity,
                                             std::nullopt),
                 expected);
    }

    void dayKeyIsTheLocalDate()
    {
        // 00:30 on 5 March in Shanghai is still 4 March in UTC.
        const qint64 at = localMs(2026, 3, 5, 0, 30);
        // This holds only if local time is more than half an hour ahead of UTC. It makes sure the
        // expected key tells the local date apart from the UTC date.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).date(), QDate(2026, 3, 4));
        TempDatabase temp;
        addBooks(temp.db());
        insertBill(temp.db(), {1, QStringLiteral("宠物"), 7.0, true, at});
        AccountingService service;
        // The range from epoch 0 to one millisecond past the bill takes it in.
        QCOMPARE(service.getStatsByDateRange(std::nullopt, 0, at + 1, QStringLiteral("day"), true),
                 stats({{QStringLiteral("2026-03-05"), 7.0}}));
    }

    // Each row gives a zone name for TZ and the inclusive span of years to fill with bills.
    void dateKeysFollowLocalClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("firstYear");
        QTest::addColumn<int>("lastYear");
        // Clock changes QTimeZone does not list (it stops in 2037), as UTC instants.
        QTest::addColumn<QList<qint64>>("unlistedChanges");

        QTest::newRow("shanghai-summer-time-years") << QByteArray("Asia/Shanghai") << 1985 << 1992 << QList<qint64>{};
        // Eighty years of clock changes: more than one statement's worth of offsets.
        QTest::newRow("new-york-decades") << QByteArray("America/New_York") << 1950 << 2030 << QList<qint64>{};
        QTest::newRow("kolkata-half-hour") << QByteArray("Asia/Kolkata") << 2024 << 2026 << QList<qint64>{};
        QTest::newRow("lord-howe-half-hour-summer")
            << QByteArray("Australia/Lord_Howe") << 2022 << 2026 << QList<qint64>{};
        // The day-of-week steps below find the last Sunday of each month.
        QList<qint64> berlinChanges; // 01:00 UTC on the last Sundays of March and October
        for (int year = 2036; year <= 2041; ++year) {
            for (int month : {3, 10}) {
                const QDate last(year, month, 31);
                // dayOfWeek runs from Monday = 1 to Sunday = 7, so % 7 gives the number of days
                // back to Sunday, or 0 if the 31st is a Sunday. If the 31st is a Wednesday (3),
                // this steps back to the 28th.
                const QDate sunday = last.addDays(-(last.dayOfWeek() % 7));
                berlinChanges.append(QDateTime(sunday, QTime(1, 0), Qt::UTC).toMSecsSinceEpoch());
            }
        }
        QTest::newRow("berlin-after-2037") << QByteArray("Europe/Berlin") << 2036 << 2041 << berlinChanges;
        QTest::newRow("apia-skipped-day") << QByteArray("Pacific/Apia") << 2011 << 2012 << QList<qint64>{};
    }

    // Fills the year span with bills at random times, around local midnights and around the zone's
    // clock changes. It then requires every year, month and day sum from the service to match
    // referenceKey exactly, in ascending key order.
    void dateKeysFollowLocalClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(int, firstYear);
        QFETCH(int, lastYear);
        QFETCH(QList<qint64>, unlistedChanges);

        // Stays in effect until the test returns, so the whole database and service run happen in
        // this zone.
        ScopedTimeZone timeZone(zone);
        // Checks that Qt sees the switched zone; otherwise the test would quietly check the
        // previous one.
        QCOMPARE(QTimeZone::systemTimeZoneId(), zone);
        TempDatabase temp;
        addBooks(temp.db());

        // Bills a few minutes either side of local midnights and of the zone's clock
        // changes, plus some anywhere; amounts in quarters so every sum is exact.
        std::mt19937 random(20260101u + quint32(firstYear));
        const qint64 rangeStart = localMs(firstYear, 1, 1);
        const qint64 rangeEnd = localMs(lastYear + 1, 1, 1);
        QList<qint64> moments;
        std::uniform_int_distribution<qint64> anywhere(rangeStart, rangeEnd - 1);
        std::uniform_int_distribution<qint64> nearby(-3 * 3'600'000, 3 * 3'600'000);
        // Number of calendar days in the span. whichDay picks one of them so a bill can be placed
        // near its midnight.
        const int days = int(QDate(firstYear, 1, 1).daysTo(QDate(lastYear + 1, 1, 1)));
        std::uniform_int_distribution<int> whichDay(0, days - 1);
        // The first and last millisecond of the span test both edges of the range.
        moments << rangeStart << rangeEnd - 1;
        for (int i = 0; i < 300; ++i) {
            moments.append(anywhere(random));
            const QDate day = QDate(firstYear, 1, 1).addDays(whichDay(random));
            // startOfDay gives the first existing moment of a day whose local midnight a clock
            // change skips. The offset of up to three hours either way then puts the bill just
            // before or after it.
            moments.append(day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch() + nearby(random));
        }
        const QTimeZone local = QTimeZone::systemTimeZone();
        const auto transitions = local.transitions(QDateTime::fromMSecsSinceEpoch(rangeStart, Qt::UTC),
                                                   QDateTime::fromMSecsSinceEpoch(rangeEnd, Qt::UTC));
        QList<qint64> changes = unlistedChanges;
        for (const QTimeZone::OffsetData &transition : transitions)
            changes.append(transition.atUtc.toMSecsSinceEpoch());
        // Moments at, one millisecond either side of, and up to an hour past each change hit the
        // hours that a change repeats or skips.
        for (const qint64 at : changes) {
            for (const qint64 delta : {-3'600'001LL, -1LL, 0LL, 1LL, 1'800'000LL, 3'600'000LL})
                moments.append(at + delta);
        }

        // Amounts of 0.25 to 1000 in quarters add exactly in binary floating point. The sums
        // therefore match whatever order the service adds them in, and can be compared with ==.
        std::uniform_int_distribution<int> quarters(1, 4000);
        // std::map keeps keys in ascending order, the order the service returns them in.
        std::map<QString, std::map<QString, double>> expected; // granularity -> key -> sum
        // All bills are inserted inside one transaction.
        temp.db().transaction([&](AppDatabase &tx) {
            for (const qint64 at : moments) {
                // Offsets near the span's edges can fall outside the half-open range; those
                // moments get no bill.
                if (at < rangeStart || at >= rangeEnd)
                    continue;
                const double amount = quarters(random) / 4.0;
                insertBill(tx, {1, QStringLiteral("餐饮美食"), amount, true, at});
                for (const QString &granularity :
                     {QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day")})
                    expected[granularity][referenceKey(at, granularity)] += amount;
            }
        });

        AccountingService service;
        for (const QString &granularity : {QStringLiteral("year"), QStringLiteral("month"), QStringLiteral("day")}) {
            AccountingStats reference;
            for (const auto &[key, sum] : expected[granularity])
                reference.append({key, sum});
            const AccountingStats actual =
                service.getStatsByDateRange(std::nullopt, rangeStart, rangeEnd, granularity, std::nullopt);
            // Logs the first entry that differs before the checks below fail, which helps when the
            // lists run to thousands of day keys.
            if (actual != reference) {
                for (qsizetype i = 0; i < qMin(actual.size(), reference.size()); ++i) {
                    if (!(actual.at(i) == reference.at(i))) {
                        qWarning() << granularity << "first difference at" << i << actual.at(i).key
                                   << actual.at(i).amount << reference.at(i).key << reference.at(i).amount;
                        break;
                    }
                }
            }
            // Checking sizes first gives a readable message when a key is missing or extra.
            QCOMPARE(actual.size(), reference.size());
            QVERIFY(actual == reference);
        }
    }
};

QTEST_GUILESS_MAIN(TestAccountingStats)
#include "tst_accounting_stats.moc"
