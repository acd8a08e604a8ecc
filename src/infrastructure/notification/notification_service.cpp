/*
 * NotificationService turns plan reminder rules and scheduled-accounting confirmations and notices
 * into notification keys on an ILocalNotifications backend, LinuxLocalNotifications unless another
 * is passed in. Ids are built by adding fixed bases to rule ids. Most operations first await init,
 * which runs the backend's initialize once and lets concurrent callers wait for initFinished. A
 * failed init sets m_supported to false, after which the operations return at once. Responses from
 * the backend go through handleNotificationResponse to signals, or are parked in pending members
 * while no slot is connected. The coroutines hold a QPointer to the service and return after an
 * await if it was destroyed.
 */
#include "infrastructure/notification/notification_service.h"

#include "core/clock.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "database/database_helper.h"
#include "infrastructure/notification/linux_local_notifications.h"
#include "infrastructure/platform/app_identity.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QMetaMethod>
#include <QPointer>

#include <exception>
#include <utility>

namespace tarnu {

namespace {

// These are added to rule ids to form notification ids, and scheduledPlanReminderRules subtracts
// the first two to get the rule ids back.
constexpr qint64 kPlanReminderBase = 300000;
constexpr qint64 kPlanReminderWeeklyBase = 3000000;
constexpr qint64 kConfirmationBase = 400000;
constexpr qint64 kLegacyScheduledBillBase = 200000;

void log(const QString &line)
{
    qCDebug(lcNotification).noquote() << line;
}

void warn(const QString &line)
{
    qCWarning(lcNotification).noquote() << line;
}

} // namespace

// zoneForOffset tries these in this order before the full zone list, so among zones sharing an
// offset one of these is picked first.
QStringList NotificationService::preferredTimeZones()
{
    return {
        QStringLiteral("Asia/Shanghai"),       QStringLiteral("Asia/Tokyo"),      QStringLiteral("Asia/Seoul"),
        QStringLiteral("Asia/Singapore"),      QStringLiteral("Asia/Hong_Kong"),  QStringLiteral("Asia/Taipei"),
        QStringLiteral("America/New_York"),    QStringLiteral("America/Chicago"), QStringLiteral("America/Denver"),
        QStringLiteral("America/Los_Angeles"), QStringLiteral("Europe/London"),   QStringLiteral("Europe/Paris"),
        QStringLiteral("Europe/Berlin"),       QStringLiteral("Europe/Moscow"),   QStringLiteral("Australia/Sydney"),
        QStringLiteral("Pacific/Auckland"),
    };
}

// Gives nullopt when the sum overflows qint64; e.g. rule 7 gives 300007.
std::optional<qint64> NotificationService::planReminderId(qint64 ruleId)
{
    qint64 id = 0;
    if (__builtin_add_overflow(ruleId, kPlanReminderBase, &id)) {
        return std::nullopt;
    }
    return id;
}

// Rule × 10 + weekday + base, with nullopt on any overflow; e.g. rule 5, weekday 3 gives 50 + 3 +
// 3000000 = 3000053.
std::optional<qint64> NotificationService::planReminderWeekdayId(qint64 ruleId, int weekday)
{
    qint64 id = 0;
    if (__builtin_mul_overflow(ruleId, qint64{10}, &id) || __builtin_add_overflow(id, qint64{weekday}, &id) ||
        __builtin_add_overflow(id, kPlanReminderWeeklyBase, &id)) {
        return std::nullopt;
    }
    return id;
}

// Each rule and due minute gets its own key. For example, rule 2 due at 120000 ms: minutes 2,
// mixed 2 × 1000003 + 2 = 2000008, masked unchanged, plus 400000 gives 2400008. Masking keeps the
// id below the base plus 2^28, at the cost of possible collisions between different runs.
qint64 NotificationService::scheduledAccountingConfirmationId(qint64 ruleId, qint64 dueAtMs)
{
    // Unsigned arithmetic wraps where signed would overflow; on every input that does not
    // overflow it gives the same low 28 bits.
    const quint64 minutes = static_cast<quint64>(dueAtMs / 60000);
    const quint64 mixed = static_cast<quint64>(ruleId) * 1000003ULL + minutes;
    return static_cast<qint64>(mixed & 0x0FFFFFFFULL) + kConfirmationBase;
}

QString NotificationService::residentLedgerPath()
{
    // Beside the database: the data folder is the application's own, and tests point it at
    // a folder of their own.
    return QDir(DatabaseHelper::databasesDirectory()).filePath(QStringLiteral("shown_notifications.json"));
}

// Used only to cancel notifications of that kind; nothing here schedules them.
std::optional<qint64> NotificationService::legacyScheduledBillId(qint64 ruleId)
{
    qint64 id = 0;
    if (__builtin_add_overflow(ruleId, kLegacyScheduledBillBase, &id)) {
        return std::nullopt;
    }
    return id;
}

// The service takes ownership of the backend through setParent, also when one is injected.
NotificationService::NotificationService(ILocalNotifications *platform, QObject *parent)
    : QObject(parent)
    , m_platform(platform ? platform
                          : new LinuxLocalNotifications(QDBusConnection::sessionBus(), this, residentLedgerPath()))
{
    m_platform->setParent(this);
    connect(m_platform, &ILocalNotifications::responded, this, &NotificationService::handleNotificationResponse);
}

NotificationService::~NotificationService() = default;

// Created on first use and parented to the application object; the QPointer lets a new one be
// created if that object has deleted it.
NotificationService &NotificationService::instance()
{
    static QPointer<NotificationService> service;
    if (!service) {
        service = new NotificationService(nullptr, QCoreApplication::instance());
    }
    return *service;
}

// Order matters: a finished init returns at once, an unsupported backend is never asked again, and
// a second caller during a running init waits for initFinished. Such a caller also returns when
// that init failed.
QCoro::Task<> NotificationService::init()
{
    if (m_initialized) {
        co_return;
    }
    if (!m_supported) {
        log(QStringLiteral("[Notify] init: _supported=false, skip"));
        co_return;
    }
    if (m_initRunning) {
        // Join the initialisation under way instead of talking to the desktop twice.
        co_await qCoro(this, &NotificationService::initFinished);
        co_return;
    }
    co_await runInit();
}

// Any failure of the backend's initialize marks notifications unsupported for the service's
// lifetime. A failing launchResponse is only logged, and init still counts as done.
QCoro::Task<> NotificationService::runInit()
{
    QPointer<NotificationService> self(this);
    m_initRunning = true;
    try {
        log(QStringLiteral("[Notify] init: freedesktop notification client registered"));
        LocalNotificationSettings settings{
            .appName = AppIdentity::displayName(),
            .applicationId = AppIdentity::applicationId(),
            .activatorId = AppIdentity::activatorId(),
        };
        const bool ok = co_await m_platform->initialize(std::move(settings));
        if (!self) {
            co_return;
        }
        if (!ok) {
            m_supported = false;
            warn(QStringLiteral("[Notify] init: FAILED - ok=false, _supported set to false"));
        } else {
            std::optional<NotificationResponse> launch;
            try {
                launch = co_await m_platform->launchResponse();
            } catch (const std::exception &error) {
                if (self) {
                    warn(QStringLiteral("[Notify] launch details unavailable: ") + errorText(error));
                }
            }
            if (!self) {
                co_return;
            }
            if (launch) {
                handleNotificationResponse(*launch);
            }
            m_initialized = true;
        }
    } catch (const std::exception &error) {
        // A destroyed service returns without touching members or emitting.
        if (!self) {
            co_return;
        }
        m_supported = false;
        warn(QStringLiteral("[Notify] init ERROR: ") + errorText(error));
    }
    // Reached on success and on failure, so callers waiting in init resume either way.
    m_initRunning = false;
    emit initFinished();
}

bool NotificationService::isPlanNavigationPayload(const std::optional<QString> &payload)
{
    // A nullopt payload never equals the navigation payload.
    return payload == planNavigationPayload();
}

bool NotificationService::isHuaweiOrHonorDevice() const
{
    // The name is lowercased and matched by substring against two names; without a manufacturer
    // the answer is false.
    const auto manufacturer = androidManufacturer();
    if (!manufacturer) {
        return false;
    }
    const QString lower = manufacturer->toLower();
    return lower.contains(QLatin1String("huawei")) || lower.contains(QLatin1String("honor"));
}

// Routes a response in three steps. First, a rule notice answered with review or default asks for
// review of its rule. Second, a confirm on a confirmation or a notice asks to book the run at its
// dueAt. Third, a default click carrying the plan navigation payload asks for navigation. While
// nobody is connected, only the latest request of each kind is parked, overwriting an earlier one.
// A missing ruleId reads as 0.
void NotificationService::handleNotificationResponse(const NotificationResponse &response)
{
    const NotificationKind kind = response.request.key.kind;
    if (kind == NotificationKind::scheduledAccountingRuleNotice && response.actionKey != confirmActionKey()) {
        if (response.actionKey != reviewActionKey() && response.actionKey != defaultActionKey()) {
            return;
        }
        const qint64 ruleId = response.request.context.value(QStringLiteral("ruleId")).toLongLong();
        if (isSignalConnected(QMetaMethod::fromSignal(&NotificationService::scheduledAccountingReviewRequested))) {
            emit scheduledAccountingReviewRequested(ruleId);
        } else {
            m_pendingReview = ruleId;
        }
        return;
    }
    if (kind == NotificationKind::scheduledAccountingConfirmation ||
        kind == NotificationKind::scheduledAccountingRuleNotice) {
        // A confirm without a dueAt names no run, so it is ignored.
        if (response.actionKey != confirmActionKey() || !response.request.context.contains(QStringLiteral("dueAt"))) {
            return;
        }
        const ScheduledAccountingConfirmAction action{
            .ruleId = response.request.context.value(QStringLiteral("ruleId")).toLongLong(),
            .dueAt = response.request.context.value(QStringLiteral("dueAt")).toLongLong(),
        };
        if (isSignalConnected(QMetaMethod::fromSignal(&NotificationService::scheduledAccountingConfirmRequested))) {
            emit scheduledAccountingConfirmRequested(action.ruleId, action.dueAt);
        } else {
            m_pendingConfirmation = action;
        }
        return;
    }
    if (response.actionKey != defaultActionKey()) {
        return;
    }
    const auto payload = response.request.payload;
    if (!isPlanNavigationPayload(payload)) {
        return;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&NotificationService::notificationNavigationPayloads))) {
        // Nobody listens yet (the shell does not exist): park it for the shell; the stream
        // itself drops it.
        m_pendingNavigationPayload = payload;
        return;
    }
    // Queued, so the signal is emitted from the event loop after this call returns. The payload
    // text is captured by value.
    QMetaObject::invokeMethod(
        this, [this, text = *payload] { emit notificationNavigationPayloads(text); }, Qt::QueuedConnection);
}

// Cancels every listed id before scheduling any rule. Errors are logged and not rethrown. A
// missing title or body callback gives an empty string.
QCoro::Task<> NotificationService::reschedulePlanReminderRules(QList<qint64> ids, QList<PlanReminderRule> rules,
                                                               RuleText title, RuleText body)
{
    if (!m_supported) {
        log(QStringLiteral("[Notify] reschedulePlanReminderRules: _supported=false, skip"));
        co_return;
    }
    QPointer<NotificationService> self(this);
    try {
        co_await init();
        for (const qint64 id : std::as_const(ids)) {
            if (!self) {
                co_return;
            }
            co_await cancelPlanReminderRule(id);
        }
        for (const auto &rule : std::as_const(rules)) {
            if (!self) {
                co_return;
            }
            // Named first: temporaries inside a co_await expression are mishandled by GCC 12.
            QString ruleTitle = title ? title(rule) : QString();
            QString ruleBody = body ? body(rule) : QString();
            co_await schedulePlanReminderRule(rule, std::move(ruleTitle), std::move(ruleBody));
        }
    } catch (const std::exception &error) {
        warn(QStringLiteral("[Notify] reschedulePlanReminderRules ERROR: ") + errorText(error));
    }
}

// Disabled or unsaved rules are skipped without cancelling anything. Weekly modes schedule one
// notification per selected weekday, each with its own id. once and daily use one id and the
// rule's next trigger.
QCoro::Task<> NotificationService::schedulePlanReminderRule(PlanReminderRule rule, QString title, QString body)
{
    if (!rule.id || !rule.enabled) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    const qint64 ruleId = *rule.id;
    switch (rule.repeatMode) {
    case ScheduledBillRepeatMode::singleRestWorkdays:
    case ScheduledBillRepeatMode::doubleRestWorkdays:
    case ScheduledBillRepeatMode::customWeekly: {
        qint64 mask = 0;
        if (rule.repeatMode == ScheduledBillRepeatMode::singleRestWorkdays) {
            // Bit weekday−1 selects a weekday, so 63 selects weekdays 1 to 6 and 31 selects 1 to
            // 5. A custom mask is clamped to 0–127, the seven weekday bits.
            mask = 63;
        } else if (rule.repeatMode == ScheduledBillRepeatMode::doubleRestWorkdays) {
            mask = 31;
        } else {
            mask = std::clamp<qint64>(rule.weekdaysMask.value_or(0), 0, 127);
        }
        // Taken once so every weekday is computed from the same instant.
        const qint64 now = Clock::nowMs();
        for (int weekday = 1; weekday <= 7; ++weekday) {
            if ((mask & (qint64{1} << (weekday - 1))) == 0) {
                continue;
            }
            const auto id = planReminderWeekdayId(ruleId, weekday);
            if (!id) {
                warn(QStringLiteral("[Notify] rule id %1 too large for a notification id, skip").arg(ruleId));
                // An overflowing id stops the whole rule, so weekdays after this one are not
                // scheduled.
                co_return;
            }
            const NotificationKey key{NotificationKind::planReminderWeekly, *id};
            const QDateTime at = nextWeekdayTime(rule.hour, rule.minute, weekday, now);
            co_await zonedSchedule(key, title, body, at);
            if (!self) {
                co_return;
            }
        }
        co_return;
    }
    case ScheduledBillRepeatMode::once:
    case ScheduledBillRepeatMode::daily: {
        const auto next = rule.nextTriggerAfter();
        if (!next) {
            // A once rule with no trigger left loses its reminders; a daily rule without one keeps
            // whatever is scheduled.
            if (rule.repeatMode == ScheduledBillRepeatMode::once) {
                co_await cancelPlanReminderRule(ruleId);
            }
            co_return;
        }
        const auto id = planReminderId(ruleId);
        if (!id) {
            warn(QStringLiteral("[Notify] rule id %1 too large for a notification id, skip").arg(ruleId));
            co_return;
        }
        const NotificationKey key{NotificationKind::planReminder, *id};
        co_await zonedSchedule(key, title, body, *next);
        co_return;
    }
    }
}

// An out-of-range weekday gives an invalid QDateTime, which the Linux backend rejects with a throw
// that zonedSchedule logs.
QDateTime NotificationService::nextWeekdayTime(int hour, int minute, int weekday, qint64 nowMs)
{
    if (weekday < 1 || weekday > 7) {
        return {};
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime);
    if (const auto next = nextRepeatTriggerAfter(ScheduledBillRepeatMode::customWeekly, hour, minute, std::nullopt,
                                                 qint64{1} << (weekday - 1), now)) {
        return *next;
    }
    // Eight days always hold the weekday after now; should they not, take it by the date.
    const int ahead = ((weekday - now.date().dayOfWeek() + 7) % 7) + 1;
    const qint64 minutes = static_cast<qint64>(hour) * 60 + minute;
    return QDateTime(now.date().addDays(ahead), QTime(0, 0)).addSecs(minutes * 60);
}

// Cancels anything under the key first, whether scheduled or shown, then schedules it in the
// resolved local zone. Every request here carries the plan navigation payload and the default
// action, so a click takes the navigation branch of handleNotificationResponse. Backend refusals,
// such as a time already past, are logged, not rethrown.
QCoro::Task<> NotificationService::zonedSchedule(NotificationKey key, QString title, QString body, QDateTime time)
{
    if (!m_supported) {
        log(QStringLiteral("[Notify] _zonedSchedule: _supported=false, skip id=%1").arg(key.id));
        co_return;
    }
    QPointer<NotificationService> self(this);
    QDateTime zoned;
    try {
        co_await cancelNotification(key);
        if (!self) {
            co_return;
        }
        zoned = time.toTimeZone(localLocation());
    } catch (const std::exception &error) {
        warn(QStringLiteral("[Notify] _zonedSchedule FAILED id=%1 error=%2").arg(key.id).arg(errorText(error)));
        co_return;
    }
    NotificationRequest request{
        .key = key,
        .title = std::move(title),
        .body = std::move(body),
        .payload = planNavigationPayload(),
        .actions = {NotificationAction{defaultActionKey(), QString()}},
    };
    try {
        m_platform->zonedSchedule(std::move(request), zoned);
        log(QStringLiteral("[Notify] schedule OK: inexact, id=%1").arg(key.id));
    } catch (const std::exception &error) {
        warn(
            QStringLiteral("[Notify] schedule FAILED mode=inexact, id=%1, error=%2").arg(key.id).arg(errorText(error)));
    }
}

// Errors are logged and swallowed, so a loop of cancels keeps going after one fails.
QCoro::Task<> NotificationService::cancelNotification(NotificationKey key)
{
    try {
        co_await m_platform->cancel(key);
    } catch (const std::exception &error) {
        warn(QStringLiteral("[Notify] cancel skipped id=%1 error=%2").arg(key.id).arg(errorText(error)));
    }
}

// Cancels the once/daily id and all seven weekday ids whatever the rule's mode, so reminders left
// from an earlier mode are removed too.
QCoro::Task<> NotificationService::cancelPlanReminderRule(qint64 ruleId)
{
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    try {
        co_await init();
        if (!self) {
            co_return;
        }
        if (const auto id = planReminderId(ruleId)) {
            co_await cancelNotification({NotificationKind::planReminder, *id});
        }
        for (int weekday = 1; weekday <= 7; ++weekday) {
            if (!self) {
                co_return;
            }
            if (const auto id = planReminderWeekdayId(ruleId, weekday)) {
                co_await cancelNotification({NotificationKind::planReminderWeekly, *id});
            }
        }
    } catch (...) {
    }
}

// Only cancels notifications under the legacy ids; nothing new is scheduled.
QCoro::Task<> NotificationService::rescheduleScheduledBillRules(QList<qint64> ruleIds)
{
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    try {
        co_await init();
        for (const qint64 ruleId : std::as_const(ruleIds)) {
            if (!self) {
                co_return;
            }
            if (const auto id = legacyScheduledBillId(ruleId)) {
                co_await cancelNotification({NotificationKind::legacyScheduledBill, *id});
            }
        }
    } catch (...) {
    }
}

// cancelLabel is accepted but unused. With unlessShown, a key shown by this process is left alone.
// A key only restored from the ledger is shown again, replacing the old notification in place.
QCoro::Task<> NotificationService::showScheduledAccountingConfirmation(qint64 ruleId, qint64 dueAtMs, QString title,
                                                                       QString body, QString confirmLabel,
                                                                       QString cancelLabel, bool unlessShown)
{
    Q_UNUSED(cancelLabel);
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    const qint64 id = scheduledAccountingConfirmationId(ruleId, dueAtMs);
    const NotificationKey key{NotificationKind::scheduledAccountingConfirmation, id};
    try {
        co_await init();
        if (!self || !m_supported) {
            co_return;
        }
        if (unlessShown && m_platform->isShown(key)) {
            co_return;
        }
        NotificationRequest request;
        request.key = key;
        // Only the user's confirm books the run: the notification must wait for it.
        request.resident = true;
        request.category = scheduledAccountingCategory();
        request.title = std::move(title);
        request.body = std::move(body);
        request.actions.append(NotificationAction{confirmActionKey(), std::move(confirmLabel)});
        request.context.insert(QStringLiteral("ruleId"), ruleId);
        request.context.insert(QStringLiteral("dueAt"), dueAtMs);
        co_await m_platform->show(std::move(request));
    } catch (const std::exception &error) {
        // The pending run is recorded either way; the user just sees no notification for it.
        warn(QStringLiteral("[Notify] showScheduledAccountingConfirmation FAILED id=%1 error=%2")
                 .arg(id)
                 .arg(errorText(error)));
    }
}

// Closes the run's confirmation and also the rule's notice, but only when the notice asks to
// confirm that same dueAt.
QCoro::Task<> NotificationService::cancelScheduledAccountingConfirmation(qint64 ruleId, qint64 dueAtMs)
{
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    try {
        co_await init();
        if (!self) {
            co_return;
        }
        co_await cancelNotification(
            {NotificationKind::scheduledAccountingConfirmation, scheduledAccountingConfirmationId(ruleId, dueAtMs)});
        if (!self) {
            co_return;
        }
        const NotificationKey notice = scheduledAccountingNoticeKey(ruleId);
        for (const NotificationRequest &shown : m_platform->shownRequests()) {
            if (shown.key == notice && shown.context.contains(QStringLiteral("dueAt")) &&
                shown.context.value(QStringLiteral("dueAt")).toLongLong() == dueAtMs) {
                co_await cancelNotification(notice);
                break;
            }
        }
    } catch (...) {
    }
}

namespace {

bool isConfirmationOfRule(const NotificationRequest &request, qint64 ruleId)
{
    return request.key.kind == NotificationKind::scheduledAccountingConfirmation &&
           request.context.value(QStringLiteral("ruleId")).toLongLong() == ruleId;
}

} // namespace

// A notice for exactly one waiting run with a dueAt carries a confirm button and that dueAt; any
// other notice offers review. With unlessShown, an identical notice shown by this process is not
// shown again. The rule's confirmations are collected before the show and closed only after it
// succeeds, so the notice takes their place.
QCoro::Task<> NotificationService::showScheduledAccountingNotice(ScheduledAccountingNotice notice, bool unlessShown)
{
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    const NotificationKey key = scheduledAccountingNoticeKey(notice.ruleId);
    try {
        co_await init();
        if (!self || !m_supported) {
            co_return;
        }
        NotificationRequest request;
        request.key = key;
        // Only the user books a run: the notice must wait for them.
        request.resident = true;
        request.category = scheduledAccountingCategory();
        request.title = std::move(notice.title);
        request.body = std::move(notice.body);
        request.context.insert(QStringLiteral("ruleId"), notice.ruleId);
        if (notice.waiting == 1 && notice.dueAt) {
            request.actions.append(NotificationAction{confirmActionKey(), std::move(notice.actionLabel)});
            request.context.insert(QStringLiteral("dueAt"), *notice.dueAt);
        } else {
            // A click on the notice itself, and a button for desktops that draw none for it.
            request.actions.append(NotificationAction{defaultActionKey(), notice.actionLabel});
            request.actions.append(NotificationAction{reviewActionKey(), std::move(notice.actionLabel)});
            request.context.insert(QStringLiteral("waiting"), notice.waiting);
        }
        QList<NotificationKey> olderConfirmations;
        for (const NotificationRequest &shown : m_platform->shownRequests()) {
            if (unlessShown && shown.key == key && m_platform->isShown(key) && shown.title == request.title &&
                shown.body == request.body && shown.context == request.context) {
                co_return;
            }
            if (isConfirmationOfRule(shown, notice.ruleId)) {
                olderConfirmations.append(shown.key);
            }
        }
        co_await m_platform->show(std::move(request));
        for (const NotificationKey &older : std::as_const(olderConfirmations)) {
            if (!self) {
                co_return;
            }
            co_await cancelNotification(older);
        }
    } catch (const std::exception &error) {
        // The runs stay recorded either way; the in-app list still offers them.
        warn(QStringLiteral("[Notify] showScheduledAccountingNotice FAILED rule=%1 error=%2")
                 .arg(notice.ruleId)
                 .arg(errorText(error)));
    }
}

// Closes the rule's notice and every shown confirmation of that rule.
QCoro::Task<> NotificationService::cancelScheduledAccountingNotice(qint64 ruleId)
{
    if (!m_supported) {
        co_return;
    }
    QPointer<NotificationService> self(this);
    try {
        co_await init();
        if (!self) {
            co_return;
        }
        QList<NotificationKey> keys{scheduledAccountingNoticeKey(ruleId)};
        for (const NotificationRequest &shown : m_platform->shownRequests()) {
            if (isConfirmationOfRule(shown, ruleId)) {
                keys.append(shown.key);
            }
        }
        for (const NotificationKey &key : std::as_const(keys)) {
            if (!self) {
                co_return;
            }
            co_await cancelNotification(key);
        }
    } catch (...) {
    }
}

// Recovers rule ids from scheduled keys, each once. For example, weekly id 3000053 gives offset 53
// and rule 5. Offset −7, from rule −1 and weekday 3, gives −((7 + 9) / 10) = −1.
QList<qint64> NotificationService::scheduledPlanReminderRules() const
{
    QList<qint64> rules;
    for (const PendingNotification &pending : m_platform->pendingNotificationRequests()) {
        const NotificationKey &key = pending.request.key;
        qint64 ruleId = 0;
        if (key.kind == NotificationKind::planReminder) {
            ruleId = key.id - kPlanReminderBase;
        } else if (key.kind == NotificationKind::planReminderWeekly) {
            // rule × 10 + weekday (1 to 7), rounded down for a negative rule.
            const qint64 offset = key.id - kPlanReminderWeeklyBase;
            ruleId = offset >= 0 ? offset / 10 : -((-offset + 9) / 10);
        } else {
            continue;
        }
        if (!rules.contains(ruleId)) {
            rules.append(ruleId);
        }
    }
    return rules;
}

// Taken from the shown requests, including those restored from the ledger; a missing ruleId reads
// as 0.
QList<qint64> NotificationService::scheduledAccountingNoticeRules() const
{
    QList<qint64> rules;
    for (const NotificationRequest &shown : m_platform->shownRequests()) {
        if (shown.key.kind == NotificationKind::scheduledAccountingRuleNotice ||
            shown.key.kind == NotificationKind::scheduledAccountingConfirmation) {
            const qint64 ruleId = shown.context.value(QStringLiteral("ruleId")).toLongLong();
            if (!rules.contains(ruleId)) {
                rules.append(ruleId);
            }
        }
    }
    return rules;
}

// Offsets are compared in whole minutes at the given instant, so daylight saving time decides the
// match. The preferred zones come first, then every available zone, and the first match wins. With
// no match it returns UTC and sets fellBack when given.
QTimeZone NotificationService::zoneForOffset(int offsetMinutes, const QDateTime &at, bool *fellBack)
{
    const auto matches = [&](const QByteArray &id) {
        const QTimeZone zone(id);
        return zone.isValid() && zone.offsetFromUtc(at) / 60 == offsetMinutes;
    };
    if (fellBack) {
        *fellBack = false;
    }
    for (const auto &name : preferredTimeZones()) {
        if (matches(name.toUtf8())) {
            return QTimeZone(name.toUtf8());
        }
    }
    for (const auto &id : QTimeZone::availableTimeZoneIds()) {
        if (matches(id)) {
            return QTimeZone(id);
        }
    }
    if (fellBack) {
        *fellBack = true;
    }
    return QTimeZone::utc();
}

// Resolved once from the current offset and cached for the service's lifetime. For example, an
// offset of 480 minutes yields Asia/Shanghai, the first preferred zone with that offset.
QTimeZone NotificationService::localLocation()
{
    if (m_localLocation) {
        return *m_localLocation;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::nowMs());
    const int offsetMinutes = now.offsetFromUtc() / 60;
    bool fellBack = false;
    m_localLocation = zoneForOffset(offsetMinutes, now, &fellBack);
    if (fellBack) {
        warn(QStringLiteral("[Notify] _resolveLocalLocation: FALLBACK to UTC, offset=%1").arg(offsetMinutes));
    }
    return *m_localLocation;
}

} // namespace tarnu
