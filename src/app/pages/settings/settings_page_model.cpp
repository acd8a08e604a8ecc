/*
 * Describes the settings screen's entries and drives its start-up switch. A fixed entry list is
 * built in code and grouped by card index into three lists for the page; each entry names how a
 * tap is handled: push a screen, flip the switch, a placeholder, or the about box. The start-up
 * state is read from the desktop start-up service once at construction and changed later on the
 * event loop. A busy flag blocks overlapping changes, and signals report each outcome.
 */
#include "app/pages/settings/settings_page_model.h"

#include "app/app_context.h"
#include "core/logging.h"

#include "infrastructure/permissions/desktop_startup_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace tarnu {

// Every field is put in the map, defaults included, so the page finds each key on every entry.
QVariantMap SettingsEntry::toVariant() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("card"), card},
        {QStringLiteral("titleKey"), titleKey},
        {QStringLiteral("titleFallbackKey"), titleFallbackKey},
        {QStringLiteral("icon"), icon},
        {QStringLiteral("tint"), tint},
        {QStringLiteral("tintOpacity"), tintOpacity},
        {QStringLiteral("action"), action},
        {QStringLiteral("screen"), screen},
        {QStringLiteral("chevron"), chevron},
        {QStringLiteral("trailingText"), trailingText},
    };
}

// Uses the process-wide start-up service; the second constructor accepts another service, or null.
SettingsPageModel::SettingsPageModel(QObject *parent)
    : SettingsPageModel(&DesktopStartupService::instance(), parent)
{}

SettingsPageModel::SettingsPageModel(DesktopStartupService *startup, QObject *parent)
    : QObject(parent)
    , m_startup(startup)
{
    // The registration is read synchronously here only; later changes made outside this model are
    // not read again.
    loadStartupState();
}

QList<SettingsEntry> SettingsPageModel::entries()
{
    // Sets only the fields passed in; chevron, tint opacity, trailing text and fallback key keep
    // SettingsEntry's own defaults unless an entry changes them afterwards.
    const auto entry = [](QString id, int card, QString titleKey, QString icon, QString tint, QString action,
                          QString screen = QString()) {
        SettingsEntry e;
        e.id = std::move(id);
        e.card = card;
        e.titleKey = std::move(titleKey);
        e.icon = std::move(icon);
        e.tint = std::move(tint);
        e.action = std::move(action);
        e.screen = std::move(screen);
        return e;
    };
    const QString push = QStringLiteral("push");

    QList<SettingsEntry> list;
    list << entry(QStringLiteral("display"), 0, QStringLiteral("displaySettings"), QStringLiteral("tv"),
                  QStringLiteral("primary"), push, QStringLiteral("DisplaySettingsPage"));
    list << entry(QStringLiteral("aiModels"), 0, QStringLiteral("settingsAiModels"), QStringLiteral("psychology"),
                  QStringLiteral("primary"), push, QStringLiteral("AIModelSettingsPage"));
    // The start-up entry has the switch action and no screen, and it hides the chevron because a
    // tap flips the switch instead of opening a screen.
    SettingsEntry startup = entry(QStringLiteral("startup"), 0, QStringLiteral("desktopStartup"),
                                  QStringLiteral("rocket_launch"), QStringLiteral("#3F51B5"), QStringLiteral("switch"));
    startup.chevron = false;
    list << startup;
    SettingsEntry notifications =
        entry(QStringLiteral("notifications"), 0, QStringLiteral("planNotifications"), QStringLiteral("notifications"),
              QStringLiteral("primary"), push, QStringLiteral("NotificationPage"));
    notifications.titleFallbackKey = QStringLiteral("notifications");
    list << notifications;
    list << entry(QStringLiteral("categories"), 0, QStringLiteral("accountingCategorySettings"),
                  QStringLiteral("category"), QStringLiteral("#9C27B0"), push,
                  QStringLiteral("AccountingCategorySettingsPage"));
    list << entry(QStringLiteral("recurringBills"), 0, QStringLiteral("scheduledAccounting"),
                  QStringLiteral("event_repeat"), QStringLiteral("#2196F3"), push,
                  QStringLiteral("ScheduledAccountingPage"));
    SettingsEntry recycleBin =
        entry(QStringLiteral("recycleBin"), 0, QStringLiteral("recycleBin"), QStringLiteral("inventory_2"),
              QStringLiteral("#F44336"), push, QStringLiteral("RecycleBinPage"));
    recycleBin.tintOpacity = 0.12;
    list << recycleBin;

    // Card indexes group the entries: 0 for general settings, 1 for privacy and legal texts, 2 for
    // data, help and about; cards() expects them within 0 to 2.
    list << entry(QStringLiteral("privacySettings"), 1, QStringLiteral("privacySettings"), QStringLiteral("shield"),
                  QStringLiteral("#009688"), QStringLiteral("placeholder"), QStringLiteral("PlaceholderPage"));
    list << entry(QStringLiteral("userAgreement"), 1, QStringLiteral("userAgreement"), QStringLiteral("description"),
                  QStringLiteral("#2196F3"), push, QStringLiteral("UserAgreementPage"));
    list << entry(QStringLiteral("privacyPolicy"), 1, QStringLiteral("privacyPolicy"), QStringLiteral("policy"),
                  QStringLiteral("#3F51B5"), push, QStringLiteral("PrivacyPolicyPage"));

    list << entry(QStringLiteral("dataMigration"), 2, QStringLiteral("dataMigration"), QStringLiteral("storage"),
                  QStringLiteral("#009688"), push, QStringLiteral("DataMigrationPage"));
    list << entry(QStringLiteral("helpFeedback"), 2, QStringLiteral("helpFeedback"), QStringLiteral("help_outline"),
                  QStringLiteral("#FF9800"), push, QStringLiteral("HelpFeedbackPage"));
    SettingsEntry about = entry(QStringLiteral("about"), 2, QStringLiteral("aboutApp"), QStringLiteral("info_outline"),
                                QStringLiteral("accent"), QStringLiteral("about"));
    about.tintOpacity = 0.18;
    // The about entry shows the application version as its trailing text and, like start-up, has
    // no screen.
    about.trailingText = appVersion;
    list << about;
    return list;
}

QVariantList SettingsPageModel::cards() const
{
    // Exactly three cards come back, in index order, and entries keep their entries() order within
    // each card.
    QVariantList cards{QVariantList(), QVariantList(), QVariantList()};
    for (const SettingsEntry &entry : entries()) {
        // The card's list is copied out of the QVariant, appended to and written back, because a
        // QVariant holds the list by value.
        QVariantList card = cards[entry.card].toList();
        card.append(entry.toVariant());
        cards[entry.card] = card;
    }
    return cards;
}

QString SettingsPageModel::screenUrl(const QString &screen)
{
    // Screen names such as DisplaySettingsPage are turned into a loadable URL by the application
    // context.
    return AppContext::screenUrl(screen);
}

void SettingsPageModel::loadStartupState()
{
    // Without a service the state is left as it was.
    if (!m_startup)
        return;
    try {
        m_startupEnabled = m_startup->isEnabled();
    } catch (const std::exception &error) {
        // The switch shows off; nothing to tell the user before they touch it.
        qCWarning(lcApp).noquote() << "[SettingsPage] Could not read the start-up registration:" << error.what();
        m_startupEnabled = false;
    }
}

void SettingsPageModel::setStartupEnabled(bool value)
{
    // A request made while one is pending is dropped, not queued, so rapid taps produce one change
    // at a time.
    if (m_startupBusy)
        return;
    setBusy(true);
    // The change runs from the event loop, so the busy switch shows first and any
    // input queued meanwhile finds it busy. It is made even if the screen goes; only
    // the answer is dropped then.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [self = QPointer<SettingsPageModel>(this), startup = m_startup, value] {
                           bool succeeded = false;
                           try {
                               // A null service counts as a failure, so the page still receives
                               // startupChangeFailed.
                               if (startup) {
                                   startup->setEnabled(value);
                                   succeeded = true;
                               }
                           } catch (const std::exception &error) {
                               qCWarning(lcApp).noquote()
                                   << "[SettingsPage] Could not change the start-up registration:" << error.what();
                           }
                           if (!self)
                               return;
                           if (succeeded) {
                               // On success the state takes the requested value, and the changed
                               // signal fires only if it differs; enabling an already enabled
                               // registration emits nothing but still finishes.
                               if (self->m_startupEnabled != value) {
                                   self->m_startupEnabled = value;
                                   emit self->startupEnabledChanged();
                               }
                           } else {
                               // On failure the state keeps its old value, so the switch can
                               // return to it.
                               emit self->startupChangeFailed();
                           }
                           // Busy is cleared before the finished signal, so a handler of
                           // startupChangeFinished can start another change.
                           self->setBusy(false);
                           emit self->startupChangeFinished();
                       });
}

void SettingsPageModel::toggleStartup()
{
    // Flips the model's own view of the state, the one the switch shows, without reading the
    // registration again.
    setStartupEnabled(!m_startupEnabled);
}

void SettingsPageModel::setBusy(bool busy)
{
    // Gated so startupBusyChanged fires only on a real change.
    if (busy == m_startupBusy)
        return;
    m_startupBusy = busy;
    emit startupBusyChanged();
}

} // namespace tarnu
