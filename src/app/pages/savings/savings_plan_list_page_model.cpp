/*
 * Backs the savings plan list screen: a list model that turns each plan summary into card roles,
 * and a page model that loads summaries on a read worker and pins or deletes plans. A load is
 * started by the constructor, by any savings plan change event, by a pin or delete, or from the
 * screen; each load takes a ticket, and its rows reach the list only if no later load has started.
 * The loading and failed flags move together through setLoading and the failure path of runLoad,
 * so the spinner and error state never disagree.
 */
#include "savings_plan_list_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/savings/savings_format.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/styles/neumorphic_styles.h"

#include <QPointer>
#include <QTimer>

namespace tarnu {

// Progress is worked out once for every role, because the progress, progress text and reached
// roles all read it.
QVariant SavingsPlanListModel::data(const QModelIndex &index, int role) const
{
    // Any index that is invalid or has a parent gives an empty value; the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SavingsPlanSummary &row = rows().at(index.row());
    const double progress = SavingsFormat::progress(row.currentAmount, row.plan.targetAmount);
    switch (role) {
    case PlanIdRole:
        return row.plan.id;
    case KeyRole:
        // Plan 42 gives "savings_plan_42", so a key never matches one made for another kind of
        // row.
        return QStringLiteral("savings_plan_%1").arg(row.plan.id);
    // The display role falls through to the name so that plain Qt views show the plan's name.
    case Qt::DisplayRole:
    case NameRole:
        return row.plan.name;
    case PinnedRole:
        return row.plan.isPinned;
    case ProgressRole:
        return progress;
    case ProgressTextRole:
        return SavingsFormat::progressText(progress);
    case ReachedRole:
        // Read from the same progress as the bar, so the reached flag and a full bar always agree.
        return progress >= 1.0;
    case CurrentTextRole:
        return NeumorphicStyles::formatNumber(row.currentAmount);
    case TargetTextRole:
        return NeumorphicStyles::formatNumber(row.plan.targetAmount);
    case EntryCountRole:
        return row.entryCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> SavingsPlanListModel::roleNames() const
{
    return {{PlanIdRole, "planId"},
            {KeyRole, "key"},
            {NameRole, "name"},
            {PinnedRole, "pinned"},
            {ProgressRole, "progress"},
            {ProgressTextRole, "progressText"},
            {ReachedRole, "reached"},
            {CurrentTextRole, "currentText"},
            {TargetTextRole, "targetText"},
            {EntryCountRole, "entryCount"}};
}

SavingsPlanListPageModel::SavingsPlanListPageModel(QObject *parent)
    : QObject(parent)
{
    // Any savings plan change, from this screen or another, reloads the list without the spinner.
    SavingsPlanEvents::changes().addListener(this, [this] { load(false); });
    // The empty flag follows the row count, so it is signalled whenever rows come or go.
    connect(&m_plans, &QAbstractItemModel::rowsInserted, this, &SavingsPlanListPageModel::emptyChanged);
    connect(&m_plans, &QAbstractItemModel::rowsRemoved, this, &SavingsPlanListPageModel::emptyChanged);
    // From the event loop, so the screen shows its spinner first.
    QTimer::singleShot(0, this, [this] { load(true); });
}

void SavingsPlanListPageModel::setLoading(bool loading)
{
    // Emits only on a real change, with one exception: starting a load while the last one failed
    // clears the failure and emits anyway, so the error state gives way to the spinner.
    if (m_loading == loading && !(loading && m_loadFailed))
        return;
    m_loading = loading;
    if (loading)
        m_loadFailed = false;
    emit loadingChanged();
}

QList<SavingsPlanSummary> SavingsPlanListPageModel::readPlans()
{
    // A fresh service on each call, so a read on the worker thread never shares the page's own
    // service.
    SavingsPlanService service;
    // The detail and the editor write through services of their own.
    service.markDirty();
    return service.loadPlans();
}

void SavingsPlanListPageModel::load(bool showSpinner)
{
    // A retry after a failed first load shows the spinner again instead of keeping the error state
    // on screen.
    if (showSpinner || m_loadFailed)
        setLoading(true);
    // Returns at once; runLoad goes on in the event loop and its errors go to the named hook.
    fireAndForget(runLoad(), "SavingsPlanList.load");
}

QCoro::Task<> SavingsPlanListPageModel::runLoad()
{
    // The page can be destroyed while the read runs; self is checked after the await before
    // anything is touched.
    QPointer<SavingsPlanListPageModel> self(this);
    // Each load gets a ticket; when two loads overlap, only the one started last may change the
    // list or the flags.
    const quint64 ticket = m_loads.start();
    QList<SavingsPlanSummary> plans;
    try {
        plans = co_await onReadThread([] { return readPlans(); });
    } catch (...) {
        reportPageFailure("SavingsPlanList.load");
        // A reload keeps what the list showed; a list that never loaded shows the error
        // state with its retry rather than a spinner that never stops.
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        if (m_loading) {
            // The error state is shown only when nothing has loaded yet; after a good load the old
            // rows stay up and the spinner just stops.
            m_loadFailed = !m_loaded;
            m_loading = false;
            emit loadingChanged();
        }
        emit loadFinished();
        co_return;
    }
    if (!self || !m_loads.isNewest(ticket))
        co_return;
    // Rows are replaced only after the ticket check, so the result of an older, slower read never
    // overwrites a newer one.
    m_plans.replaceRows(plans);
    m_loaded = true;
    setLoading(false);
    emit loadFinished();
}

void SavingsPlanListPageModel::togglePin(qint64 planId)
{
    try {
        // A failed pin is reported and the list is left as it is, with no reload.
        m_service.togglePin(planId);
    } catch (...) {
        reportPageFailure("SavingsPlanList.togglePin");
        return;
    }
    // Only this list reloads; no change event goes out to the other savings screens.
    load(false);
}

void SavingsPlanListPageModel::deletePlan(qint64 planId)
{
    try {
        m_service.deletePlan(planId);
    } catch (...) {
        reportPageFailure("SavingsPlanList.deletePlan");
        return;
    }
    // The event reaches the other savings screens; the explicit reload here then races with any
    // reload that event starts, and the ticket keeps only the newest one.
    SavingsPlanEvents::notifyChanged();
    load(false);
}

} // namespace tarnu
