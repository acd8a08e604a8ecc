/*
 * Checks the Monte Carlo calculator. monteCarloInputs parses and bounds five text fields,
 * MonteCarloRun simulates paths on a QThreadPool from a seed, and summarizeFinalValues reduces the
 * final values to percentiles and a mean. start() returns a future, and status() and summary() are
 * read once that future finishes. The tests cover fixed outcomes without volatility, seed
 * determinism across thread counts, agreement with lognormal quantiles, overflow and cancellation.
 */
#include "core/calculators/monte_carlo.h"

#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

using namespace tarnu;
using namespace tarnu::calc;

namespace {

// Runs to the end on the given pool.
MonteCarloRun::Status runOn(QThreadPool &pool, const MonteCarloInputs &inputs, quint64 seed,
                            std::optional<MonteCarloSummary> &summary)
{
    // The summary and status are read only after waitForFinished, when the run has stopped.
    MonteCarloRun run(inputs, seed);
    run.start(&pool).waitForFinished();
    summary = run.summary();
    return run.status();
}

QStringList rowTexts(const MonteCarloSummary &s)
{
    QStringList texts;
    // The six figures in row order, each rounded to whole units.
    for (const double v : {s.p5, s.p25, s.median, s.mean, s.p75, s.p95})
        texts << formatFixed(v, 0);
    return texts;
}

} // namespace

class TestMonteCarlo : public QObject
{
    Q_OBJECT

    QThreadPool m_pool;

private slots:
    // The tests share this eight-thread pool; only the seed test also builds a one-thread pool.
    void initTestCase() { m_pool.setMaxThreadCount(8); }

    void checksItsInput_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("accepted");

        // Fields in order: capital, return per cent, volatility per cent, years, paths. Years must
        // be a whole number from 1 to 100 and paths from 100 to 100000, both written without a
        // point. Capital may end in a point but needs a digit.
        QTest::newRow("catalogue example") << QStringList{"100000", "8", "15", "20", "10000"} << true;
        QTest::newRow("zeros accepted") << QStringList{"0", "0", "0", "1", "100"} << true;
        QTest::newRow("capital with trailing point") << QStringList{"1.", "8", "15", "1", "100"} << true;
        QTest::newRow("100 years, 100,000 paths") << QStringList{"1", "8", "15", "100", "100000"} << true;
        QTest::newRow("empty field") << QStringList{"1", "", "15", "1", "100"} << false;
        QTest::newRow("lone point") << QStringList{".", "8", "15", "1", "100"} << false;
        QTest::newRow("years 0") << QStringList{"1", "8", "15", "0", "100"} << false;
        QTest::newRow("years 1.") << QStringList{"1", "8", "15", "1.", "100"} << false;
        QTest::newRow("years 1.5") << QStringList{"1", "8", "15", "1.5", "100"} << false;
        QTest::newRow("101 years") << QStringList{"1", "8", "15", "101", "100"} << false;
        QTest::newRow("99 paths") << QStringList{"1", "8", "15", "1", "99"} << false;
        QTest::newRow("100,001 paths") << QStringList{"1", "8", "15", "1", "100001"} << false;
        QTest::newRow("paths 100.0") << QStringList{"1", "8", "15", "1", "100.0"} << false;
    }

    void checksItsInput()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, accepted);
        const auto outcome = monteCarloInputs(fields[0], fields[1], fields[2], fields[3], fields[4]);
        QCOMPARE(outcome.ok(), accepted);
        // Every refusal carries the same message key.
        if (!accepted)
            QCOMPARE(outcome.refusal, QStringLiteral("kellyInvalidParamsToast"));
    }

    void readsPercentilesAtTheirIndices()
    {
        QList<double> values;
        for (int i = 0; i < 100; ++i)
            values << i;
        std::shuffle(values.begin(), values.end(), *QRandomGenerator::global());
        // Shuffled input must give the same figures, so the summary cannot depend on input order.
        const auto summary = summarizeFinalValues(values);
        QVERIFY(summary);
        QCOMPARE(summary->p5, 5.0);
        QCOMPARE(summary->p25, 25.0);
        QCOMPARE(summary->median, 50.0);
        QCOMPARE(summary->p75, 75.0);
        QCOMPARE(summary->p95, 95.0);
        QCOMPARE(summary->mean, 49.5);
        // Integer indices equal ⌊q × N⌋ for every N the screen takes.
        for (qint64 n = monteCarloMinPaths; n <= monteCarloMaxPaths; ++n) {
            for (const int k : {5, 25, 50, 75, 95}) {
                // Compares the integer form n × k / 100 with ⌊k/100 × n⌋ computed in doubles, for
                // each allowed n, so both forms pick the same element.
                if (n * k / 100 != qint64(std::floor(k / 100.0 * double(n))))
                    QFAIL(qPrintable(QStringLiteral("N %1, q %2").arg(n).arg(k)));
            }
        }
        QList<double> withNaN{1, std::nan(""), 3};
        // A NaN among the values yields no summary.
        QVERIFY(!summarizeFinalValues(withNaN));
    }

    void deterministicCases_data()
    {
        QTest::addColumn<double>("capital");
        QTest::addColumn<double>("returnPct");
        QTest::addColumn<qint64>("years");
        QTest::addColumn<QString>("row");

        // Without volatility every path grows alike: K × e^(μY/100).
        QTest::newRow("zero volatility") << 100000.0 << 8.0 << qint64(10) << formatFixed(100000 * std::exp(0.8), 0);
        // With zero return and zero volatility the capital stays as it is; with capital 0 every
        // figure is 0.
        QTest::newRow("no volatility, no return") << 5000.0 << 0.0 << qint64(3) << "5000";
        QTest::newRow("capital 0") << 0.0 << 8.0 << qint64(5) << "0";
    }

    void deterministicCases()
    {
        QFETCH(double, capital);
        QFETCH(double, returnPct);
        QFETCH(qint64, years);
        QFETCH(QString, row);
        std::optional<MonteCarloSummary> summary;
        // Volatility 0 with 1000 paths and seed 7; all six figures must print as the same text.
        QCOMPARE(runOn(m_pool, {capital, returnPct, 0, years, 1000}, 7, summary), MonteCarloRun::Status::finished);
        QVERIFY(summary);
        QCOMPARE(rowTexts(*summary), QStringList(6, row));
    }

    void sameSeedSameResultOnAnyNumberOfThreads()
    {
        // The same inputs and seed on one thread and on eight must give identical figures, so the
        // result cannot depend on how paths are spread over threads. Seed 43 must give different
        // figures.
        const MonteCarloInputs inputs{100000, 8, 15, 2, 1234};
        QThreadPool single;
        single.setMaxThreadCount(1);
        std::optional<MonteCarloSummary> one;
        std::optional<MonteCarloSummary> eight;
        std::optional<MonteCarloSummary> other;
        QCOMPARE(runOn(single, inputs, 42, one), MonteCarloRun::Status::finished);
        QCOMPARE(runOn(m_pool, inputs, 42, eight), MonteCarloRun::Status::finished);
        QCOMPARE(runOn(m_pool, inputs, 43, other), MonteCarloRun::Status::finished);
        QVERIFY(one && eight && other);
        const auto fields = [](const MonteCarloSummary &s) {
            return QList<double>{s.p5, s.p25, s.median, s.mean, s.p75, s.p95};
        };
        QCOMPARE(fields(*one), fields(*eight));
        QVERIFY(fields(*one) != fields(*other));
    }

    void followsTheLognormalQuantiles()
    {
        const double k = 100;
        const double mu = 0.08;
        const double sigma = 0.2;
        std::optional<MonteCarloSummary> summary;
        // 100000 paths over one year at 8% return and 20% volatility.
        QCOMPARE(runOn(m_pool, {k, mu * 100, sigma * 100, 1, 100000}, 20240601, summary),
                 MonteCarloRun::Status::finished);
        QVERIFY(summary);
        // The quantile of K·exp(μ − σ²/2 + σZ) for a standard normal Z; the mean of that law is
        // K·e^μ.
        const auto quantile = [&](double z) { return k * std::exp(mu - sigma * sigma / 2 + sigma * z); };
        // Each percentile is paired with the z of the same probability.
        const QList<std::pair<double, double>> checks{{summary->p5, quantile(-1.6448536269514722)},
                                                      {summary->p25, quantile(-0.6744897501960817)},
                                                      {summary->median, quantile(0)},
                                                      {summary->p75, quantile(0.6744897501960817)},
                                                      {summary->p95, quantile(1.6448536269514722)},
                                                      {summary->mean, k * std::exp(mu)}};
        // Each simulated figure must be within 1% of its expected value.
        for (const auto &[simulated, expected] : checks)
            QVERIFY2(std::abs(simulated / expected - 1) < 0.01,
                     qPrintable(QStringLiteral("%1 vs %2").arg(simulated).arg(expected)));
    }

    void outcomesBeyondTheLargestDoubleAreRefused_data()
    {
        QTest::addColumn<double>("volatility");
        QTest::newRow("no volatility") << 0.0;
        QTest::newRow("with volatility") << 15.0;
    }

    void outcomesBeyondTheLargestDoubleAreRefused()
    {
        QFETCH(double, volatility);
        std::optional<MonteCarloSummary> summary;
        // A return of 100000 per cent over one year means e^1000, beyond the largest double. The
        // run therefore ends as notFinite with no summary, with or without volatility.
        QCOMPARE(runOn(m_pool, {100000, 100000, volatility, 1, 100}, 1, summary), MonteCarloRun::Status::notFinite);
        QVERIFY(!summary);
    }

    void cancelStopsTheWorkers()
    {
        // 100 years of 100000 paths, long enough that cancelling just after the first progress
        // stops the run well before halfway.
        MonteCarloRun run({100000, 8, 15, 100, 100000}, 5);
        auto future = run.start(&m_pool);
        // Waits until the workers report progress, so cancel lands on a running job.
        QTRY_VERIFY(run.progress() > 0);
        run.cancel();
        future.waitForFinished();
        QCOMPARE(run.status(), MonteCarloRun::Status::cancelled);
        QVERIFY(run.progress() < 0.5);
        // A cancelled run leaves no summary.
        QVERIFY(!run.summary());
    }
};

QTEST_GUILESS_MAIN(TestMonteCarlo)
#include "tst_monte_carlo.moc"
