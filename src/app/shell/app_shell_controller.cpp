/*
 * Drives the shell's tab index and background passes. Router branch changes are mirrored into
 * currentIndex and the ActiveTabNotifier. Builds, rule changes, lifecycle changes and notification
 * taps are all deferred through m_afterFrame before they start the recurring-bill or reminder
 * coroutines. The recurring-bill pass is serialised by m_scheduledRunning and m_scheduledPending,
 * and each pass ends by arming the single-shot foreground timer for the next due time. Coroutines
 * hold a QPointer to the controller and their own copy of the shared work object, so the work
 * finishes if the controller goes, but no member is touched afterwards.
 */
#include "app/shell/app_shell_controller.h"

#include "app/router/app_router.h"
#include "app/shell/active_tab_notifier.h"
#include "app/shell/i_shell_background_work.h"
#include "core/clock.h"
#include "domain/training/training_plan_events.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/change_counters.h"

#include <algorithm>

namespace tarnu {

// Empty now or afterFrame functions fall back to the clock and a zero-delay single shot, so tests
// can inject both.
AppShellController::AppShellController(AppRouter *router, std::shared_ptr<IShellBackgroundWork> work, NowFn now,
                                       AfterFrameFn afterFrame, QObject *parent)
    : QObject(parent)
    , m_router(router)
    , m_work(std::move(work))
    , m_now(now ? std::move(now) : NowFn([] { return Clock::nowMs(); }))
    , m_afterFrame(afterFrame ? std::move(afterFrame)
                              : AfterFrameFn([](std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }))
{
    // Single-shot, so every wait is started explicitly by armTimer.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AppShellController::fireForegroundTimer);
    // Rule changes rerun their task; the listeners go with this controller.
    ScheduledAccountingEvents::ruleChanges().addListener(this, [this] { onScheduledRulesChanged(); });
    PlanReminderEvents::ruleChanges().addListener(this, [this] { onReminderRulesChanged(); });
    // A plan that goes to the recycle bin (or comes back) takes its reminders with it.
    PlanEvents::changes().addListener(this, [this] { onReminderRulesChanged(); });
    SavingsPlanEvents::changes().addListener(this, [this] { onReminderRulesChanged(); });
    TrainingPlanEvents::changes().addListener(this, [this] { onReminderRulesChanged(); });
    // Without a router the index stays 0 and every navigation request does nothing.
    if (m_router) {
        m_currentIndex = m_router->currentBranch();
        connect(m_router, &AppRouter::currentBranchChanged, this, &AppShellController::syncIndex);
    }
}

AppShellController::~AppShellController() = default;

// Publishes the router's branch only when it differs from the cached index, so repeated calls emit
// nothing.
void AppShellController::syncIndex()
{
    if (!m_router || m_router->currentBranch() == m_currentIndex)
        return;
    m_currentIndex = m_router->currentBranch();
    ActiveTabNotifier::instance().setValue(m_currentIndex);
    emit currentIndexChanged();
}

void AppShellController::onBuild(const QLocale &locale)
{
    syncIndex();
    // The background passes start once per distinct locale: on the first build and after each
    // language switch, not on every rebuild.
    if (m_lastLocale && *m_lastLocale == locale)
        return;
    m_lastLocale = locale;
    // The QPointer drops the deferred call if the controller is destroyed before the frame is
    // drawn.
    QPointer<AppShellController> self(this);
    m_afterFrame([self] {
        if (!self)
            return;
        self->startNotifications();
        self->startScheduledAccounting();
    });
}

void AppShellController::selectTab(int index)
{
    if (m_router)
        m_router->goBranch(index, false);
}

void AppShellController::onScheduledRulesChanged()
{
    QPointer<AppShellController> self(this);
    m_afterFrame([self] {
        if (self)
            self->startScheduledAccounting();
    });
}

void AppShellController::onReminderRulesChanged()
{
    QPointer<AppShellController> self(this);
    m_afterFrame([self] {
        if (self)
            self->startNotifications();
    });
}

void AppShellController::onApplicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        onScheduledRulesChanged(); // resumed: process whatever fell due meanwhile
        break;
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
        // While hidden no timer runs; the next Active state reprocesses whatever fell due.
        cancelTimer();
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

void AppShellController::handleNotificationPayload(const QString &payload)
{
    // Only the plan-navigation payload is handled; any other string is ignored.
    if (payload != planNavigationPayload)
        return;
    QPointer<AppShellController> self(this);
    m_afterFrame([self] {
        if (!self)
            return;
        // Branch 1 is the plans tab, shown at its root rather than where it was left.
        if (self->m_router)
            self->m_router->goBranch(1, true);
        // Harmless when the router's signal already resynced, since syncIndex acts only on a
        // difference.
        self->syncIndex();
    });
}

void AppShellController::openWaitingRuns(qint64 ruleId)
{
    QPointer<AppShellController> self(this);
    m_afterFrame([self, ruleId] {
        if (!self)
            return;
        if (self->m_router)
            self->m_router->openRoute(QStringLiteral("scheduledAccountingPending"),
                                      {{QStringLiteral("ruleId"), ruleId}});
        self->syncIndex();
    });
}

void AppShellController::followScheduledAccountingReviews(NotificationService &notifications)
{
    // UniqueConnection keeps repeated calls from opening the screen twice for one notice.
    connect(&notifications, &NotificationService::scheduledAccountingReviewRequested, this,
            &AppShellController::openWaitingRuns, Qt::UniqueConnection);
    // A review tapped before the shell listened is taken once and opened now.
    if (const auto ruleId = notifications.takePendingScheduledAccountingReview())
        openWaitingRuns(*ruleId);
}

void AppShellController::startScheduledAccounting()
{
    fireAndForget(bootstrapScheduledAccounting(), "[AppShell] recurring bills");
}

void AppShellController::startNotifications()
{
    fireAndForget(bootstrapNotifications(), "[AppShell] reminders");
}

QCoro::Task<> AppShellController::bootstrapScheduledAccounting()
{
    // Requests during a run only set m_scheduledPending, so any number of them collapse into one
    // extra run after the current one.
    if (m_scheduledRunning) {
        m_scheduledPending = true;
        co_return;
    }
    m_scheduledRunning = true;
    QPointer<AppShellController> self(this);
    auto work = m_work; // the run goes on with its data work if the shell goes

    // The failure is held until the flags are reset, so a throwing run cannot leave
    // m_scheduledRunning stuck and block every later run.
    std::exception_ptr failure;
    try {
        const bool anyEnabled = co_await work->processScheduledAccounting();
        if (self)
            co_await self->scheduleForegroundTimer();
        if (self && anyEnabled)
            co_await work->offerAutoStartPermission();
    } catch (...) {
        failure = std::current_exception();
    }

    // A destroyed controller has no flags left to reset, so only a live one clears them and starts
    // the pending run.
    if (self) {
        self->m_scheduledRunning = false;
        if (self->m_scheduledPending) {
            self->m_scheduledPending = false;
            self->startScheduledAccounting();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> AppShellController::scheduleForegroundTimer()
{
    // Cancelling first means a stale due time cannot fire while the next one is looked up; no due
    // time leaves the timer off.
    cancelTimer();
    QPointer<AppShellController> self(this);
    auto work = m_work;
    const auto dueAt = co_await work->nextScheduledDueAt();
    if (!self || !dueAt)
        co_return;
    armTimer(*dueAt);
}

void AppShellController::armTimer(qint64 dueAt)
{
    // Example: a due time 30 h ahead gives a delay of 108,000,000 ms, clamped to 86,400,000 with
    // m_timerClamped set, so the firing re-arms for the remaining 6 h. A due time now or past
    // waits overdueWaitMs. The clamp also keeps the value inside the int QTimer takes.
    const qint64 delay = dueAt - m_now();
    const qint64 wait = delay > 0 ? std::min(delay, maxTimerWaitMs) : overdueWaitMs;
    m_timerDueAt = dueAt;
    m_timerClamped = delay > maxTimerWaitMs;
    m_timer.start(int(wait));
}

void AppShellController::cancelTimer()
{
    m_timer.stop();
    m_timerDueAt.reset();
}

void AppShellController::fireForegroundTimer()
{
    // Stopping also covers a direct call while the timer is still armed.
    m_timer.stop();
    // A wait longer than one timer interval is re-armed until the due time comes.
    if (m_timerDueAt && m_timerClamped && *m_timerDueAt > m_now()) {
        armTimer(*m_timerDueAt);
        return;
    }
    // The due time is cleared before the pass, which arms the next timer itself.
    m_timerDueAt.reset();
    startScheduledAccounting();
}

QCoro::Task<> AppShellController::bootstrapNotifications()
{
    QPointer<AppShellController> self(this);
    auto work = m_work;
    const bool anyEnabled = co_await work->rescheduleReminders();
    if (!self)
        co_return;
    // The flag is set before awaiting, so an overlapping reminder pass does not offer the
    // permission a second time.
    if (!m_notificationPermissionPrompted) {
        m_notificationPermissionPrompted = true;
        co_await work->offerNotificationPermission();
        if (!self)
            co_return;
    }
    // anyEnabled here means at least one reminder rule was scheduled.
    if (anyEnabled)
        co_await work->offerAutoStartPermission();
}

} // namespace tarnu
