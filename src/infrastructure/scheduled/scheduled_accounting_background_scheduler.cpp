/*
 * Connects the channel's launch actions to the recurring-bill engine. The entry routine asks the
 * channel for one launch action, then either books the named pending run or processes all due
 * rules, and finally reports completion back to the channel. File-scope flags are shared by every
 * static member: g_running keeps handlings and runs from overlapping and is cleared on both the
 * returning and the throwing path, while g_initialized only records that one of them finished. The
 * channel and notification overrides fall back to the process-wide instances when unset.
 */
#include "infrastructure/scheduled/scheduled_accounting_background_scheduler.h"

#include "core/error_reporting.h"
#include "core/models/plan_reminder_rule.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/sqlite3_loader.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/scheduled_accounting_launch_channel.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QDebug>
#include <QPointer>
#include <QVariantHash>
#include <QVariantMap>

#include <exception>
#include <memory>

namespace tarnu {

namespace {

bool g_running = false;
bool g_initialized = false;
// A plain pointer: a channel set here must outlive its use or be reset with null.
IScheduledAccountingChannel *g_channel = nullptr;
// A QPointer, so an override that is destroyed reads as null and notificationService() falls back
// to the process-wide service.
QPointer<NotificationService> g_notifications;

void log(const QString &line)
{
    qDebug().noquote() << QStringLiteral("[ScheduledAccountingScheduler] ") + line;
}

std::unique_ptr<ScheduledAccountingService> makeEngine()
{
    // Each call makes a new AccountingService and hands the engine the notification service chosen
    // at this moment.
    return std::make_unique<ScheduledAccountingService>(std::make_shared<AccountingService>(),
                                                        &ScheduledAccountingBackgroundScheduler::notificationService());
}

// Every failure of the channel reads as "no launch action".
QCoro::Task<std::optional<ScheduledAccountingLaunchRequest>> consumeLaunchAction()
{
    try {
        // A throw from the channel, such as the in-process one's for an unknown method, lands in
        // the handler below; a non-map answer becomes nullopt through fromAnswer.
        const QVariant answer = co_await ScheduledAccountingBackgroundScheduler::channel().invokeMethod(
            IScheduledAccountingChannel::consumeLaunchActionMethod());
        co_return ScheduledAccountingLaunchRequest::fromAnswer(answer);
    } catch (...) {
        log(QStringLiteral("consumeLaunchAction unavailable: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

std::optional<ScheduledAccountingLaunchRequest> ScheduledAccountingLaunchRequest::fromAnswer(const QVariant &answer)
{
    QVariantMap map;
    // A hash is copied into a map key by key, so both container kinds read alike; a null QVariant,
    // as returned when no action waits, takes the else branch.
    if (answer.typeId() == QMetaType::QVariantMap) {
        map = answer.toMap();
    } else if (answer.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = answer.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
            map.insert(it.key(), it.value());
        }
    } else {
        return std::nullopt;
    }
    ScheduledAccountingLaunchRequest request;
    const QVariant action = map.value(QStringLiteral("action"));
    // A non-text "action" leaves action empty, which handleNativeLaunch treats as not "confirm".
    if (action.typeId() == QMetaType::QString) {
        request.action = action.toString();
    }
    request.ruleId = PlanReminderRule::intValue(map.value(QStringLiteral("ruleId")));
    request.dueAt = PlanReminderRule::intValue(map.value(QStringLiteral("dueAt")));
    return request;
}

std::optional<qint64> ScheduledAccountingBackgroundScheduler::nextDueAt()
{
    std::optional<qint64> earliest;
    for (const ScheduledBillRule &rule : ScheduledBillRuleDao::getAll()) {
        // Example: enabled rules due at 500 and 300 plus a disabled one due at 100 give 300; no
        // qualifying rule gives nullopt.
        if (!rule.enabled || !rule.id || !rule.nextDueAt) {
            continue;
        }
        if (!earliest || *rule.nextDueAt < *earliest) {
            earliest = rule.nextDueAt;
        }
    }
    return earliest;
}

void ScheduledAccountingBackgroundScheduler::initialize()
{
    g_initialized = true;
}

bool ScheduledAccountingBackgroundScheduler::isInitialized()
{
    return g_initialized;
}

bool ScheduledAccountingBackgroundScheduler::isRunning()
{
    return g_running;
}

void ScheduledAccountingBackgroundScheduler::setChannel(IScheduledAccountingChannel *channel)
{
    g_channel = channel;
}

IScheduledAccountingChannel &ScheduledAccountingBackgroundScheduler::channel()
{
    if (g_channel) {
        return *g_channel;
    }
    return ScheduledAccountingLaunchChannel::instance();
}

void ScheduledAccountingBackgroundScheduler::setNotificationService(NotificationService *notifications)
{
    g_notifications = notifications;
}

NotificationService &ScheduledAccountingBackgroundScheduler::notificationService()
{
    if (g_notifications) {
        return *g_notifications;
    }
    return NotificationService::instance();
}

QCoro::Task<int> ScheduledAccountingBackgroundScheduler::handleNativeLaunch()
{
    const auto request = co_await consumeLaunchAction();
    // Any incomplete request (missing, another action, no rule or no due time) falls back to a
    // full due-rule run, which has its own running guard.
    if (!request || request->action != QStringLiteral("confirm") || !request->ruleId || !request->dueAt) {
        co_return co_await runDueAndReschedule();
    }
    // The guard comes after the action was taken, so a busy scheduler still removes one action
    // from the channel.
    if (g_running) {
        co_return 0;
    }
    g_running = true;
    try {
        // The SQLite library is loaded before the engine or DAOs touch the database.
        ensureSqlite3Loaded();
        const auto engine = makeEngine();
        const bool booked = engine->confirmPendingRun(*request->ruleId, *request->dueAt);
        log(QStringLiteral("confirm ruleId=%1 dueAt=%2 booked=%3")
                .arg(*request->ruleId)
                .arg(*request->dueAt)
                .arg(booked ? QStringLiteral("true") : QStringLiteral("false")));
        // Closed whether or not this call booked it: the run needs no confirmation any more.
        co_await notificationService().cancelScheduledAccountingConfirmation(*request->ruleId, *request->dueAt);
        initialize();
        // Cleared before returning; the handler below clears it and rethrows, so a failure never
        // leaves later launches blocked.
        g_running = false;
        co_return booked ? 1 : 0;
    } catch (...) {
        g_running = false;
        throw;
    }
}

QCoro::Task<int> ScheduledAccountingBackgroundScheduler::runDueAndReschedule()
{
    if (g_running) {
        co_return 0;
    }
    g_running = true;
    try {
        ensureSqlite3Loaded();
        const auto engine = makeEngine();
        // Empty text builders, so the engine falls back to its process-wide or default texts.
        const int shown = co_await engine->processDueRules({});
        initialize();
        g_running = false;
        co_return shown;
    } catch (...) {
        g_running = false;
        throw;
    }
}

QCoro::Task<> scheduledAccountingAlarmCallback()
{
    // The native side starts this routine inside the application's own event loop, where the
    // toolkit and the notification client are already in place.
    ensureSqlite3Loaded();
    // The error is kept rather than handled in place because co_await is not allowed inside a
    // catch handler, and completion must be reported first.
    std::exception_ptr failure;
    try {
        const int result = co_await ScheduledAccountingBackgroundScheduler::handleNativeLaunch();
        log(QStringLiteral("launch handled, result=%1").arg(result));
    } catch (...) {
        failure = std::current_exception();
        log(QStringLiteral("launch FAILED: ") + errorText(failure));
    }
    try {
        co_await ScheduledAccountingBackgroundScheduler::channel().invokeMethod(
            IScheduledAccountingChannel::backgroundCompleteMethod());
    } catch (...) {
        // The native side may be missing; the work is done either way.
    }
    // Rethrown only after "backgroundComplete" was sent, so the channel's launch always ends.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace tarnu
