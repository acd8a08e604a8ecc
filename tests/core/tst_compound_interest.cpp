/*
 * Checks CompoundInterestCalculator::calculate, which grows a balance period by period until it
 * reaches a target. It returns a schedule of PeriodRecord rows with totals, or no result and a
 * Failure reason. The period follows the rate's unit: a yearly rate steps a year at a time and
 * counts a monthly contribution twelve times, while a monthly rate steps monthly and adds a yearly
 * contribution every twelfth month. The later tests check PeriodRecord's JSON form, which must
 * keep every double bit for bit and refuse rows of the wrong shape, and InvestmentParams equality,
 * hashing and the wan conversion.
 */
#include "core/utils/compound_interest_calculator.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <limits>

using namespace tarnu;

namespace {

// Builds InvestmentParams by aggregate initialisation, so the argument order must match the
// struct's field order: initial amount, contribution, rate in per cent, target, then the flags for
// a monthly contribution, a monthly rate and a target given in wan.
InvestmentParams params(double initial, double contribution, double rate, double target, bool contributionMonthly,
                        bool rateMonthly, bool targetWan)
{
    return {initial, contribution, rate, target, contributionMonthly, rateMonthly, targetWan};
}

} // namespace

class TestCompoundInterest : public QObject
{
    Q_OBJECT

private slots:
    // Expected figures come from an independent double-precision run of the same
    // rule (Python floats), so they must agree to the last bit.
    void exactTotals_data()
    {
        QTest::addColumn<InvestmentParams>("input");
        QTest::addColumn<qint64>("periods");
        QTest::addColumn<double>("principal");
        QTest::addColumn<double>("interest");
        QTest::addColumn<double>("finalAmount");
        QTest::addColumn<double>("lastStart");
        QTest::addColumn<double>("lastInterest");

        // A target of 50 wan is 500000. With a yearly rate each period is a year taking 12 × 1000,
        // so after 23 years the principal is 10000 + 23 × 12000 = 286000. The last year adds 5% of
        // 491315.18 as interest and closes at 527880.94.
        QTest::newRow("yearly-rate-monthly-contribution-wan")
            << params(10000, 1000, 5, 50, true, false, true) << qint64(23) << 286000.0 << 241880.93897945236
            << 527880.9389794524 << 491315.1799804308 << 24565.758999021542;
        QTest::newRow("monthly-rate-monthly-contribution-wan")
            << params(0, 2000, 0.5, 10, true, true, true) << qint64(45) << 90000.0 << 10648.328307873322
            << 100648.32830787332 << 98157.54060484907 << 490.78770302424533;
        // A monthly 0.4% with a yearly 12000: 108 months hold nine contributions, one every
        // twelfth month including month 108. So the principal is 50000 + 9 × 12000 = 158000, and
        // the last row is 195979.69 + 783.92 + 12000.
        QTest::newRow("monthly-rate-yearly-contribution-wan")
            << params(50000, 12000, 0.4, 20, false, true, true) << qint64(108) << 158000.0 << 50763.60712536902
            << 208763.60712536902 << 195979.6883718815 << 783.918753487526;
        // The target is in yuan as given, and 35 years of 500 on top of 1000 gives a principal of
        // 18500.
        QTest::newRow("yearly-rate-yearly-contribution-yuan")
            << params(1000, 500, 8, 100000, false, false, false) << qint64(35) << 18500.0 << 82443.74613382386
            << 100943.74613382386 << 93003.4686424295 << 7440.27749139436;
    }

    void exactTotals()
    {
        QFETCH(InvestmentParams, input);
        QFETCH(qint64, periods);
        const auto result = CompoundInterestCalculator::calculate(input);
        QVERIFY(result);
        // The count and the number of rows must agree: there is one row per period run.
        QCOMPARE(result->periodsNeeded, periods);
        QCOMPARE(result->periodRecords.size(), periods);
        QFETCH(double, principal);
        QFETCH(double, interest);
        QFETCH(double, finalAmount);
        QFETCH(double, lastStart);
        QFETCH(double, lastInterest);
        // Exact comparisons: QCOMPARE on doubles would accept a near miss.
        QVERIFY2(result->totalPrincipal == principal, qPrintable(QString::number(result->totalPrincipal, 'g', 17)));
        QVERIFY2(result->totalInterest == interest, qPrintable(QString::number(result->totalInterest, 'g', 17)));
        QVERIFY2(result->finalAmount == finalAmount, qPrintable(QString::number(result->finalAmount, 'g', 17)));
        // The last row closes at the final amount and carries the running principal, so the
        // result's totals equal that row's own figures.
        const PeriodRecord &last = result->periodRecords.last();
        QCOMPARE(last.period, periods);
        QVERIFY(last.startBalance == lastStart);
        QVERIFY(last.interest == lastInterest);
        QVERIFY(last.endBalance == finalAmount);
        QVERIFY(last.totalPrincipal == principal);
        // Rows chain: each period opens with the previous closing balance.
        for (qsizetype i = 1; i < result->periodRecords.size(); ++i) {
            // Periods are numbered from 1 with no gaps, so row i holds period i + 1.
            QCOMPARE(result->periodRecords.at(i).period, qint64(i + 1));
            QVERIFY(result->periodRecords.at(i).startBalance == result->periodRecords.at(i - 1).endBalance);
        }
    }

    void threeMonthExample()
    {
        // One per cent a month on the opening balance, with the month's 1000 added in the same
        // period. Month 2 earns 10 on 1000 and month 3 earns 20.1 on 2010, closing at 3030.1, the
        // first closing balance at or above 3000.
        const auto result = CompoundInterestCalculator::calculate(params(0, 1000, 1, 3000, true, true, false));
        QVERIFY(result);
        // Row fields in order: period, opening balance, contribution, interest, closing balance,
        // running principal.
        const QList<PeriodRecord> expected{
            {1, 0, 1000, 0, 1000, 1000}, {2, 1000, 1000, 10, 2010, 2000}, {3, 2010, 1000, 2010 * 0.01, 3030.1, 3000}};
        QCOMPARE(result->periodRecords, expected);
        QCOMPARE(result->totalPrincipal, 3000.0);
        QVERIFY(result->finalAmount == 3030.1);
        // Total interest is checked with a tolerance, because its exact double is not pinned down
        // here.
        QVERIFY(std::abs(result->totalInterest - 30.1) < 1e-9);
    }

    void targetInWanOneYear()
    {
        // A target of 2 wan is 20000. One yearly period takes 12 × 1000 plus 5% of 10000 and
        // closes at 22500, already past it.
        const auto result = CompoundInterestCalculator::calculate(params(10000, 1000, 5, 2, true, false, true));
        QVERIFY(result);
        QCOMPARE(result->periodsNeeded, 1);
        QCOMPARE(result->periodRecords, (QList<PeriodRecord>{{1, 10000, 12000, 500, 22500, 22000}}));
    }

    void initialAlreadyAtTarget()
    {
        // A start equal to the target counts as reached: no period runs, there are no rows, and
        // the totals are the initial amount alone.
        const auto result = CompoundInterestCalculator::calculate(params(5000, 0, 0, 5000, false, false, false));
        QVERIFY(result);
        QCOMPARE(result->periodsNeeded, 0);
        QVERIFY(result->periodRecords.isEmpty());
        QCOMPARE(result->totalPrincipal, 5000.0);
        QCOMPARE(result->finalAmount, 5000.0);
        QCOMPARE(result->totalInterest, 0.0);
    }

    // A monthly rate of 0 with a yearly contribution stands still for eleven months:
    // that is progress by the rules, not a stalled loop.
    void yearlyContributionWithZeroMonthlyRate()
    {
        // Contributions land in months 12, 24 and 36, so 2500 is first passed in month 36, at
        // 3000.
        const auto result = CompoundInterestCalculator::calculate(params(0, 1000, 0, 2500, false, true, false));
        QVERIFY(result);
        QCOMPARE(result->periodsNeeded, 36);
        for (const auto &row : result->periodRecords) {
            QCOMPARE(row.contribution, row.period % 12 == 0 ? 1000.0 : 0.0);
            QCOMPARE(row.interest, 0.0);
        }
        QCOMPARE(result->finalAmount, 3000.0);
        QCOMPARE(result->totalPrincipal, 3000.0);
    }

    void contributionsOnlyWithZeroRate()
    {
        // 100 a year on top of 100 reaches 1000 exactly after nine years. Landing on the target
        // counts, so no tenth year runs.
        const auto result = CompoundInterestCalculator::calculate(params(100, 100, 0, 1000, false, false, false));
        QVERIFY(result);
        QCOMPARE(result->periodsNeeded, 9);
        QCOMPARE(result->totalInterest, 0.0);
        QCOMPARE(result->finalAmount, 1000.0);
    }

    void noResult_data()
    {
        QTest::addColumn<InvestmentParams>("input");
        QTest::addColumn<int>("reason");
        using F = CompoundInterestCalculator::Failure;
        const int invalid = int(F::InvalidInput);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("target-zero") << params(100, 100, 5, 0, true, false, false) << invalid;
        QTest::newRow("target-negative") << params(100, 100, 5, -10, true, false, false) << invalid;
        // With nothing invested the input is refused. This differs from nothing-grows below, where
        // money is present but neither a contribution nor a rate adds to it.
        QTest::newRow("nothing-invested") << params(0, 0, 5, 1000, true, false, false) << invalid;
        QTest::newRow("nothing-grows") << params(100, 0, 0, 1000, true, false, false) << int(F::NeverGrows);
        QTest::newRow("negative-rate") << params(900, 0, -1, 1000, true, false, false) << invalid;
        QTest::newRow("negative-contribution") << params(900, -10, 5, 1000, true, false, false) << invalid;
        QTest::newRow("negative-initial") << params(-100, 10, 5, 1000, true, false, false) << invalid;
        QTest::newRow("nan-rate") << params(100, 10, nan, 1000, true, false, false) << invalid;
        QTest::newRow("nan-target") << params(100, 10, 5, nan, true, false, false) << invalid;
        QTest::newRow("infinite-initial") << params(inf, 10, 5, 1000, true, false, false) << invalid;
        QTest::newRow("infinite-target") << params(100, 10, 5, inf, true, false, false) << invalid;
        // 1e305 wan times 10000 is past the largest double, so the target cannot be held in yuan.
        QTest::newRow("target-in-wan-overflows") << params(100, 10, 5, 1e305, true, false, true) << invalid;
        // Reachable in principle, but only after far more periods than any schedule holds.
        QTest::newRow("tiny-rate-huge-target")
            << params(1, 0, 1e-9, 1e9, false, false, false) << int(F::TooManyPeriods);
        // The balance overflows before it reaches the target.
        QTest::newRow("overflow") << params(1e300, 0, 1e6, 1.7e308, false, false, false) << int(F::Overflow);
    }

    void noResult()
    {
        QFETCH(InvestmentParams, input);
        QFETCH(int, reason);
        // The failure out-pointer is optional; a call without it must still give no result.
        QVERIFY(!CompoundInterestCalculator::calculate(input));
        // The reason is told apart, so a screen can name the period cap.
        auto failure = CompoundInterestCalculator::Failure::None;
        QVERIFY(!CompoundInterestCalculator::calculate(input, &failure));
        QCOMPARE(int(failure), reason);
    }

    // The cap is inclusive: a target first reached in period 1200 still has a result.
    void periodCapBoundary()
    {
        // One unit a month at no interest reaches a target of maxPeriods in exactly maxPeriods
        // months.
        const auto atCap = CompoundInterestCalculator::calculate(
            params(0, 1, 0, double(CompoundInterestCalculator::maxPeriods), true, true, false));
        QVERIFY(atCap);
        QCOMPARE(atCap->periodsNeeded, CompoundInterestCalculator::maxPeriods);
        // Starting the failure at Overflow shows that a successful call writes None rather than
        // leaving the value untouched.
        auto failure = CompoundInterestCalculator::Failure::Overflow;
        QVERIFY(CompoundInterestCalculator::calculate(
            params(0, 1, 0, double(CompoundInterestCalculator::maxPeriods), true, true, false), &failure));
        QCOMPARE(int(failure), int(CompoundInterestCalculator::Failure::None));
        // Half a unit more needs one period past the cap, so there is no result.
        QVERIFY(!CompoundInterestCalculator::calculate(
            params(0, 1, 0, double(CompoundInterestCalculator::maxPeriods) + 0.5, true, true, false)));
    }

    void periodRowJsonRoundTrip()
    {
        // These doubles are hard to carry through text: a sum with a rounding tail, a repeating
        // fraction, negative zero and the smallest denormal. Each must come back unchanged.
        const PeriodRecord row{7, 0.1 + 0.2, 1000, 1.0 / 3.0, -0.0, 5e-324};
        const OrderedJsonObject json = row.toJson();
        // Keys come out in the record's field order.
        QCOMPARE(json.keys(),
                 (QStringList{"period", "startBalance", "contribution", "interest", "endBalance", "totalPrincipal"}));
        QCOMPARE(PeriodRecord::fromJson(json), row);
        const auto result = CompoundInterestCalculator::calculate(params(10000, 1000, 5, 50, true, false, true));
        QVERIFY(result);
        const QString text = PeriodRecord::listToJsonText(result->periodRecords);
        const auto back = PeriodRecord::listFromJsonText(text);
        QCOMPARE(back.size(), result->periodRecords.size());
        for (qsizetype i = 0; i < back.size(); ++i) {
            const auto &a = back.at(i);
            const auto &b = result->periodRecords.at(i);
            QCOMPARE(a.period, b.period);
            // Bit patterns are compared, since == would treat -0.0 and 0.0 as the same.
            for (auto [x, y] : {std::pair{a.startBalance, b.startBalance},
                                {a.contribution, b.contribution},
                                {a.interest, b.interest},
                                {a.endBalance, b.endBalance},
                                {a.totalPrincipal, b.totalPrincipal}})
                QCOMPARE(std::bit_cast<quint64>(x), std::bit_cast<quint64>(y));
        }
    }

    void periodRowRefusesMalformedMaps_data()
    {
        QTest::addColumn<QString>("text");
        // Each map is refused for a value of the wrong kind, not for its number: a period written
        // 1.0 is a real, not an integer.
        QTest::newRow("period-as-real")
            << R"({"period":1.0,"startBalance":0,"contribution":0,"interest":0,"endBalance":0,"totalPrincipal":0})";
        QTest::newRow("missing-key") << R"({"period":1,"startBalance":0,"contribution":0,"interest":0,"endBalance":0})";
        QTest::newRow("text-amount")
            << R"({"period":1,"startBalance":"0","contribution":0,"interest":0,"endBalance":0,"totalPrincipal":0})";
        QTest::newRow("null-amount")
            << R"({"period":1,"startBalance":null,"contribution":0,"interest":0,"endBalance":0,"totalPrincipal":0})";
    }

    void periodRowRefusesMalformedMaps()
    {
        QFETCH(QString, text);
        const auto object = OrderedJsonValue::fromJson(text.toUtf8()).toObject();
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, PeriodRecord::fromJson(object));
        // Wrapped in brackets, the same map must also fail through the list reader, so both paths
        // apply the same checks.
        QVERIFY_THROWS_EXCEPTION(RecordTypeError,
                                 PeriodRecord::listFromJsonText(QLatin1Char('[') + text + QLatin1Char(']')));
    }

    void periodListRefusesNonArrays_data()
    {
        QTest::addColumn<QString>("text");
        // Anything other than a JSON array of well-formed rows, including text that is not JSON or
        // nothing at all, must surface as RecordTypeError.
        QTest::newRow("object") << "{}";
        QTest::newRow("array-of-numbers") << "[1,2]";
        QTest::newRow("not-json") << "[{]";
        QTest::newRow("empty") << "";
    }

    void periodListRefusesNonArrays()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(RecordTypeError, PeriodRecord::listFromJsonText(text));
    }

    void emptyScheduleText()
    {
        // An empty schedule writes as [] and reads back empty.
        QCOMPARE(PeriodRecord::listToJsonText({}), QStringLiteral("[]"));
        QVERIFY(PeriodRecord::listFromJsonText(QStringLiteral("[]")).isEmpty());
    }

    void paramsEqualityAndHash()
    {
        const auto a = params(1, 2, 3, 4, true, false, true);
        auto b = a;
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        // targetIsWan takes part in equality.
        b.targetIsWan = false;
        QVERIFY(a != b);
        // With the wan flag set, a target of 4 reads as 40000 yuan.
        QCOMPARE(a.targetInYuan(), 40000.0);
    }
};

QTEST_GUILESS_MAIN(TestCompoundInterest)
#include "tst_compound_interest.moc"
