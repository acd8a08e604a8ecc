/*
 * Builds the system permissions screen's cards from a fixed table of looks and a map of statuses
 * read per permission kind. The constructor starts a load that awaits each kind's status in turn
 * from the permission service, then replaces the map and emits cardsChanged; cards() joins the
 * table and the map into QML maps. refresh() and requestPermission() run as fire-and-forget
 * coroutines that end in another load, and each guards the object with a QPointer across its
 * awaits. The notification and auto-start requests share one ScreenQuestion, which relays its
 * prompt to QML and receives the answer back.
 */
#include "app/pages/permissions/system_permissions_page_model.h"

#include "app/permission_flows/notification_permission_flow.h"
#include "app/permission_flows/screen_prompt_context.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/notification/notification_service.h"

#include <QPointer>
#include <QScopeGuard>
#include <QVariantMap>

namespace tarnu {

namespace {

// The fixed look of one card: the kind it shows, its icon and tint names and the catalogue keys of
// its title and description.
struct CardLook
{
    AppPermissionType type;
    const char *icon;
    const char *tint;
    const char *titleKey;
    const char *descriptionKey;
};

// The order of this table is the order of the cards on screen and of screenOrder().
const CardLook looks[] = {
    {AppPermissionType::camera, "photo_camera", "primary", "permissionCamera", "permissionCameraDesc"},
    {AppPermissionType::notification, "notifications", "#FF9800", "permissionNotifications",
     "permissionNotificationsDesc"},
    {AppPermissionType::autoStart, "power_settings_new", "#2196F3", "permissionAutoStart", "permissionAutoStartDesc"},
    {AppPermissionType::photos, "photo_library", "#9C27B0", "permissionPhotos", "permissionPhotosDesc"},
    {AppPermissionType::exactAlarm, "alarm", "#009688", "permissionExactAlarm", "permissionExactAlarmDesc"},
    {AppPermissionType::batteryOptimization, "battery_saver", "#8BC34A", "permissionBatteryOptimization",
     "permissionBatteryOptimizationDesc"},
};

// The order in which statuses are read, one awaited call after another; it differs from the screen
// order (photos before autoStart).
const AppPermissionType readOrder[] = {AppPermissionType::camera,     AppPermissionType::notification,
                                       AppPermissionType::photos,     AppPermissionType::autoStart,
                                       AppPermissionType::exactAlarm, AppPermissionType::batteryOptimization};

} // namespace

SystemPermissionsPageModel::SystemPermissionsPageModel(QObject *parent)
    : QObject(parent)
    , m_explanation(new ScreenQuestion(this))
{
    // QML listens to notificationExplanationRequested, so the question's prompt is forwarded
    // rather than exposed.
    connect(m_explanation, &ScreenQuestion::requested, this,
            &SystemPermissionsPageModel::notificationExplanationRequested);
    // The first load starts at once and is not awaited; until it applies, every card except
    // autoStart shows the unavailable key, because a missing map entry reads as an empty optional.
    fireAndForget(loadStatuses(), "[SystemPermissions] load");
}

SystemPermissionsPageModel::~SystemPermissionsPageModel() = default;

QList<AppPermissionType> SystemPermissionsPageModel::screenOrder()
{
    QList<AppPermissionType> order;
    for (const auto &look : looks)
        order.append(look.type);
    return order;
}

// autoStart always maps to the open-settings key, whatever its status. An empty optional maps to
// unavailable; denied and any status not named below fall to the denied key.
QString SystemPermissionsPageModel::statusKey(AppPermissionType type, std::optional<PermissionStatus> status)
{
    if (type == AppPermissionType::autoStart)
        return QStringLiteral("notifyOpenSettings");
    if (!status)
        return QStringLiteral("permissionUnavailable");
    switch (*status) {
    case PermissionStatus::granted:
        return QStringLiteral("permissionGranted");
    case PermissionStatus::limited:
        return QStringLiteral("permissionLimited");
    case PermissionStatus::permanentlyDenied:
        return QStringLiteral("permissionPermanentlyDenied");
    case PermissionStatus::restricted:
        return QStringLiteral("permissionRestricted");
    default:
        return QStringLiteral("permissionDenied");
    }
}

QVariantList SystemPermissionsPageModel::cards() const
{
    QVariantList list;
    for (const auto &look : looks) {
        const auto status = m_statuses.value(int(look.type));
        const bool autoStart = look.type == AppPermissionType::autoStart;
        QVariantMap card;
        card.insert(QStringLiteral("kind"), int(look.type));
        card.insert(QStringLiteral("icon"), QString::fromLatin1(look.icon));
        card.insert(QStringLiteral("tint"), QString::fromLatin1(look.tint));
        card.insert(QStringLiteral("titleKey"), QString::fromLatin1(look.titleKey));
        // The auto-start card swaps in a different description only when the device check read
        // during the load was true.
        card.insert(QStringLiteral("descriptionKey"), autoStart && m_isHuaweiOrHonor
                                                          ? QStringLiteral("permissionHuaweiAutoStartDesc")
                                                          : QString::fromLatin1(look.descriptionKey));
        card.insert(QStringLiteral("statusKey"), statusKey(look.type, status));
        // Only the auto-start card carries fallback text; every other card gets an empty string.
        card.insert(QStringLiteral("statusFallback"), autoStart ? QStringLiteral("Settings") : QString());
        card.insert(QStringLiteral("granted"), AppPermissionService::isGranted(status));
        list.append(card);
    }
    return list;
}

QCoro::Task<> SystemPermissionsPageModel::loadStatuses()
{
    // Taken before any await, so after the reads the code can tell whether the object still
    // exists.
    QPointer<SystemPermissionsPageModel> self(this);
    auto &service = NotificationPermissionFlow::permissionService();
    QHash<int, std::optional<PermissionStatus>> statuses;
    for (const auto type : readOrder)
        statuses.insert(int(type), co_await service.statusOf(type));
    const bool huawei = NotificationService::instance().isHuaweiOrHonorDevice();
    // The screen may have gone while the statuses were read; their result is dropped.
    if (!self)
        co_return;
    // The whole map and the device flag are replaced together, then one cardsChanged covers both.
    m_statuses = statuses;
    m_isHuaweiOrHonor = huawei;
    emit cardsChanged();
    // loading only ever goes from true to false, so the spinner shows only until the first load
    // lands.
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

void SystemPermissionsPageModel::refresh()
{
    // A refresh already running absorbs this call; no second load is queued.
    if (m_refreshing)
        return;
    m_refreshing = true;
    emit refreshingChanged();
    QPointer<SystemPermissionsPageModel> self(this);
    fireAndForget(
        [](QPointer<SystemPermissionsPageModel> self) -> QCoro::Task<> {
            // The guard clears refreshing when the coroutine ends, whether the load finishes or
            // throws, and only if the object still exists.
            const auto finished = qScopeGuard([self] {
                if (self) {
                    self->m_refreshing = false;
                    emit self->refreshingChanged();
                }
            });
            co_await self->loadStatuses();
        }(self),
        "[SystemPermissions] refresh");
}

void SystemPermissionsPageModel::requestPermission(int kind)
{
    // Kinds outside camera..batteryOptimization as ints, such as -1 from QML, are dropped without
    // a request.
    if (kind < int(AppPermissionType::camera) || kind > int(AppPermissionType::batteryOptimization))
        return;
    fireAndForget(runRequest(AppPermissionType(kind)), "[SystemPermissions] request");
}

QCoro::Task<> SystemPermissionsPageModel::runRequest(AppPermissionType type)
{
    QPointer<SystemPermissionsPageModel> self(this);
    if (type == AppPermissionType::notification) {
        // The context lives in the coroutine frame, so it stays valid for the whole awaited flow
        // and routes any explanation through m_explanation.
        ScreenPromptContext context(this, m_explanation);
        co_await NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::settingsPage);
    } else if (type == AppPermissionType::autoStart) {
        ScreenPromptContext context(this, m_explanation);
        co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction, true);
    } else {
        // The other kinds pass the status the card currently shows, so the service can choose
        // between a prompt and the settings page.
        const auto shown = m_statuses.value(int(type));
        co_await NotificationPermissionFlow::permissionService().request(type, shown, true);
    }
    // After the request the statuses are read again, but only if the screen still exists.
    if (!self)
        co_return;
    co_await self->loadStatuses();
}

void SystemPermissionsPageModel::answerNotificationExplanation(const QVariant &answer)
{
    // Hands the dialog's answer to the ScreenQuestion whose requested signal opened it.
    m_explanation->answer(answer);
}

} // namespace tarnu
