#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

class IScheduledAccountingChannel;
class NotificationService;

// A launch action as read from the channel; every part may be missing.
struct ScheduledAccountingLaunchRequest
{
    std::optional<QString> action;
    std::optional<qint64> ruleId;
    std::optional<qint64> dueAt;

    // Reads an answer of "consumeLaunchAction": none unless it is a map; "action" only when
    // it is a text; "ruleId" and "dueAt" leniently (an integer, a number truncated, a text
    // holding an integer).
    static std::optional<ScheduledAccountingLaunchRequest> fromAnswer(const QVariant &answer);

    friend bool operator==(const ScheduledAccountingLaunchRequest &,
                           const ScheduledAccountingLaunchRequest &) = default;
};

// Connects the recurring-bill engine with the native side of the channel
// "Tarnu/scheduled_accounting_background" and tells the shell when the next recurring bill
// falls due. Static members only.
class ScheduledAccountingBackgroundScheduler
{
public:
    // The smallest next due time among the enabled stored rules; past times come back as
    // they are.
    static std::optional<qint64> nextDueAt();

    // Arms nothing: no alarm or system timer is registered; the shell's own timer processes
    // due rules while the application runs.
    static void initialize();
    static bool isInitialized();

    // Takes the launch action: "confirm" with a rule and a due time books that pending run
    // (1 when this call booked it, else 0) and closes its notification; anything else runs
    // the due rules. 0 at once while another handling or run is going on.
    static QCoro::Task<int> handleNativeLaunch();
    // Processes due rules with the default notification texts; the number of confirmations
    // shown, or 0 at once while another handling or run is going on.
    static QCoro::Task<int> runDueAndReschedule();

    // Whether a launch handling or a due-rule run of this scheduler is going on.
    static bool isRunning();

    // The channel's native side; null restores the in-process one.
    static void setChannel(IScheduledAccountingChannel *channel);
    static IScheduledAccountingChannel &channel();
    // The notifications the runs show and cancel; null restores the process-wide service.
    static void setNotificationService(NotificationService *notifications);
    static NotificationService &notificationService();

    ScheduledAccountingBackgroundScheduler() = delete;
};

// The entry routine the native side starts: handles the launch, then reports
// "backgroundComplete" exactly once, also when the handling failed (whose error then passes
// on).
QCoro::Task<> scheduledAccountingAlarmCallback();

} // namespace tarnu
