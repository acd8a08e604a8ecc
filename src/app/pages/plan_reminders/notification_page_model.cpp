/*
 * Drives the plan reminders screen: it loads rule summaries on a read thread, tracks the loading,
 * failure and auto-start guide state, and runs toggles, deletes and editor returns as coroutines
 * that store the change, reload the list and then reschedule the reminders. Loads are numbered by
 * m_loads so only the newest one applies its result. Each coroutine holds a QPointer and stops
 * after an await if the model is gone. Questions go out through two ScreenQuestion objects whose
 * requests are re-emitted as signals, and whose answers come back through the answer methods.
 */
#include "app/pages/plan_reminders/notification_page_model.h"

#include "app/permission_flows/notification_permission_flow.h"
#include "app/permission_flows/screen_prompt_context.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/plan_reminder/plan_reminder_scheduling.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/text_catalogue.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace tarnu {

NotificationPageModel::NotificationPageModel(QObject *parent)
    : QObject(parent)
    , m_rules(new PlanReminderListModel(this))
    , m_deleteQuestion(new ScreenQuestion(this))
    , m_explanation(new ScreenQuestion(this))
{
    connect(m_deleteQuestion, &ScreenQuestion::requested, this, &NotificationPageModel::deleteConfirmationRequested);
    connect(m_explanation, &ScreenQuestion::requested, this, &NotificationPageModel::notificationExplanationRequested);
    // The first load runs from the event loop, so the screen shows its spinner first.
    QTimer::singleShot(0, this, [this] { fireAndForget(load(), "[NotificationPage] load"); });
}

NotificationPageModel::~NotificationPageModel() = default;

AppLocalizations NotificationPageModel::texts()
{
    return TextCatalogue::currentOrNone();
}

void NotificationPageModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void NotificationPageModel::setHuaweiDevice(bool huawei)
{
    if (m_huawei == huawei)
        return;
    m_huawei = huawei;
    emit guideChanged();
}

QCoro::Task<bool> NotificationPageModel::load()
{
    QPointer<NotificationPageModel> self(this);
    // A load started after this one makes isNewest(ticket) false, so this one then drops its
    // result.
    const quint64 ticket = m_loads.start();
    QList<PlanReminderRuleSummary> summaries;
    std::exception_ptr failure;
    try {
        // The exception is kept rather than rethrown so the staleness check below runs before
        // anything is reported.
        summaries = co_await onReadThread([] { return PlanReminderService().getRuleSummaries(); });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !m_loads.isNewest(ticket))
        co_return false;
    if (failure) {
        qCWarning(lcApp).noquote() << QStringLiteral("[NotificationPage] load failed: ") + errorText(failure);
        // The list stays; a screen that never loaded says so instead of "no reminders".
        const bool firstLoad = !m_loaded;
        // Example: a first load fails with m_loaded false, so loadFailed becomes true, loading
        // false, one signal, no snack bar. A later refresh that fails after a successful load
        // changes no flag and shows the message.
        if (m_loading || m_loadFailed != firstLoad) {
            m_loadFailed = firstLoad;
            m_loading = false;
            emit loadingChanged();
        }
        if (!firstLoad)
            emit message(texts().loadFailed());
        co_return false;
    }

    // A device does not stop being one that needs the guide.
    if (NotificationService::instance().isHuaweiOrHonorDevice())
        setHuaweiDevice(true);
    // Awaiting the confirmation lets another load start, so the ticket is checked again.
    const bool confirmed = co_await AutoStartPermissionFlow::isConfirmed();
    if (!self || !m_loads.isNewest(ticket))
        co_return false;
    if (confirmed != m_autoStartConfirmed) {
        m_autoStartConfirmed = confirmed;
        emit guideChanged();
    }
    // The list is set only after both staleness checks, so a stale load changes neither the list
    // nor the guide.
    m_rules->setSummaries(summaries);
    m_loaded = true;
    if (m_loading || m_loadFailed) {
        m_loading = false;
        m_loadFailed = false;
        emit loadingChanged();
    }
    co_return true;
}

void NotificationPageModel::rescheduleAll()
{
    // The catalogue is copied once here, so every rescheduled reminder uses the language in force
    // when rescheduling began.
    const AppLocalizations catalogue = texts();
    NotificationService::RuleText title = [catalogue](const PlanReminderRule &rule) {
        return catalogue.planReminderPushTitle(rule.planName);
    };
    NotificationService::RuleText body = [catalogue](const PlanReminderRule &rule) {
        return catalogue.planReminderPushBody(rule.planName);
    };
    fireAndForget(reschedulePlanReminders(std::move(title), std::move(body)), "[NotificationPage] reschedule");
}

void NotificationPageModel::refresh()
{
    fireAndForget(runRefresh(), "[NotificationPage] refresh");
}

QCoro::Task<> NotificationPageModel::runRefresh()
{
    QPointer<NotificationPageModel> self(this);
    // refreshFinished follows even when load() applied nothing, so the pull indicator still ends.
    co_await load();
    if (self)
        emit refreshFinished();
}

void NotificationPageModel::retry()
{
    setLoading(true);
    fireAndForget(load(), "[NotificationPage] load");
}

void NotificationPageModel::editorClosed(const QVariant &result)
{
    // Only a QVariant holding the bool true reloads; any other type or value does nothing.
    if (result.typeId() == QMetaType::Bool && result.toBool())
        fireAndForget(runAfterEditor(), "[NotificationPage] reload");
}

QCoro::Task<> NotificationPageModel::runAfterEditor()
{
    QPointer<NotificationPageModel> self(this);
    // The spinner goes on before the load, which clears it when it applies or fails.
    setLoading(true);
    co_await load();
    if (self)
        rescheduleAll();
}

void NotificationPageModel::toggleRule(qint64 ruleId, bool enabled)
{
    // An id missing from the list does nothing.
    if (const auto summary = m_rules->summaryById(ruleId))
        fireAndForget(runToggle(*summary, enabled), "[NotificationPage] toggle");
}

QCoro::Task<> NotificationPageModel::runToggle(PlanReminderRuleSummary summary, bool enabled)
{
    if (!summary.rule.id)
        co_return;
    const qint64 ruleId = *summary.rule.id;
    QPointer<NotificationPageModel> self(this);
    bool serviceUnavailable = false;
    if (enabled) {
        // Switching on a rule whose plan is gone is refused; restoreRow puts the switch back to
        // the stored state.
        if (!summary.targetExists) {
            emit message(texts().planReminderTargetUnavailable());
            m_rules->restoreRow(ruleId);
            co_return;
        }
        NotificationPermissionOutcome permission = NotificationPermissionOutcome::refused;
        {
            // The block ends this prompt context right after the permission check, before
            // ensureAutoStart opens its own.
            ScreenPromptContext context(this, m_explanation);
            permission =
                co_await NotificationPermissionFlow::check(context, NotificationPermissionPromptReason::userAction);
        }
        if (!self)
            co_return;
        if (permission == NotificationPermissionOutcome::refused) {
            emit message(texts().notifyRefusedNotSaved());
            m_rules->restoreRow(ruleId);
            co_return;
        }
        // No notification service is no refusal: the rule is switched on, as asked.
        serviceUnavailable = permission == NotificationPermissionOutcome::unavailable;
        // false keeps an earlier auto-start confirmation from being asked again.
        co_await ensureAutoStart(false);
        if (!self)
            co_return;
    }
    // Switching off skips every check above and goes straight to storing.
    try {
        PlanReminderService().updateEnabled(summary.rule, enabled);
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("[NotificationPage] switch failed: ") +
                                          errorText(std::current_exception());
        emit message(texts().actionFailed());
        m_rules->restoreRow(ruleId);
        co_return;
    }
    // Told only after the rule was stored switched on.
    if (serviceUnavailable)
        emit message(texts().notifyServiceUnavailable());
    // The reload and reschedule follow every successful store, on or off.
    co_await load();
    if (self)
        rescheduleAll();
}

QCoro::Task<> NotificationPageModel::ensureAutoStart(bool ignoreConfirmed)
{
    QPointer<NotificationPageModel> self(this);
    {
        ScreenPromptContext context(this, m_explanation);
        co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction, ignoreConfirmed);
    }
    if (!self)
        co_return;
    // The confirmation is read again after the flow, and guideChanged fires only when it changed.
    const bool confirmed = co_await AutoStartPermissionFlow::isConfirmed();
    if (!self || confirmed == m_autoStartConfirmed)
        co_return;
    m_autoStartConfirmed = confirmed;
    emit guideChanged();
}

void NotificationPageModel::openAutoStartSettings()
{
    fireAndForget(ensureAutoStart(true), "[NotificationPage] auto-start");
}

void NotificationPageModel::deleteRule(qint64 ruleId)
{
    if (const auto summary = m_rules->summaryById(ruleId))
        fireAndForget(runDelete(summary->rule), "[NotificationPage] delete");
}

void NotificationPageModel::answerDeleteConfirmation(const QVariant &answer)
{
    m_deleteQuestion->answer(answer);
}

void NotificationPageModel::answerNotificationExplanation(const QVariant &answer)
{
    m_explanation->answer(answer);
}

QCoro::Task<> NotificationPageModel::runDelete(PlanReminderRule rule)
{
    QPointer<NotificationPageModel> self(this);
    const std::optional<bool> answer = co_await m_deleteQuestion->ask();
    // No answer, a no, or a rule without an id does nothing.
    if (!self || !answer.value_or(false) || !rule.id)
        co_return;
    const qint64 ruleId = *rule.id;
    try {
        PlanReminderService().deleteRule(ruleId);
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("[NotificationPage] delete failed: ") +
                                          errorText(std::current_exception());
        emit message(texts().actionFailed());
        // A failed delete shows the message and skips the reload and rescheduling.
        co_return;
    }
    // The deleted rule's pending notifications are cancelled before the reload and rescheduling.
    co_await NotificationService::instance().cancelPlanReminderRule(ruleId);
    if (!self)
        co_return;
    co_await load();
    if (self)
        rescheduleAll();
}

} // namespace tarnu
