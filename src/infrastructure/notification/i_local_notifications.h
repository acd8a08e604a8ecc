#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <compare>
#include <optional>

namespace tarnu {

// Which family a notification id belongs to. The id ranges of the families overlap
// (a plan reminder of rule 100000 and a recurring-bill confirmation can both be 400000),
// so a notification is known by its kind and its id together.
enum class NotificationKind {
    planReminder,                    // once and daily plan reminders
    planReminderWeekly,              // one per weekday of a weekly plan reminder
    scheduledAccountingConfirmation, // a due recurring bill waiting for confirmation
    legacyScheduledBill,             // recurring-bill notifications of older versions: only cancelled
    // The one notice of a recurring-bill rule with runs waiting, keyed by the rule's id: the
    // run's confirmation when one waits, how many wait when several do. Last, so that kinds
    // remembered by an earlier process keep their numbers.
    scheduledAccountingRuleNotice,
};

struct NotificationKey
{
    NotificationKind kind = NotificationKind::planReminder;
    qint64 id = 0;

    friend auto operator<=>(const NotificationKey &, const NotificationKey &) = default;
};

struct NotificationAction
{
    QString key; // "default" is a tap on the notification itself
    QString label;

    friend bool operator==(const NotificationAction &, const NotificationAction &) = default;
};

// One notification to show now or later.
struct NotificationRequest
{
    NotificationKey key;
    QString title;
    QString body; // plain text
    std::optional<QString> payload;
    QList<NotificationAction> actions;
    // Handed back with a response; never shown and never sent to the desktop.
    QVariantMap context;
    // Stays until the user acts on it or it is cancelled: no expiry, not removed when an
    // action is invoked. Such notifications are also remembered across restarts, so that
    // a later process can replace, close and answer them.
    bool resident = false;
    // The desktop's category hint ("x-vendor.kind"); none when empty.
    QString category;
};

// The user acted on one of our notifications.
struct NotificationResponse
{
    NotificationRequest request;
    QString actionKey; // "default" for a tap on the notification
};

// A notification waiting in the schedule.
struct PendingNotification
{
    NotificationRequest request;
    QDateTime scheduledAt; // in the zone it was scheduled in
};

struct LocalNotificationSettings
{
    QString appName;
    QString applicationId;
    QString activatorId;
};

// The operating system's local notifications: initialise, show now, schedule at a time,
// cancel, read the notification that launched the application, and report taps.
class ILocalNotifications : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // False when the desktop offers no notifications.
    virtual QCoro::Task<bool> initialize(LocalNotificationSettings settings) = 0;
    // The tap that started this process, if one did.
    virtual QCoro::Task<std::optional<NotificationResponse>> launchResponse() = 0;
    // Throws on failure.
    virtual QCoro::Task<> show(NotificationRequest request) = 0;
    // Replaces any notification of the same key. Throws std::invalid_argument for a time
    // before now: what was missed is not shown late.
    virtual void zonedSchedule(NotificationRequest request, QDateTime at) = 0;
    // Removes a scheduled notification and closes a shown one. Throws when the desktop
    // refuses to close it.
    virtual QCoro::Task<> cancel(NotificationKey key) = 0;
    virtual QList<PendingNotification> pendingNotificationRequests() const = 0;
    // Whether this process showed the notification and the desktop still shows it. One
    // shown by an earlier process does not count: showing it again replaces it.
    virtual bool isShown(const NotificationKey &key) const
    {
        Q_UNUSED(key);
        return false;
    }
    // What the desktop shows for us now, also what an earlier process showed and left.
    virtual QList<NotificationRequest> shownRequests() const { return {}; }

signals:
    void responded(const tarnu::NotificationResponse &response);
};

} // namespace tarnu
