#pragma once

#include "infrastructure/permissions/app_permission_service.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

class ScreenQuestion;

// The system permissions screen: the six kinds with their status, each with a button
// that asks for it. The notification kind goes through the explanation dialog, which
// QML shows on notificationExplanationRequested and answers with answerNotificationExplanation.
class SystemPermissionsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    explicit SystemPermissionsPageModel(QObject *parent = nullptr);
    ~SystemPermissionsPageModel() override;

    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    // One map per card, in screen order: kind (AppPermissionType as int), icon, tint
    // (a colour, or "primary"), titleKey, descriptionKey, statusKey, statusFallback, granted.
    QVariantList cards() const;

    // The kinds in screen order: camera, notification, autoStart, photos, exactAlarm,
    // batteryOptimization.
    static QList<AppPermissionType> screenOrder();
    // The catalogue key of a card's status text.
    static QString statusKey(AppPermissionType type, std::optional<PermissionStatus> status);

    // Reads the statuses again (the pull to refresh); `refreshing` while it runs.
    Q_INVOKABLE void refresh();
    // The card's button.
    Q_INVOKABLE void requestPermission(int kind);
    // The explanation dialog closed: true continue, false cancel, undefined dismissed.
    Q_INVOKABLE void answerNotificationExplanation(const QVariant &answer);

    // The coroutines behind refresh() and requestPermission(), for callers that wait.
    QCoro::Task<> loadStatuses();
    QCoro::Task<> runRequest(AppPermissionType type);

signals:
    void loadingChanged();
    void cardsChanged();
    void refreshingChanged();
    void notificationExplanationRequested();

private:
    QHash<int, std::optional<PermissionStatus>> m_statuses;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_isHuaweiOrHonor = false;
    ScreenQuestion *m_explanation;
};

} // namespace tarnu
