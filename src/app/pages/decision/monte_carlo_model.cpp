#include "monte_carlo_model.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QThreadPool>

namespace tarnu {

MonteCarloModel::MonteCarloModel(QObject *parent)
    : CalculatorModel(QStringList(5), parent)
{
    m_progressTimer.setInterval(progressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_run)
            setProgress(m_run->progress());
    });
}

MonteCarloModel::~MonteCarloModel()
{
    cancelRun();
    // No worker may outlive the screen's model (they hold only the shared state, but
    // leaving the screen must also give the pool back).
    for (auto &future : m_draining)
        future.waitForFinished();
}

QThreadPool *MonteCarloModel::simulationPool()
{
    // Not the global pool: Qt Quick waits on tasks of its own there, which would queue
    // behind minutes of simulation and freeze the window.
    static QThreadPool *pool = [] {
        auto *created = new QThreadPool(QCoreApplication::instance());
        created->setObjectName(QStringLiteral("MonteCarloPool"));
        return created;
    }();
    return pool;
}

void MonteCarloModel::calculate()
{
    // One run at a time: a second Calculate would silently throw the running one away.
    if (running())
        return;
    const auto outcome = calc::monteCarloInputs(field(0), field(1), field(2), field(3), field(4));
    if (!accept(outcome))
        return;
    cancelRun();
    const quint64 seed = m_seed ? *m_seed : QRandomGenerator::system()->generate64();
    m_run = std::make_unique<calc::MonteCarloRun>(*outcome.result, seed);
    m_watcher = std::make_unique<QFutureWatcher<void>>();
    connect(m_watcher.get(), &QFutureWatcher<void>::finished, this, &MonteCarloModel::runEnded);
    m_watcher->setFuture(m_run->start(m_pool ? m_pool.data() : simulationPool()));
    setProgress(0);
    m_progressTimer.start();
    emit runningChanged();
}

void MonteCarloModel::reset()
{
    const bool wasRunning = running();
    cancelRun();
    setProgress(0);
    if (wasRunning)
        emit runningChanged();
    CalculatorModel::reset();
}

void MonteCarloModel::cancelRun()
{
    m_progressTimer.stop();
    if (m_watcher) {
        m_watcher->disconnect(this);
        const QFuture<void> future = m_watcher->future();
        if (!future.isFinished())
            m_draining.append(future);
        m_watcher.reset();
    }
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
    m_draining.removeIf([](const QFuture<void> &future) { return future.isFinished(); });
}

void MonteCarloModel::runEnded()
{
    if (!m_run)
        return;
    const auto status = m_run->status();
    const auto summary = m_run->summary();
    m_progressTimer.stop();
    m_watcher.reset();
    m_run.reset();
    setProgress(status == calc::MonteCarloRun::Status::finished ? 1 : 0);
    emit runningChanged();
    if (summary) {
        setResults({{QStringLiteral("p5"), summary->p5},
                    {QStringLiteral("p25"), summary->p25},
                    {QStringLiteral("median"), summary->median},
                    {QStringLiteral("mean"), summary->mean},
                    {QStringLiteral("p75"), summary->p75},
                    {QStringLiteral("p95"), summary->p95}});
        emit finished();
    } else if (status == calc::MonteCarloRun::Status::notFinite) {
        // An outcome beyond the largest double: nothing sensible to show.
        emit refused(QStringLiteral("kellyInvalidParamsToast"), QString());
    }
}

void MonteCarloModel::setProgress(double progress)
{
    if (qFuzzyCompare(progress + 1, m_progress + 1))
        return;
    m_progress = progress;
    emit progressChanged();
}

} // namespace tarnu
