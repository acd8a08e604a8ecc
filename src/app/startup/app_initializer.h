#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace tarnu {

// Runs the start-up tasks at once and waits for all of them, for at most a time limit.
// After the limit start-up goes on; the unfinished tasks keep running, and their
// outcome no longer reaches start-up.
class AppInitializer : public QObject
{
    Q_OBJECT

public:
    using Task = std::function<QCoro::Task<>()>;
    static constexpr std::chrono::milliseconds defaultTimeLimit{30'000};

    explicit AppInitializer(QList<Task> tasks, std::chrono::milliseconds timeLimit = defaultTimeLimit,
                            QObject *parent = nullptr);

    // Throws the error of the first task that failed within the limit.
    QCoro::Task<> initAll();

    // Runs after the tasks (also after a time-out), e.g. to apply a loaded font size.
    void setAfterTasks(std::function<void()> afterTasks) { m_afterTasks = std::move(afterTasks); }

private:
    QList<Task> m_tasks;
    std::chrono::milliseconds m_timeLimit;
    std::function<void()> m_afterTasks;
};

} // namespace tarnu
