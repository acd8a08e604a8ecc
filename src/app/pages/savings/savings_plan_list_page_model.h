#pragma once

#include "app/pages/common/keyed_list_model.h"
#include "domain/savings/savings_plan_service.h"
#include "infrastructure/async/read_thread.h"

#include <QCoroTask>

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The savings plan cards, one row per plan in the service's order (pinned first, then
// the most recently updated).
class SavingsPlanListModel : public KeyedListModel<SavingsPlanSummary>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SavingsPlanListPageModel")

public:
    enum Role {
        PlanIdRole = Qt::UserRole + 1,
        KeyRole, // "savings_plan_<id>"
        NameRole,
        PinnedRole,
        ProgressRole, // 0..1
        ProgressTextRole,
        ReachedRole, // progress is 1
        CurrentTextRole,
        TargetTextRole,
        EntryCountRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    qint64 keyOf(const SavingsPlanSummary &row) const override { return row.plan.id; }
};

// The savings plan list screen: loads the active plans (again whenever a savings plan
// is deleted anywhere), pins and deletes them.
class SavingsPlanListPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // No load has ever succeeded and the last one failed: the error state with retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(tarnu::SavingsPlanListModel *plans READ plans CONSTANT)

public:
    explicit SavingsPlanListPageModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool empty() const { return m_plans.rowCount() == 0; }
    SavingsPlanListModel *plans() { return &m_plans; }

    // What one load reads: every active plan with its figures, read past any cache.
    static QList<SavingsPlanSummary> readPlans();

    // Reads every active plan again on a read worker (a whole load costs about a frame
    // at a thousand plans); only the newest load applies. With `showSpinner` the
    // spinner shows until then.
    Q_INVOKABLE void load(bool showSpinner = false);
    Q_INVOKABLE void togglePin(qint64 planId);
    // The delete the user confirmed: to the recycle bin, then every savings screen
    // hears of it.
    Q_INVOKABLE void deletePlan(qint64 planId);

signals:
    void loadingChanged();
    void emptyChanged();
    // The newest load has ended, read or failed (the pull indicator stops).
    void loadFinished();

private:
    void setLoading(bool loading);
    QCoro::Task<> runLoad();

    SavingsPlanService m_service;
    SavingsPlanListModel m_plans;
    LoadSequence m_loads;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_loadFailed = false;
};

} // namespace tarnu
