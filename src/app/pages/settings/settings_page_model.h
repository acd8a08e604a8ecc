#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class DesktopStartupService;

// One entry of the settings screen's cards.
struct SettingsEntry
{
    QString id;
    int card = 0; // 0, 1 or 2
    // The title: a catalogue key (with a second key when the first has no text).
    QString titleKey;
    QString titleFallbackKey;
    QString icon;
    // A theme token name ("primary", "accent") or a fixed colour ("#3F51B5").
    QString tint;
    double tintOpacity = 0.14;
    // "push": open `screen`; "placeholder": open the placeholder titled like the entry;
    // "switch": the start-up switch; "about": the about dialog.
    QString action;
    QString screen;
    bool chevron = true;
    QString trailingText;

    QVariantMap toVariant() const;
};

// The settings screen: its three cards of entries and the start-up switch. The switch
// shows the registration as last read or confirmed: while a change is going on it
// keeps the old value and takes no input, a second request in that time is ignored,
// and a failed change keeps the old value and reports `startupChangeFailed`.
class SettingsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool startupEnabled READ startupEnabled NOTIFY startupEnabledChanged)
    Q_PROPERTY(bool startupBusy READ startupBusy NOTIFY startupBusyChanged)
    Q_PROPERTY(QVariantList cards READ cards CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    static inline const QString appVersion = QStringLiteral("v1.0.0");

    // Reads the process-wide registration once.
    explicit SettingsPageModel(QObject *parent = nullptr);
    // Tests: another registration service, which must outlive every change started
    // (none: the switch shows off and every change fails).
    explicit SettingsPageModel(DesktopStartupService *startup, QObject *parent = nullptr);

    bool startupEnabled() const { return m_startupEnabled; }
    bool startupBusy() const { return m_startupBusy; }
    QVariantList cards() const;
    QString version() const { return appVersion; }

    static QList<SettingsEntry> entries();
    // The QML file of a screen when the app offers it, else the empty text (the
    // screen then opens the placeholder).
    Q_INVOKABLE static QString screenUrl(const QString &screen);

    // The switch, with its new value: one change at a time.
    Q_INVOKABLE void setStartupEnabled(bool value);
    // A tap on the entry: the opposite of what the switch shows.
    Q_INVOKABLE void toggleStartup();

signals:
    void startupEnabledChanged();
    void startupBusyChanged();
    void startupChangeFailed();
    // A change has ended, whether it succeeded or not.
    void startupChangeFinished();

private:
    void loadStartupState();
    void setBusy(bool busy);

    DesktopStartupService *m_startup;
    bool m_startupEnabled = false;
    bool m_startupBusy = false;
};

} // namespace tarnu
