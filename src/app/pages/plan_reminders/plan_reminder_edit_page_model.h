#pragma once

#include "core/models/plan_reminder_rule.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

class AppLocalizations;
class ScreenQuestion;

// The plans a reminder can point at, as "<name> · <kind>" for the drop-down. The list
// can hold thousands of plans: the drop-down shows it in a virtual list.
class PlanReminderTargetListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by PlanReminderEditPageModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { LabelRole = Qt::UserRole + 1, NameRole, KindRole };
    Q_ENUM(Role)

    explicit PlanReminderTargetListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTargets(const QList<PlanReminderTarget> &targets);
    const QList<PlanReminderTarget> &targets() const { return m_targets; }

signals:
    void countChanged();

private:
    QList<PlanReminderTarget> m_targets;
};

// The plan reminder editor: a new rule, or the rule passed in `rule` before the first
// event-loop turn. The form follows the rule's fields; save() checks in order (a plan,
// a weekday for custom weekly, a future time for once), asks a new rule for the
// notification permission (refused: stored switched off, with a message; no notification
// service: stored switched on, with a message that reminders need one), stores the
// rule with its next due time and emits `saved`; a failed store clears `saving` and
// shows a message, the choices kept.
class PlanReminderEditPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY ruleChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY ruleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The plans could not be read at all: an error state with retry, not "no plans".
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(tarnu::PlanReminderTargetListModel *targets READ targets CONSTANT)
    Q_PROPERTY(int targetIndex READ targetIndex WRITE setTargetIndex NOTIFY formChanged)
    // once, daily, single-rest workdays, double-rest workdays, custom weekly: 0 to 4.
    Q_PROPERTY(int repeatIndex READ repeatIndex WRITE setRepeatIndex NOTIFY formChanged)
    Q_PROPERTY(bool once READ once NOTIFY formChanged)
    Q_PROPERTY(bool customWeekly READ customWeekly NOTIFY formChanged)
    Q_PROPERTY(int hour READ hour NOTIFY formChanged)
    Q_PROPERTY(int minute READ minute NOTIFY formChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY formChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY formChanged)
    Q_PROPERTY(int weekdayMask READ weekdayMask NOTIFY formChanged)

public:
    static constexpr int defaultWeekdayMask = 31;

    explicit PlanReminderEditPageModel(QObject *parent = nullptr);
    ~PlanReminderEditPageModel() override;

    QVariant rule() const;
    void setRule(const QVariant &rule);
    bool editing() const { return m_initial.has_value(); }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool saving() const { return m_saving; }
    PlanReminderTargetListModel *targets() const { return m_targets; }
    int targetIndex() const { return m_targetIndex; }
    void setTargetIndex(int index);
    int repeatIndex() const { return int(m_mode); }
    void setRepeatIndex(int index);
    ScheduledBillRepeatMode repeatMode() const { return m_mode; }
    bool once() const { return m_mode == ScheduledBillRepeatMode::once; }
    bool customWeekly() const { return m_mode == ScheduledBillRepeatMode::customWeekly; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    QString timeText() const;
    QDate onceDate() const { return m_onceDate; }
    QString dateText() const { return m_onceDate.toString(QStringLiteral("yyyy-MM-dd")); }
    int weekdayMask() const { return m_weekdayMask; }

    Q_INVOKABLE bool weekdaySelected(int weekday) const;
    // weekday 1 (Monday) to 7 (Sunday).
    Q_INVOKABLE void setWeekday(int weekday, bool selected);
    Q_INVOKABLE void setTime(int hour, int minute);
    // "yyyy-MM-dd" from the date picker; the time of day stays the time tile's.
    Q_INVOKABLE void setOnceDate(const QString &iso);
    // {firstDate, lastDate, initialDate} for the date picker: today, 31 December twenty
    // years on, and the one-off date (today when that lies before today).
    Q_INVOKABLE QVariantMap datePickerOptions() const;
    Q_INVOKABLE void save();
    // The error state's retry: the spinner, then the plans again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void answerNotificationExplanation(const QVariant &answer);

    // The coroutines behind load and save, for callers that wait.
    QCoro::Task<> load();
    QCoro::Task<> runSave();

    // The one-off time: the date at hour:minute:00.000 local.
    static qint64 onceAtMs(const QDate &date, int hour, int minute);

signals:
    void ruleChanged();
    void loadingChanged();
    void savingChanged();
    void formChanged();
    void notificationExplanationRequested();
    // A short message for the snack bar.
    void message(const QString &text);
    // Stored: the screen closes with true, then shows the notice when there is one (after
    // closing: a message belongs to the screen in front).
    void saved(const QString &notice);

private:
    static AppLocalizations texts();
    void setSaving(bool saving);

    PlanReminderTargetListModel *m_targets;
    ScreenQuestion *m_explanation;
    std::optional<PlanReminderRule> m_initial;
    int m_targetIndex = -1;
    ScheduledBillRepeatMode m_mode = ScheduledBillRepeatMode::daily;
    int m_hour = 8;
    int m_minute = 0;
    QDate m_onceDate;
    int m_weekdayMask = defaultWeekdayMask;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_saving = false;
};

} // namespace tarnu
