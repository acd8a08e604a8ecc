#pragma once

#include <QCoroTask>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tarnu {

class AppRouter;
class IShellBackgroundWork;
class NotificationService;

// The logic of the frame around the six tabs: publishes the visible tab, runs the
// recurring-bill task (strictly one run at a time; requests during a run give one
// further run) and the reminder task, keeps one foreground timer for the next due
// recurring bill, follows the application lifecycle and notification taps.
class AppShellController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    using NowFn = std::function<qint64()>;
    // Runs a function after the next drawn frame.
    using AfterFrameFn = std::function<void(std::function<void()>)>;

    // The longest single wait of the foreground timer; longer waits re-arm.
    static constexpr qint64 maxTimerWaitMs = 24LL * 60 * 60 * 1000;
    static constexpr int overdueWaitMs = 100;
    static inline const QString planNavigationPayload = QStringLiteral("Tarnu://navigation/plan");

    AppShellController(AppRouter *router, std::shared_ptr<IShellBackgroundWork> work, NowFn now = {},
                       AfterFrameFn afterFrame = {}, QObject *parent = nullptr);
    ~AppShellController() override;

    int currentIndex() const { return m_currentIndex; }

    // Called on every build of the shell with the current language.
    void onBuild(const QLocale &locale);
    // The sidebar's selection: the tab comes back as it was left.
    Q_INVOKABLE void selectTab(int index);

    void onScheduledRulesChanged();
    void onReminderRulesChanged();
    void onApplicationStateChanged(Qt::ApplicationState state);
    void handleNotificationPayload(const QString &payload);
    // Opens the settings tab on the rule's waiting runs (above the recurring-bill list).
    void openWaitingRuns(qint64 ruleId);
    // Follows the notices of recurring bills that ask to show their waiting runs, also one
    // acted on before the shell listened.
    void followScheduledAccountingReviews(NotificationService &notifications);

    // Observability for tests and the start-up benchmark.
    bool foregroundTimerArmed() const { return m_timer.isActive(); }
    int foregroundTimerInterval() const { return m_timer.interval(); }
    std::optional<qint64> foregroundTimerDueAt() const { return m_timerDueAt; }
    bool scheduledRunActive() const { return m_scheduledRunning; }
    // Runs the timer's action now, as if it had fired.
    void fireForegroundTimer();

Q_SIGNALS:
    void currentIndexChanged();

private:
    QCoro::Task<> bootstrapScheduledAccounting();
    QCoro::Task<> bootstrapNotifications();
    QCoro::Task<> scheduleForegroundTimer();
    void startScheduledAccounting();
    void startNotifications();
    void armTimer(qint64 dueAt);
    void cancelTimer();
    void syncIndex();

    QPointer<AppRouter> m_router;
    std::shared_ptr<IShellBackgroundWork> m_work;
    NowFn m_now;
    AfterFrameFn m_afterFrame;

    std::optional<QLocale> m_lastLocale;
    QTimer m_timer;
    std::optional<qint64> m_timerDueAt;
    bool m_timerClamped = false;
    bool m_scheduledRunning = false;
    bool m_scheduledPending = false;
    int m_currentIndex = 0;
    bool m_notificationPermissionPrompted = false;
};

} // namespace tarnu
