/*
 * Checks the Monte Carlo inputs, simulates the paths in fixed chunks on a thread pool and sums up
 * the final values. MonteCarloRun's constructor sizes the value list and cuts the paths into
 * chunks with consecutive seeds. start then maps each chunk through simulatePaths into its own
 * slice of that list, and the chunk that ends last calls summarizeFinalValues and stores the
 * status. All of this lives in a State shared by the run and its workers, whose atomics let the UI
 * thread read progress and status while the workers run.
 */
#include "core/calculators/monte_carlo.h"

#include <QRandomGenerator64>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarnu::calc {

namespace {
const QString refusalKey = QStringLiteral("kellyInvalidParamsToast");
}

Outcome<MonteCarloInputs> monteCarloInputs(const QString &capital, const QString &returnPct, const QString &volatility,
                                           const QString &years, const QString &paths)
{
    using Result = Outcome<MonteCarloInputs>;
    const auto k = parseDecimal(capital);
    const auto mu = parseDecimal(returnPct);
    const auto sigma = parseDecimal(volatility);
    const auto y = parseCount(years);
    const auto n = parseCount(paths);
    if (!k || !mu || !sigma || !y || !n)
        return Result::refuse(refusalKey);
    // parseCount has already refused any sign. The bounds keep the work finite: at most 100 × 252
    // steps for each of at most 100,000 paths.
    if (*y <= 0 || *y > monteCarloMaxYears)
        return Result::refuse(refusalKey);
    if (*n < monteCarloMinPaths || *n > monteCarloMaxPaths)
        return Result::refuse(refusalKey);
    return Result::accept({*k, *mu, *sigma, *y, *n});
}

void simulatePaths(const MonteCarloInputs &inputs, quint64 seed, qint64 count, double *out,
                   const std::atomic<bool> &cancel, std::atomic<qint64> &stepsDone)
{
    // The 64-bit seed is split into two 32-bit words, low half first, to seed the generator.
    const quint32 seedWords[2] = {quint32(seed), quint32(seed >> 32)};
    QRandomGenerator64 generator(seedWords, 2);
    const qint64 steps = inputs.years * tradingDaysPerYear;
    const double s = inputs.volatility / 100;
    const double drift = (inputs.returnPct / 100 - 0.5 * s * s) * 0.003968253968253968;
    const double stepVolatility = s * 0.06299407883487121;
    constexpr double twoPi = 2 * std::numbers::pi;
    for (qint64 path = 0; path < count; ++path) {
        if (cancel.load(std::memory_order_relaxed))
            return;
        double x = inputs.capital;
        for (qint64 step = 0; step < steps; ++step) {
            // u1 in (0, 1], so that its logarithm stays finite.
            const double u1 = 1 - generator.generateDouble();
            const double u2 = generator.generateDouble();
            // Box–Muller: two uniform draws give one standard normal z; the second normal the
            // method could yield is not used.
            const double z = std::sqrt(-2 * std::log(u1)) * std::cos(twoPi * u2);
            x = x * std::exp(z * stepVolatility + drift);
        }
        // stepsDone grows only when a path ends, so progress moves in whole paths, and paths
        // skipped after a cancel add nothing.
        out[path] = x;
        stepsDone.fetch_add(steps, std::memory_order_relaxed);
    }
}

std::optional<MonteCarloSummary> summarizeFinalValues(QList<double> &values)
{
    const qint64 n = values.size();
    if (n == 0)
        return std::nullopt;
    // Sorting NaN is undefined: an overflowing path refuses the whole run.
    if (!std::all_of(values.cbegin(), values.cend(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // ⌊q × N⌋ for q = k / 100, in integers.
    const auto at = [&](qint64 k) { return values.at(n * k / 100); };
    double sum = 0;
    for (const double v : std::as_const(values))
        sum += v;
    // The mean is summed over the sorted values, so the same values give the same mean whatever
    // order the chunks ended in.
    MonteCarloSummary summary{at(5), at(25), at(50), sum / double(n), at(75), at(95)};
    if (!std::isfinite(summary.mean))
        return std::nullopt;
    return summary;
}

struct MonteCarloRun::State
{
    struct Chunk
    {
        qint64 first = 0;
        qint64 count = 0;
        quint64 seed = 0;
    };

    MonteCarloInputs inputs;
    QList<double> values;
    double *valuesData = nullptr; // taken once: the workers write through it side by side
    std::vector<Chunk> chunks;
    std::atomic<bool> cancelled{false};
    std::atomic<qint64> stepsDone{0};
    std::atomic<qint64> chunksLeft{0};
    std::atomic<int> status{int(Status::running)};
    std::optional<MonteCarloSummary> summary; // written by the last chunk, read after the future ends
    qint64 totalSteps = 1;
};

MonteCarloRun::MonteCarloRun(const MonteCarloInputs &inputs, quint64 baseSeed)
    : m_state(std::make_shared<State>())
{
    m_state->inputs = inputs;
    m_state->values.resize(inputs.paths);
    m_state->valuesData = m_state->values.data();
    // Clamped to 1 so that progress never divides by zero, even for a run with no paths.
    m_state->totalSteps = std::max<qint64>(1, inputs.paths * inputs.years * tradingDaysPerYear);
    // Example: 1,100 paths give five chunks, four of 250 and one of 100, seeded baseSeed to
    // baseSeed + 4.
    for (qint64 first = 0, index = 0; first < inputs.paths; first += monteCarloChunkPaths, ++index) {
        m_state->chunks.push_back(
            {first, std::min(monteCarloChunkPaths, inputs.paths - first), baseSeed + quint64(index)});
    }
    m_state->chunksLeft = qint64(m_state->chunks.size());
}

QFuture<void> MonteCarloRun::start(QThreadPool *pool)
{
    // The workers hold the state: it outlives this object if they outlive it.
    std::shared_ptr<State> state = m_state;
    return QtConcurrent::map(pool, state->chunks, [state](const State::Chunk &chunk) {
        simulatePaths(state->inputs, chunk.seed, chunk.count, state->valuesData + chunk.first, state->cancelled,
                      state->stepsDone);
        // fetch_sub returns the count before it fell, so exactly one worker sees 1 and goes on to
        // sum up.
        if (state->chunksLeft.fetch_sub(1) != 1)
            return;
        // The last chunk to end sums up, still off the UI thread.
        if (state->cancelled.load()) {
            state->status = int(Status::cancelled);
            return;
        }
        state->summary = summarizeFinalValues(state->values);
        // The status is stored after the summary, and summary() reads the status first, so a
        // finished status is seen only once its summary is written.
        state->status = int(state->summary ? Status::finished : Status::notFinite);
    });
}

void MonteCarloRun::cancel()
{
    // Workers see this before their next path; the path already under way runs to its end.
    m_state->cancelled = true;
}

double MonteCarloRun::progress() const
{
    return double(m_state->stepsDone.load(std::memory_order_relaxed)) / double(m_state->totalSteps);
}

MonteCarloRun::Status MonteCarloRun::status() const
{
    return Status(m_state->status.load());
}

std::optional<MonteCarloSummary> MonteCarloRun::summary() const
{
    return status() == Status::finished ? m_state->summary : std::nullopt;
}

} // namespace tarnu::calc
