#include "infrastructure/scheduled/change_counters.h"

#include <QDebug>

#include <exception>

namespace tarnu {

namespace {
// A failing listener must neither undo the change that was announced nor keep the
// listeners after it from hearing about it.
ChangeCounter::Listener guarded(ChangeCounter::Listener listener)
{
    return [listener = std::move(listener)] {
        try {
            listener();
        } catch (const std::exception &error) {
            qWarning().noquote()
                << QStringLiteral("[ChangeCounter] Listener failed: %1").arg(QString::fromUtf8(error.what()));
        } catch (...) {
            qWarning().noquote() << QStringLiteral("[ChangeCounter] Listener failed");
        }
    };
}
} // namespace

void ChangeCounter::increment()
{
    ++m_value;
    // Qt calls direct connections in the order they were made, skips those
    // disconnected meanwhile and leaves out those made during this emission.
    emit valueChanged();
}

QMetaObject::Connection ChangeCounter::addListener(Listener listener)
{
    return connect(this, &ChangeCounter::valueChanged, this, guarded(std::move(listener)), Qt::DirectConnection);
}

QMetaObject::Connection ChangeCounter::addListener(const QObject *context, Listener listener)
{
    return connect(this, &ChangeCounter::valueChanged, context, guarded(std::move(listener)), Qt::DirectConnection);
}

bool ChangeCounter::removeListener(const QMetaObject::Connection &connection)
{
    return QObject::disconnect(connection);
}

// Each counter is made on its first use (thread-safe static initialisation) and
// lives until the process ends; the value starts at 0 in every process.
ChangeCounter &AccountingEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &ScheduledAccountingEvents::ruleChanges()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &PlanReminderEvents::ruleChanges()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &PlanEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &SavingsPlanEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

ChangeCounter &NoteEvents::changes()
{
    static ChangeCounter counter;
    return counter;
}

} // namespace tarnu
