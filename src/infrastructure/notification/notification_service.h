#pragma once

#include "core/models/plan_reminder_rule.h"
#include "infrastructure/notification/i_local_notifications.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace tarnu {

// A user asked, from its notification, to book a pending recurring-bill run.
struct ScheduledAccountingConfirmAction
{
    qint64 ruleId = 0;
    qint64 dueAt = 0;

    friend bool operator==(const ScheduledAccountingConfirmAction &,
                           const ScheduledAccountingConfirmAction &) = default;
};

// The one notice of a recurring-bill rule whose runs wait for confirmation. With one run
// waiting it is that run's confirmation (dueAt set; its action books the run); with several,
// it says how many wait, and its action opens the application on them.
struct ScheduledAccountingNotice
{
    qint64 ruleId = 0;
    int waiting = 0;
    std::optional<qint64> dueAt;
    QString title;
    QString body;
    QString actionLabel;

    friend bool operator==(const ScheduledAccountingNotice &, const ScheduledAccountingNotice &) = default;
};

// The application's local notifications: plan reminders scheduled by rule, confirmations of
// due recurring bills, and the way back from a tapped notification to the screens. Every
// operation is safe when the desktop has no notifications: it then does nothing, and no
// operation passes an error on.
class NotificationService : public QObject
{
    Q_OBJECT

public:
    using RuleText = std::function<QString(const PlanReminderRule &)>;

    static QString planNavigationPayload() { return QStringLiteral("Tarnu://navigation/plan"); }
    static QString confirmActionKey() { return QStringLiteral("confirm"); }
    static QString defaultActionKey() { return QStringLiteral("default"); }
    // Opens the application on a rule's waiting runs.
    static QString reviewActionKey() { return QStringLiteral("review"); }
    // The desktop's category of recurring-bill confirmations.
    static QString scheduledAccountingCategory() { return QStringLiteral("x-tarnu.recurring-bill"); }
    // Where the desktop's notifications that wait for the user are remembered between runs.
    static QString residentLedgerPath();
    // Zones tried first when choosing the zone to schedule in, in this order.
    static QStringList preferredTimeZones();

    // Notification ids; none when the rule id is too large to form one.
    static std::optional<qint64> planReminderId(qint64 ruleId);
    static std::optional<qint64> planReminderWeekdayId(qint64 ruleId, int weekday);
    static qint64 scheduledAccountingConfirmationId(qint64 ruleId, qint64 dueAtMs);
    static std::optional<qint64> legacyScheduledBillId(qint64 ruleId);

    // The local notifications of the desktop when none are given.
    explicit NotificationService(ILocalNotifications *platform = nullptr, QObject *parent = nullptr);
    ~NotificationService() override;

    // The process-wide service; lives until the application object goes.
    static NotificationService &instance();

    // Idempotent; a call while one runs waits for that one. (The service must outlive the
    // calls that wait: the process-wide one does.)
    QCoro::Task<> init();

    // Coroutines take their arguments by value: a caller's temporaries are gone by the time
    // the work resumes.
    QCoro::Task<> reschedulePlanReminderRules(QList<qint64> ids, QList<PlanReminderRule> rules, RuleText title,
                                              RuleText body);
    QCoro::Task<> cancelPlanReminderRule(qint64 ruleId);
    // The rules whose plan reminders wait in this process's schedule, stored or not (an
    // import may have replaced them), each once.
    QList<qint64> scheduledPlanReminderRules() const;
    // Only cancels what older versions scheduled for these rules.
    QCoro::Task<> rescheduleScheduledBillRules(QList<qint64> ruleIds);
    // The notification offers the confirm label as an action that books the run (see
    // scheduledAccountingConfirmRequested); the cancel label is not shown. It stays until the
    // user acts on it. With unlessShown, a confirmation this process shows already is left as
    // it is (one shown by an earlier process is replaced).
    QCoro::Task<> showScheduledAccountingConfirmation(qint64 ruleId, qint64 dueAtMs, QString title, QString body,
                                                      QString confirmLabel, QString cancelLabel,
                                                      bool unlessShown = false);
    // Also closes the rule's notice when it is this run's confirmation.
    QCoro::Task<> cancelScheduledAccountingConfirmation(qint64 ruleId, qint64 dueAtMs);

    // Shows the rule's notice in place of the one it showed before (and of the confirmations
    // of single runs that older versions showed for the rule). With unlessShown, an identical
    // notice this process shows already is left as it is. Stays until acted on or cancelled.
    QCoro::Task<> showScheduledAccountingNotice(ScheduledAccountingNotice notice, bool unlessShown = false);
    QCoro::Task<> cancelScheduledAccountingNotice(qint64 ruleId);
    // The rules whose notice the desktop shows now, also those an earlier process left.
    QList<qint64> scheduledAccountingNoticeRules() const;
    static NotificationKey scheduledAccountingNoticeKey(qint64 ruleId)
    {
        return {NotificationKind::scheduledAccountingRuleNotice, ruleId};
    }

    static bool isPlanNavigationPayload(const std::optional<QString> &payload);

    // Nothing fills these on a desktop.
    std::optional<int> androidSdkInt() const { return std::nullopt; }
    std::optional<QString> androidManufacturer() const { return std::nullopt; }
    bool isHuaweiOrHonorDevice() const;

    // A plan payload tapped while nobody listened; the shell reads and clears it when it starts.
    std::optional<QString> pendingNavigationPayload() const { return m_pendingNavigationPayload; }
    void setPendingNavigationPayload(std::optional<QString> payload)
    {
        m_pendingNavigationPayload = std::move(payload);
    }
    std::optional<QString> takePendingNavigationPayload() { return std::exchange(m_pendingNavigationPayload, {}); }

    // A confirm action invoked while nobody listened to scheduledAccountingConfirmRequested.
    std::optional<ScheduledAccountingConfirmAction> takePendingScheduledAccountingConfirmation()
    {
        return std::exchange(m_pendingConfirmation, {});
    }

    // A rule's waiting runs asked for while nobody listened to scheduledAccountingReviewRequested.
    std::optional<qint64> takePendingScheduledAccountingReview() { return std::exchange(m_pendingReview, {}); }

    bool isSupported() const { return m_supported; }
    bool isInitialized() const { return m_initialized; }
    ILocalNotifications *platform() const { return m_platform; }

    // The zone to schedule in: the first preferred zone, then the first zone of the
    // database, whose offset at `at` equals offsetMinutes; UTC when none has it.
    static QTimeZone zoneForOffset(int offsetMinutes, const QDateTime &at, bool *fellBack = nullptr);
    // The zone chosen for this process, computed once from the local clock.
    QTimeZone localLocation();

    // The next time after nowMs that falls on weekday (1 Monday to 7 Sunday) at hour:minute
    // local time, found as the rules find theirs.
    static QDateTime nextWeekdayTime(int hour, int minute, int weekday, qint64 nowMs);

signals:
    // The payload of a tapped plan notification; delivered after the tap, from the event loop.
    void notificationNavigationPayloads(const QString &payload);
    // The confirm action of a recurring-bill confirmation; delivered at once.
    void scheduledAccountingConfirmRequested(qint64 ruleId, qint64 dueAtMs);
    // The notice of a rule with several runs waiting was acted on: show its waiting runs.
    void scheduledAccountingReviewRequested(qint64 ruleId);
    // An initialisation ended (successfully or not).
    void initFinished();

private:
    QCoro::Task<> runInit();
    void handleNotificationResponse(const NotificationResponse &response);
    QCoro::Task<> schedulePlanReminderRule(PlanReminderRule rule, QString title, QString body);
    QCoro::Task<> zonedSchedule(NotificationKey key, QString title, QString body, QDateTime time);
    QCoro::Task<> cancelNotification(NotificationKey key);

    ILocalNotifications *m_platform;
    bool m_supported = true;
    bool m_initialized = false;
    bool m_initRunning = false;
    std::optional<QString> m_pendingNavigationPayload;
    std::optional<ScheduledAccountingConfirmAction> m_pendingConfirmation;
    std::optional<qint64> m_pendingReview;
    std::optional<QTimeZone> m_localLocation;
};

} // namespace tarnu
