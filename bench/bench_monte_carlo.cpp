// The Monte Carlo simulator: one thread and the pool beside a bare loop of the same
// arithmetic, the wall time of the catalogue's example, and the UI thread's share of
// a progress update. See README.md.

#include "app/pages/decision/monte_carlo_model.h"
#include "bench_support.h"
#include "core/calculators/monte_carlo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator64>
#include <QTextStream>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <time.h>

using namespace tarnu::calc;

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The floor: the steps of every path in one plain loop, no chunks, no atomics.
double bareLoop(const MonteCarloInputs &inputs, quint64 seed)
{
    const quint32 words[2] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator64 generator(words, 2);
    const qint64 steps = inputs.years * tradingDaysPerYear;
    const double s = inputs.volatility / 100;
    const double drift = (inputs.returnPct / 100 - 0.5 * s * s) * 0.003968253968253968;
    const double v = s * 0.06299407883487121;
    double checksum = 0;
    for (qint64 path = 0; path < inputs.paths; ++path) {
        double x = inputs.capital;
        for (qint64 step = 0; step < steps; ++step) {
            const double u1 = 1 - generator.generateDouble();
            const double u2 = generator.generateDouble();
            x = x * std::exp(std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2) * v + drift);
        }
        checksum += x;
    }
    return checksum;
}

double timedRun(QThreadPool &pool, const MonteCarloInputs &inputs)
{
    QElapsedTimer timer;
    timer.start();
    MonteCarloRun run(inputs, 1);
    run.start(&pool).waitForFinished();
    if (run.status() != MonteCarloRun::Status::finished)
        throw std::runtime_error("a simulation run did not finish");
    return double(timer.nsecsElapsed()) / 1e6;
}

int benchMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    // Under --smoke: a few starts and small runs, only to see every step through.
    const bool smoke = args.contains(QLatin1String("--smoke"));
    qint64 paths = smoke ? 100 : 100000;
    qint64 years = smoke ? 1 : 30;
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--paths"))
            paths = args.at(++i).toLongLong();
        else if (args.at(i) == QLatin1String("--years"))
            years = args.at(++i).toLongLong();
    }
    const int starts = smoke ? 3 : 30;
    // What pressing Calculate costs the UI thread: checking the five fields, preparing
    // the run and handing its chunks to the simulation pool (thread CPU of
    // MonteCarloModel::calculate, as the screen calls it). Each run is cancelled by Reset
    // before the next, as a user who starts over does.
    for (const auto &[name, fields] :
         {std::pair{"start a run, N 10,000, 20 years  ", QStringList{"100000", "8", "15", "20", "10000"}},
          std::pair{"start a run, N 100,000, 100 years", QStringList{"100000", "8", "15", "100", "100000"}}}) {
        tarnu::MonteCarloModel model;
        QList<double> samples;
        double first = 0;
        for (int i = 0; i <= starts; ++i) {
            // Reset clears the fields: type them again.
            for (int field = 0; field < fields.size(); ++field)
                model.setField(field, fields.at(field));
            const double cpu = threadCpuMs();
            model.calculate();
            const double spent = threadCpuMs() - cpu;
            model.reset();
            if (i == 0)
                first = spent;
            else
                samples.append(spent);
        }
        std::sort(samples.begin(), samples.end());
        out << QStringLiteral("%1 (UI thread, ms): first %2, then min %3 / median %4 / p95 %5  %6\n")
                   .arg(QLatin1String(name))
                   .arg(first, 0, 'f', 2)
                   .arg(samples.first(), 0, 'f', 2)
                   .arg(samples.at(samples.size() / 2), 0, 'f', 2)
                   .arg(samples.at(samples.size() * 95 / 100), 0, 'f', 2)
                   .arg(samples.at(samples.size() / 2) < 2 ? QStringLiteral("ok") : QStringLiteral("OVER"));
        out.flush();
    }
    if (args.contains(QLatin1String("--start-only")))
        return 0;

    const MonteCarloInputs big{100000, 8, 15, years, paths};
    const double steps = double(paths) * double(years) * double(tradingDaysPerYear);
    out << "N = " << paths << ", Y = " << years << ": " << steps << " steps\n";

    QElapsedTimer timer;
    timer.start();
    const double checksum = bareLoop(big, 1);
    const double floorMs = double(timer.nsecsElapsed()) / 1e6;
    out << QStringLiteral("bare loop, one thread        %1 ms  %2 ns/step  (checksum %3)\n")
               .arg(floorMs, 0, 'f', 0)
               .arg(floorMs * 1e6 / steps, 0, 'f', 1)
               .arg(checksum, 0, 'g', 6);
    out.flush();

    QThreadPool single;
    single.setMaxThreadCount(1);
    const double singleMs = timedRun(single, big);
    out << QStringLiteral("simulator, one thread        %1 ms  %2 ns/step  %3x the floor\n")
               .arg(singleMs, 0, 'f', 0)
               .arg(singleMs * 1e6 / steps, 0, 'f', 1)
               .arg(singleMs / floorMs, 0, 'f', 2);
    out.flush();

    QThreadPool pool;
    const double poolMs = timedRun(pool, big);
    out << QStringLiteral("simulator, pool of %1          %2 ms  %3 ns/step  %4x faster than one thread\n")
               .arg(pool.maxThreadCount())
               .arg(poolMs, 0, 'f', 0)
               .arg(poolMs * 1e6 / steps, 0, 'f', 1)
               .arg(singleMs / poolMs, 0, 'f', 2);

    // The catalogue's example; under --smoke a small run of the same inputs.
    const MonteCarloInputs example{100000, 8, 15, smoke ? 1 : 20, smoke ? 100 : 10000};
    QList<double> exampleMs;
    for (int i = 0; i < 5; ++i)
        exampleMs << timedRun(pool, example);
    std::sort(exampleMs.begin(), exampleMs.end());
    out << QStringLiteral("catalogue example (N %1, %2 years) on the pool: median %3 ms of 5\n")
               .arg(QLocale(QLocale::English).toString(example.paths))
               .arg(example.years)
               .arg(exampleMs.at(2), 0, 'f', 0);

    // What the UI thread does per progress update: read the run's counter.
    MonteCarloRun run(big, 2);
    auto future = run.start(&pool);
    const int updates = smoke ? 1000 : 100000;
    const double start = threadCpuMs();
    double sink = 0;
    for (int i = 0; i < updates; ++i)
        sink += run.progress();
    const double perUpdateNs = (threadCpuMs() - start) * 1e6 / updates;
    run.cancel();
    future.waitForFinished();
    out << QStringLiteral("progress read on the UI thread: %1 ns per update (at most 20 a second)%2\n")
               .arg(perUpdateNs, 0, 'f', 1)
               .arg(sink < 0 ? QStringLiteral("!") : QString());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_monte_carlo", benchMain, argc, argv);
}
