/*
 * Feeds the training plan list screen. TrainingPlanListModel turns each TrainingPlanStats row that
 * KeyedListModel holds into the roles the cards bind to, getting icon and colour through
 * TrainingLook and formatting the done/target figures. TrainingPlanListPageModel owns that model
 * and a TrainingPlanService; it loads on the first event-loop turn and reloads after each
 * successful pin or delete. `loading` and `loadFailed` share one signal: `loading` starts true and
 * ends at the first success or failure, and `loadFailed` is set only when the failing load found
 * `loading` still true.
 */
#include "training_plan_list_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/training/training_look.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace tarnu {

QString TrainingPlanListModel::percentText(qint64 done, qint64 target)
{
    // Done is capped at the target first, so 12 of 10 shows "100%" rather than "120%". A target of
    // 0 shows "0%".
    return QString::number(TrainingLook::percent(std::min(done, target), target)) + QLatin1Char('%');
}

double TrainingPlanListModel::ratio(qint64 done, qint64 target)
{
    // A target of zero or less gives 0; a negative done count clamps to 0 and an overshoot to 1.
    if (target <= 0)
        return 0.0;
    return std::clamp(double(done) / double(target), 0.0, 1.0);
}

QVariant TrainingPlanListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index or a child index gets an empty variant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TrainingPlanStats &row = rows().at(index.row());
    const TrainingPlan &plan = row.plan;
    switch (role) {
    case PlanIdRole:
        return plan.id;
    case KeyRole:
        // Plan id 42 gives "training_plan_42".
        return QStringLiteral("training_plan_%1").arg(plan.id);
    case Qt::DisplayRole:
    case NameRole:
        return plan.name;
    case PinnedRole:
        return plan.isPinned;
    case IconRole:
        return TrainingLook::iconOf(plan.icon);
    case ColorRole:
        return TrainingLook::colorOf(plan.color);
    case SubtitleRole:
        return plan.frequencyLabel() + QLatin1Char(' ') + plan.durationLabel();
    case PillTextRole:
        return QStringLiteral("%1/%2").arg(row.doneCount).arg(row.targetCount);
    case RatioRole:
        return ratio(row.doneCount, row.targetCount);
    case PercentTextRole:
        return percentText(row.doneCount, row.targetCount);
    case StreakRole:
        return row.currentStreak;
    case CreatedTextRole:
        // createdAt is read as milliseconds since the epoch and shown as the local date.
        return QDateTime::fromMSecsSinceEpoch(plan.createdAt).date().toString(QStringLiteral("yyyy-MM-dd"));
    case PlanRole:
        // The whole plan goes out as a TrainingPlan variant, which is the type the editor's and
        // session page's start() check for.
        return QVariant::fromValue(plan);
    default:
        return {};
    }
}

QHash<int, QByteArray> TrainingPlanListModel::roleNames() const
{
    // These names are what QML delegates bind to; ColorRole is exposed as "planColor".
    return {{PlanIdRole, "planId"},     {KeyRole, "key"},
            {NameRole, "name"},         {PinnedRole, "pinned"},
            {IconRole, "icon"},         {ColorRole, "planColor"},
            {SubtitleRole, "subtitle"}, {PillTextRole, "pillText"},
            {RatioRole, "ratio"},       {PercentTextRole, "percentText"},
            {StreakRole, "streak"},     {CreatedTextRole, "createdText"},
            {PlanRole, "plan"}};
}

TrainingPlanListPageModel::TrainingPlanListPageModel(QObject *parent)
    : QObject(parent)
{
    // `empty` is re-read whenever rows are inserted or removed.
    connect(&m_plans, &QAbstractItemModel::rowsInserted, this, &TrainingPlanListPageModel::emptyChanged);
    connect(&m_plans, &QAbstractItemModel::rowsRemoved, this, &TrainingPlanListPageModel::emptyChanged);
    // From the event loop, so the screen shows its indicator first.
    QTimer::singleShot(0, this, [this] { load(); });
}

QList<TrainingPlanStats> TrainingPlanListPageModel::readPlans()
{
    // Its own service, so this can be called without a page model.
    TrainingPlanService service;
    // Other screens write through services of their own.
    service.markDirty();
    return service.loadPlanStats();
}

void TrainingPlanListPageModel::load()
{
    // On a retry after a failure, the indicator comes back before the read.
    if (m_loadFailed) {
        m_loadFailed = false;
        m_loading = true;
        emit loadingChanged();
    }
    try {
        // Other screens write through services of their own.
        m_service.markDirty();
        m_plans.replaceRows(m_service.loadPlanStats());
    } catch (...) {
        reportPageFailure("TrainingPlanList.load");
        // A reload keeps the list; a list that never loaded shows the error state with
        // its retry rather than an indicator that never stops.
        if (m_loading) {
            m_loading = false;
            m_loadFailed = true;
            emit loadingChanged();
        }
        return;
    }
    // The signal goes out only when a flag actually changes, so later successful reloads stay
    // quiet.
    if (m_loading || m_loadFailed) {
        m_loading = false;
        m_loadFailed = false;
        emit loadingChanged();
    }
}

QString TrainingPlanListPageModel::togglePin(qint64 planId, bool wasPinned)
{
    // On failure there is no reload and the empty text tells the screen that nothing changed.
    try {
        m_service.togglePin(planId);
    } catch (...) {
        reportPageFailure("TrainingPlanList.togglePin");
        return QString();
    }
    load();
    // The message follows the pin state the card showed, not a re-read state.
    return pageText(wasPinned ? "toastPlanUnpinned" : "toastPlanPinned");
}

void TrainingPlanListPageModel::deletePlan(qint64 planId)
{
    try {
        // A failed delete leaves the list untouched; a successful one reloads, and the removed row
        // updates `empty`.
        m_service.deletePlan(planId);
    } catch (...) {
        reportPageFailure("TrainingPlanList.deletePlan");
        return;
    }
    load();
}

} // namespace tarnu
