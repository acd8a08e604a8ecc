#include "app/startup/app_initializer.h"

#include "core/logging.h"

#include <QCoroSignal>
#include <QDebug>

#include <exception>
#include <memory>

namespace tarnu {

namespace {

// Shared by one initAll run and its tasks; outlives the run when tasks are still going.
class StartupRun : public QObject
{
    Q_OBJECT

public:
    int pending = 0;
    std::exception_ptr firstError;

    void taskEnded(std::exception_ptr error)
    {
        if (error && !firstError)
            firstError = error;
        if (--pending == 0)
            emit allEnded();
    }

Q_SIGNALS:
    void allEnded();
};

QCoro::Task<> runTask(AppInitializer::Task task, std::shared_ptr<StartupRun> run)
{
    std::exception_ptr error;
    try {
        co_await task();
    } catch (...) {
        error = std::current_exception();
    }
    run->taskEnded(error);
}

} // namespace

AppInitializer::AppInitializer(QList<Task> tasks, std::chrono::milliseconds timeLimit, QObject *parent)
    : QObject(parent)
    , m_tasks(std::move(tasks))
    , m_timeLimit(timeLimit)
{}

QCoro::Task<> AppInitializer::initAll()
{
    auto run = std::make_shared<StartupRun>();
    run->pending = int(m_tasks.size());
    for (const auto &task : std::as_const(m_tasks))
        runTask(task, run); // each runs until its first wait, then on the event loop

    if (run->pending > 0) {
        const auto ended = co_await qCoro(run.get(), &StartupRun::allEnded, m_timeLimit);
        if (!ended) {
            qCWarning(lcApp).noquote() << QStringLiteral("[AppInitializer] 初始化超时（30s），部分服务可能未就绪");
            run->firstError = nullptr; // outcomes after the limit no longer count
        }
    }
    if (run->firstError)
        std::rethrow_exception(run->firstError);
    if (m_afterTasks)
        m_afterTasks();
}

} // namespace tarnu

#include "app_initializer.moc"
