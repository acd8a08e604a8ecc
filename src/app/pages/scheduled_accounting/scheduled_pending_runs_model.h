#pragma once

#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarnu {

// The runs of one recurring-bill rule that wait for confirmation, oldest first: when each
// fell due. Texts follow the language in force.
class ScheduledPendingRunListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ScheduledAccountingPendingPageModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        DueAtRole = Qt::UserRole + 1, // epoch ms
        RowKeyRole,                   // "pending_run_<due ms>"
        DueTextRole,                  // "2026-03-02 08:00 · <weekday name>"
    };
    Q_ENUM(Role)

    explicit ScheduledPendingRunListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows, unless they are the same.
    void setDueTimes(const QList<qint64> &dueTimes);
    const QList<qint64> &dueTimes() const { return m_dueTimes; }

    // Year-month-day hour:minute in local time with the weekday.
    static QString formatDueTime(qint64 ms);

signals:
    void countChanged();

private:
    QList<qint64> m_dueTimes;
};

// The screen of one rule's waiting runs, opened from the rule's notice or its card: the
// rule, how many runs wait, each with its confirm, and confirm all. It shows what the rule's
// notice counts (the engine reads both from one place), follows bookkeeping and rule changes
// while it exists, and after every confirmation renews the rule's notice. Each run is
// booked once however often it is confirmed.
class ScheduledAccountingPendingPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 ruleId READ ruleId WRITE setRuleId NOTIFY ruleIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(tarnu::ScheduledPendingRunListModel *runs READ runs CONSTANT)
    Q_PROPERTY(QString ruleTitle READ ruleTitle NOTIFY contentChanged)
    Q_PROPERTY(QString ruleDetail READ ruleDetail NOTIFY contentChanged)
    Q_PROPERTY(bool isExpense READ isExpense NOTIFY contentChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY contentChanged)

public:
    explicit ScheduledAccountingPendingPageModel(QObject *parent = nullptr);
    ~ScheduledAccountingPendingPageModel() override;

    qint64 ruleId() const { return m_ruleId; }
    void setRuleId(qint64 ruleId);
    bool busy() const { return m_busy; }
    ScheduledPendingRunListModel *runs() const { return m_runs; }
    QString ruleTitle() const { return m_ruleTitle; }
    QString ruleDetail() const { return m_ruleDetail; }
    bool isExpense() const { return m_isExpense; }
    QString countText() const;

    // Reads the rule and its waiting runs again.
    Q_INVOKABLE void reload();
    // Books the run that fell due at dueAt.
    Q_INVOKABLE void confirm(qint64 dueAt);
    // Books every waiting run of the rule.
    Q_INVOKABLE void confirmAll();

    // The coroutines behind the above, for callers that wait. Each answers how many bills
    // it booked.
    QCoro::Task<int> runConfirm(qint64 dueAt);
    QCoro::Task<int> runConfirmAll();

signals:
    void ruleIdChanged();
    void busyChanged();
    void contentChanged();
    // A short message for the screen (how many bills were booked).
    void message(const QString &text);

private:
    void setBusy(bool busy);
    QCoro::Task<int> finishConfirmation(int booked);

    std::shared_ptr<ScheduledAccountingService> m_engine;
    ScheduledPendingRunListModel *m_runs;
    qint64 m_ruleId = 0;
    bool m_busy = false;
    QString m_ruleTitle;
    QString m_ruleDetail;
    bool m_isExpense = true;
};

} // namespace tarnu
