#pragma once

#include "app/pages/plan_reminders/plan_reminder_list_model.h"
#include "infrastructure/async/read_thread.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

class AppLocalizations;
class ScreenQuestion;

// The plan reminders screen. The first load shows the spinner; pull to refresh reloads
// behind the list. A switch change that gets past its checks, a confirmed delete and an
// editor that returned true store, reload and reschedule every reminder (texts of the
// language in force); nothing else reschedules. A failed load clears the spinner and
// keeps the list; with nothing ever loaded `loadFailed` shows the failure in place of
// the empty view, which would claim there are no reminders.
class NotificationPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(tarnu::PlanReminderListModel *rules READ rules CONSTANT)
    // The auto-start guide: only on devices that stop background apps (never this desktop).
    Q_PROPERTY(bool huaweiDevice READ huaweiDevice WRITE setHuaweiDevice NOTIFY guideChanged)
    Q_PROPERTY(bool autoStartConfirmed READ autoStartConfirmed NOTIFY guideChanged)
    Q_PROPERTY(bool showAutoStartGuide READ showAutoStartGuide NOTIFY guideChanged)

public:
    explicit NotificationPageModel(QObject *parent = nullptr);
    ~NotificationPageModel() override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    PlanReminderListModel *rules() const { return m_rules; }
    bool huaweiDevice() const { return m_huawei; }
    void setHuaweiDevice(bool huawei);
    bool autoStartConfirmed() const { return m_autoStartConfirmed; }
    bool showAutoStartGuide() const { return m_huawei && !m_autoStartConfirmed; }

    // Pull to refresh: a load behind the list; `refreshFinished` when it ends.
    Q_INVOKABLE void refresh();
    // The error state's retry: the spinner, then a load.
    Q_INVOKABLE void retry();
    // The editor closed with this result: true reloads with the spinner and reschedules.
    Q_INVOKABLE void editorClosed(const QVariant &result);
    Q_INVOKABLE void toggleRule(qint64 ruleId, bool enabled);
    // Asks `deleteConfirmationRequested`; only a yes deletes, cancels, reloads, reschedules.
    Q_INVOKABLE void deleteRule(qint64 ruleId);
    Q_INVOKABLE void answerDeleteConfirmation(const QVariant &answer);
    Q_INVOKABLE void answerNotificationExplanation(const QVariant &answer);
    // The guide's button: the start-up flow, even when confirmed before.
    Q_INVOKABLE void openAutoStartSettings();

    // The coroutines behind the above, for callers that wait. load() answers whether it
    // applied a result.
    QCoro::Task<bool> load();
    QCoro::Task<> runToggle(PlanReminderRuleSummary summary, bool enabled);
    QCoro::Task<> runDelete(PlanReminderRule rule);
    QCoro::Task<> runAfterEditor();
    QCoro::Task<> ensureAutoStart(bool ignoreConfirmed);

    // Cancels every rule's notifications and schedules the enabled rules whose plan
    // exists, with the texts of the language in force; runs on its own.
    static void rescheduleAll();

signals:
    void loadingChanged();
    void refreshFinished();
    void guideChanged();
    void deleteConfirmationRequested();
    void notificationExplanationRequested();
    // A short message for the snack bar.
    void message(const QString &text);

private:
    void setLoading(bool loading);
    QCoro::Task<> runRefresh();
    static AppLocalizations texts();

    PlanReminderListModel *m_rules;
    ScreenQuestion *m_deleteQuestion;
    ScreenQuestion *m_explanation;
    LoadSequence m_loads;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_huawei = false;
    bool m_autoStartConfirmed = false;
};

} // namespace tarnu
