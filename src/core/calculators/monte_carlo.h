#pragma once

#include "core/calculators/calculator_input.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;

namespace tarnu::calc {

// A sum invested for whole years, each path a geometric Brownian motion in daily
// steps (252 trading days a year).
struct MonteCarloInputs
{
    double capital = 0;    // K, yuan
    double returnPct = 0;  // μ, percent per year
    double volatility = 0; // σ, percent per year
    qint64 years = 0;      // Y
    qint64 paths = 0;      // N
};

struct MonteCarloSummary
{
    double p5 = 0;
    double p25 = 0;
    double median = 0;
    double mean = 0;
    double p75 = 0;
    double p95 = 0;
};

inline constexpr qint64 tradingDaysPerYear = 252;
inline constexpr qint64 monteCarloMaxYears = 100;
inline constexpr qint64 monteCarloMinPaths = 100;
inline constexpr qint64 monteCarloMaxPaths = 100000;
// Paths are simulated in chunks of this many, each chunk from its own generator, so
// that a seed gives the same result whatever the number of threads.
inline constexpr qint64 monteCarloChunkPaths = 250;

// Reads and checks the five fields (years and paths as whole numbers). Refused
// ("kellyInvalidParamsToast") when a value is missing, Y ≤ 0, Y > 100, or N lies
// outside [100, 100,000].
Outcome<MonteCarloInputs> monteCarloInputs(const QString &capital, const QString &returnPct, const QString &volatility,
                                           const QString &years, const QString &paths);

// Simulates `count` paths with one generator seeded by `seed`, writing the final
// values to `out`. Stops early, leaving the rest unwritten, once `cancel` is set; adds
// the steps of each finished path to `stepsDone`.
void simulatePaths(const MonteCarloInputs &inputs, quint64 seed, qint64 count, double *out,
                   const std::atomic<bool> &cancel, std::atomic<qint64> &stepsDone);

// Sorts the final values and reads the percentiles at index ⌊q × N⌋ and the mean (the
// sum in ascending order over N). None when a value is not finite.
std::optional<MonteCarloSummary> summarizeFinalValues(QList<double> &values);

// One simulation spread over a thread pool. The run's state is shared with its
// workers, so the object may go before they end; `cancel` makes them stop after the
// path they are on.
class MonteCarloRun
{
public:
    enum class Status { running, finished, cancelled, notFinite };

    MonteCarloRun(const MonteCarloInputs &inputs, quint64 baseSeed);

    // Starts the chunks on the pool; the future ends when all have ended.
    QFuture<void> start(QThreadPool *pool);
    void cancel();
    // Share of the steps done, 0 to 1; cheap enough for a timer on the UI thread.
    double progress() const;
    Status status() const;
    // The result once finished.
    std::optional<MonteCarloSummary> summary() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace tarnu::calc
