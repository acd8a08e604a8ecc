#pragma once

#include "app/pages/scheduled_accounting/scheduled_rule_list_model.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tarnu {

class ScreenQuestion;

// The recurring-bill rules screen. Every load first runs one pass of the engine (which
// announces what has fallen due, in the language in force), cancels the older
// notifications of every rule, then reads the rules, the books and both category lists
// and shows them at once. `loading` (the spinner) is up at the start and before each
// reload that follows an action; loads from pull to refresh or from a bookkeeping
// change elsewhere leave it down. Failures reach the error hook; the screen keeps what
// it showed. While the list is shown, a timer set to the earliest next due time reloads it
// once that time has passed, so no card keeps showing a due time gone by.
class ScheduledAccountingPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(tarnu::ScheduledRuleListModel *rules READ rules CONSTANT)

public:
    explicit ScheduledAccountingPageModel(QObject *parent = nullptr);
    ~ScheduledAccountingPageModel() override;

    bool loading() const { return m_loading; }
    ScheduledRuleListModel *rules() const { return m_rules; }

    // Pull to refresh: a load without the spinner; `refreshFinished` when it ends,
    // also when it failed.
    Q_INVOKABLE void refresh();
    // After the editor stored a change: the spinner, then a load.
    Q_INVOKABLE void reload();
    // The card's switch: switching on first offers the start-up prompt; then the new
    // value is stored and the list reloads with the spinner.
    Q_INVOKABLE void toggleRule(qint64 ruleId, bool enabled);
    // Asks `deleteConfirmationRequested`; only a yes deletes the rule and reloads.
    Q_INVOKABLE void deleteRule(qint64 ruleId);
    // The delete dialog closed: true, false, or undefined when dismissed.
    Q_INVOKABLE void answerDeleteConfirmation(const QVariant &answer);

    // The coroutines behind the above, for callers that wait.
    QCoro::Task<> load();
    QCoro::Task<> runToggle(ScheduledBillRule rule, bool enabled);
    QCoro::Task<> runDelete(ScheduledBillRule rule);

    // Cancels the older notifications of every stored rule, enabled or not.
    static QCoro::Task<> rescheduleNotifications();

    // The next due time the list waits for to reload, or none.
    std::optional<qint64> dueRefreshAtMs() const { return m_dueRefreshAt; }
    // Longest single wait of that timer; it re-arms after it, so a suspended machine or a
    // changed clock delays the reload by at most this much.
    static constexpr qint64 maxDueWaitMs = 60 * 1000;

signals:
    void loadingChanged();
    void refreshFinished();
    void deleteConfirmationRequested();

private:
    void setLoading(bool loading);
    QCoro::Task<> runRefresh();
    void handleAccountingChanged();
    void armDueRefresh(const QList<ScheduledBillRule> &rules);
    void rearmDueRefresh();
    void onDueRefresh();

    std::shared_ptr<ScheduledAccountingService> m_engine;
    AccountingService m_accounting;
    ScheduledRuleListModel *m_rules;
    ScreenQuestion *m_deleteQuestion;
    bool m_loading = true;
    QTimer *m_dueTimer;
    std::optional<qint64> m_dueRefreshAt;
};

} // namespace tarnu
