#pragma once

#include "calculator_model.h"

#include "core/calculators/monte_carlo.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

class QThreadPool;

namespace tarnu {

// The Monte Carlo screen. Fields: capital, return, volatility, years, paths. The
// input is checked at once (refusals are synchronous); the simulation then runs on
// the thread pool while the window stays responsive, with `progress` updated at most
// 20 times a second. Calculate during a run starts over with the new input, Reset
// cancels and clears, and destroying the model cancels the run and waits for its
// workers. An earlier result stays on screen during a run. Results: p5, p25, median,
// mean, p75, p95 (yuan).
class MonteCarloModel : public CalculatorModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    static constexpr int progressIntervalMs = 50;

    explicit MonteCarloModel(QObject *parent = nullptr);
    ~MonteCarloModel() override;

    bool running() const { return m_run != nullptr; }
    double progress() const { return m_progress; }

    void calculate() override;
    void reset() override;

    // The pool the simulations run on unless a test chooses another.
    static QThreadPool *simulationPool();
    // Tests pin the seed and choose the pool; the product draws a new seed from the
    // system generator for every run.
    void setSeed(std::optional<quint64> seed) { m_seed = seed; }
    void setThreadPool(QThreadPool *pool) { m_pool = pool; }

signals:
    void runningChanged();
    void progressChanged();
    // A run ended with a result (not cancelled, not refused).
    void finished();

private:
    void cancelRun();
    void runEnded();
    void setProgress(double progress);

    std::optional<quint64> m_seed;
    QPointer<QThreadPool> m_pool;
    std::unique_ptr<calc::MonteCarloRun> m_run;
    std::unique_ptr<QFutureWatcher<void>> m_watcher;
    // Cancelled runs whose workers may still be finishing a path.
    QList<QFuture<void>> m_draining;
    QTimer m_progressTimer;
    double m_progress = 0;
};

} // namespace tarnu
