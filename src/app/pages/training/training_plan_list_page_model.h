#pragma once

#include "app/pages/common/keyed_list_model.h"
#include "domain/training/training_plan_service.h"
#include "domain/training/training_plan_stats.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The training plan cards with their figures of the current period, in the service's
// order (pinned first, then the most recently created).
class TrainingPlanListModel : public KeyedListModel<TrainingPlanStats>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TrainingPlanListPageModel")

public:
    enum Role {
        PlanIdRole = Qt::UserRole + 1,
        KeyRole, // "training_plan_<id>"
        NameRole,
        PinnedRole,
        IconRole,     // the glyph name
        ColorRole,    // QColor by the plan colour rule
        SubtitleRole, // frequency label, a blank, duration label
        PillTextRole, // "<done>/<target>"
        RatioRole,    // done / target within 0..1
        PercentTextRole,
        StreakRole,
        CreatedTextRole, // yyyy-MM-dd
        PlanRole,        // the TrainingPlan, for the screens it opens
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The card's percentage: done limited to the target, halves up.
    static QString percentText(qint64 done, qint64 target);
    static double ratio(qint64 done, qint64 target);

protected:
    qint64 keyOf(const TrainingPlanStats &row) const override { return row.plan.id; }
};

// The training plan list screen: loads the plans with their statistics, pins and
// deletes them.
class TrainingPlanListPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // No load has ever succeeded and the last one failed: the error state with retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    Q_PROPERTY(tarnu::TrainingPlanListModel *plans READ plans CONSTANT)

public:
    explicit TrainingPlanListPageModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool empty() const { return m_plans.rowCount() == 0; }
    TrainingPlanListModel *plans() { return &m_plans; }

    // What one load reads: every active plan with its statistics as of now.
    static QList<TrainingPlanStats> readPlans();

    Q_INVOKABLE void load();
    // Pins or unpins the plan and reloads; answers the message to show (by the pin
    // state the card showed), or "" when the change failed.
    Q_INVOKABLE QString togglePin(qint64 planId, bool wasPinned);
    // The delete the user confirmed (soft; the check-ins stay).
    Q_INVOKABLE void deletePlan(qint64 planId);

signals:
    void loadingChanged();
    void emptyChanged();

private:
    TrainingPlanService m_service;
    TrainingPlanListModel m_plans;
    bool m_loading = true;
    bool m_loadFailed = false;
};

} // namespace tarnu
