#pragma once

#include "infrastructure/notification/i_local_notifications.h"

#include <QDBusConnection>
#include <QTimer>

#include <map>
#include <set>

namespace tarnu {

class FreedesktopNotifications;

// Local notifications on a Linux desktop: freedesktop Notifications over D-Bus show them, an
// in-process table keyed by (kind, id) holds the scheduled ones and a timer shows each at its
// time while the application runs. The schedule does not survive the process: the
// application schedules again when it starts. Resident notifications (those that wait for the
// user) are written to a small ledger file with the bus and server that showed them, so that
// the next process on the same desktop session replaces, closes and answers them instead of
// showing them twice or ignoring a click on them.
class LinuxLocalNotifications : public ILocalNotifications
{
    Q_OBJECT

public:
    // Longest single timer wait; the timer re-arms after it, so a changed wall clock or a
    // suspended machine delays a notification by at most this much.
    static constexpr qint64 maxTimerWaitMs = 60 * 1000;

    // Without a ledger path resident notifications are forgotten with the process.
    explicit LinuxLocalNotifications(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                     QObject *parent = nullptr, QString ledgerPath = {});
    ~LinuxLocalNotifications() override;

    QCoro::Task<bool> initialize(LocalNotificationSettings settings) override;
    QCoro::Task<std::optional<NotificationResponse>> launchResponse() override;
    QCoro::Task<> show(NotificationRequest request) override;
    void zonedSchedule(NotificationRequest request, QDateTime at) override;
    QCoro::Task<> cancel(NotificationKey key) override;
    QList<PendingNotification> pendingNotificationRequests() const override;
    bool isShown(const NotificationKey &key) const override;
    QList<NotificationRequest> shownRequests() const override;

    // The notifications the desktop shows for us now.
    QList<NotificationKey> shownNotifications() const;
    // When the schedule timer fires next (epoch ms), or none while it is idle.
    std::optional<qint64> timerDueAtMs() const;
    // The wait the timer is armed with, or none while it is idle.
    std::optional<int> timerIntervalMs() const;

private:
    struct Scheduled
    {
        NotificationRequest request;
        QDateTime at;
    };

    void rearm();
    void showDue();
    void forgetShown(quint32 serverId);
    void forgetAllShown();
    void onActionInvoked(quint32 serverId, const QString &actionKey);
    void restoreLedger();
    // Marks the ledger for writing shortly; flushLedger writes it (also on destruction).
    void writeLedger();
    void flushLedger();

    QDBusConnection m_bus;
    QString m_ledgerPath;
    QString m_busId;
    // Shown by an earlier process and read back from the ledger.
    std::set<NotificationKey> m_fromEarlierRun;
    QTimer m_ledgerTimer;
    bool m_ledgerDirty = false;

    FreedesktopNotifications *m_client;
    LocalNotificationSettings m_settings;
    QTimer m_timer;
    std::optional<qint64> m_timerDueAtMs;
    std::map<NotificationKey, Scheduled> m_scheduled;
    std::map<NotificationKey, quint32> m_shownIds;
    std::map<quint32, NotificationRequest> m_shownRequests;
    // Show calls awaiting the server, by key; a cancel or a newer show drops the entry so
    // that the late answer is closed again instead of lingering.
    std::map<NotificationKey, quint64> m_showsInFlight;
    quint64 m_nextShowToken = 1;
};

} // namespace tarnu
