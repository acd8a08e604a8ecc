/*
 * Every entry point ends in one coroutine, load: the first event-loop turn, pull to refresh, the
 * reload after the editor, a toggle, a confirmed delete, a bookkeeping change and the due timer.
 * load runs one engine pass and reschedules the notifications of every stored rule. It then builds
 * maps of book names, categories and waiting counts and hands them, with the rules, to the list
 * model in one reset. The spinner flag m_loading is shared: the bookkeeping listener and the due
 * timer start no load while it is up. After each load, the single-shot timer is aimed at the
 * earliest next due time of an enabled rule.
 */
#include "app/pages/scheduled_accounting/scheduled_accounting_page_model.h"

#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "app/permission_flows/screen_prompt_context.h"
#include "core/clock.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "infrastructure/scheduled/scheduled_accounting_background_scheduler.h"

#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace tarnu {

ScheduledAccountingPageModel::ScheduledAccountingPageModel(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_shared<ScheduledAccountingService>())
    , m_rules(new ScheduledRuleListModel(this))
    , m_deleteQuestion(new ScreenQuestion(this))
    , m_dueTimer(new QTimer(this))
{
    // Single-shot, because each firing ends in either an explicit rearm or a load that arms it
    // again; PreciseTimer keeps the wake close to the due time.
    m_dueTimer->setSingleShot(true);
    m_dueTimer->setTimerType(Qt::PreciseTimer);
    connect(m_dueTimer, &QTimer::timeout, this, &ScheduledAccountingPageModel::onDueRefresh);
    connect(m_deleteQuestion, &ScreenQuestion::requested, this,
            &ScheduledAccountingPageModel::deleteConfirmationRequested);
    // Book and category names on the cards come from bookkeeping data, so a change made elsewhere
    // reloads the list.
    AccountingEvents::changes().addListener(this, [this] { handleAccountingChanged(); });
    // The first load runs from the event loop, so the screen shows its spinner first.
    QTimer::singleShot(0, this, [this] { fireAndForget(load(), "[ScheduledAccounting] load"); });
}

ScheduledAccountingPageModel::~ScheduledAccountingPageModel() = default;

void ScheduledAccountingPageModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<> ScheduledAccountingPageModel::rescheduleNotifications()
{
    // Ids of all stored rules, enabled or not; a rule that has no id yet is left out.
    QList<qint64> ids;
    for (const auto &rule : ScheduledBillRuleDao::getAll()) {
        if (rule.id)
            ids.append(*rule.id);
    }
    co_await NotificationService::instance().rescheduleScheduledBillRules(ids);
    ScheduledAccountingBackgroundScheduler::initialize();
}

QCoro::Task<> ScheduledAccountingPageModel::load()
{
    // The model can be destroyed during an await; self then turns null, and the code after the
    // await returns without touching members.
    QPointer<ScheduledAccountingPageModel> self(this);
    // The texts of the language in force when the pass starts.
    ScheduledAccountingNoticeTexts texts = currentScheduledAccountingNoticeTexts();
    // A local copy of the shared_ptr keeps the engine alive through the pass even if the model
    // goes away.
    const auto engine = m_engine;
    co_await engine->processDueRules(std::move(texts.confirmation), std::move(texts.summary));
    co_await rescheduleNotifications();
    if (!self)
        co_return;

    const QList<ScheduledBillRule> rules = ScheduledBillRuleDao::getAll();
    QHash<qint64, QString> bookNames;
    for (const auto &book : m_accounting.getAccountBooks())
        bookNames.insert(book.id, book.name);
    QHash<qint64, BillCategory> categories;
    // Expense and income categories share one map keyed by id, so a rule of either kind finds its
    // name; a later insert with the same id replaces the earlier one.
    for (const bool expense : {true, false}) {
        for (const auto &category : m_accounting.getAllCategories(expense))
            categories.insert(category.id, category);
    }
    // What each rule's notice counts, so a rule's waiting runs are reachable here too.
    QHash<qint64, int> waiting;
    for (const auto &rule : rules) {
        if (rule.id) {
            // Only counts above zero are stored; the list model reads a missing id as zero.
            if (const auto count = int(engine->waitingDueTimes(*rule.id).size()); count > 0)
                waiting.insert(*rule.id, count);
        }
    }
    m_rules->setContent(rules, bookNames, categories, waiting);
    // The spinner drops only after every step succeeded; if one throws, loading keeps its value
    // and the error reaches the hook.
    setLoading(false);
    armDueRefresh(rules);
}

void ScheduledAccountingPageModel::armDueRefresh(const QList<ScheduledBillRule> &rules)
{
    std::optional<qint64> earliest;
    for (const auto &rule : rules) {
        // Only enabled rules that have an id and a next due time take part, and the earliest one
        // wins. Example: enabled rules due at 1000 and 500 plus a disabled rule at 100 give 500.
        if (rule.id && rule.enabled && rule.nextDueAt && (!earliest || *rule.nextDueAt < *earliest))
            earliest = rule.nextDueAt;
    }
    m_dueRefreshAt = earliest;
    rearmDueRefresh();
}

void ScheduledAccountingPageModel::rearmDueRefresh()
{
    if (!m_dueRefreshAt) {
        m_dueTimer->stop();
        return;
    }
    // Example: a due time 90,000 ms ahead waits 60,000 ms, and onDueRefresh then finds it still
    // ahead and rearms for 30,000 ms. A due time 5 s past waits 1,000 ms.
    const qint64 wait = *m_dueRefreshAt - Clock::nowMs();
    // A due time still behind after a load (a rule far behind catches up a share per pass)
    // is retried after a pause instead of at once.
    const qint64 step = wait <= 0 ? 1000 : std::min(wait, maxDueWaitMs);
    m_dueTimer->start(static_cast<int>(step));
}

void ScheduledAccountingPageModel::onDueRefresh()
{
    if (!m_dueRefreshAt)
        return;
    // A firing that comes before the due time, after a capped wait, only rearms.
    if (Clock::nowMs() < *m_dueRefreshAt) {
        rearmDueRefresh();
        return;
    }
    // Cleared before the load, so the load's armDueRefresh sets it anew from the fresh rules.
    m_dueRefreshAt.reset();
    // While the spinner shows, a load is under way and arms the timer again.
    if (!m_loading)
        fireAndForget(load(), "[ScheduledAccounting] due refresh");
}

void ScheduledAccountingPageModel::refresh()
{
    // Unlike reload, this does not raise the spinner.
    fireAndForget(runRefresh(), "[ScheduledAccounting] refresh");
}

QCoro::Task<> ScheduledAccountingPageModel::runRefresh()
{
    QPointer<ScheduledAccountingPageModel> self(this);
    // The indicator stops whatever happened; an error goes on to the hook.
    const auto finished = qScopeGuard([self] {
        if (self)
            emit self->refreshFinished();
    });
    co_await load();
}

void ScheduledAccountingPageModel::reload()
{
    setLoading(true);
    fireAndForget(load(), "[ScheduledAccounting] load");
}

void ScheduledAccountingPageModel::handleAccountingChanged()
{
    // While the spinner shows, a load is due anyway.
    if (m_loading)
        return;
    fireAndForget(load(), "[ScheduledAccounting] load");
}

void ScheduledAccountingPageModel::toggleRule(qint64 ruleId, bool enabled)
{
    // An id no longer in the shown list does nothing; the rule copy held by the list is what gets
    // passed on.
    if (const auto rule = m_rules->ruleById(ruleId))
        fireAndForget(runToggle(*rule, enabled), "[ScheduledAccounting] toggle");
}

QCoro::Task<> ScheduledAccountingPageModel::runToggle(ScheduledBillRule rule, bool enabled)
{
    if (!rule.id)
        co_return;
    QPointer<ScheduledAccountingPageModel> self(this);
    const auto engine = m_engine;
    if (enabled) {
        // Only switching on asks, and only for running at log-on; its answer changes nothing here.
        ScreenPromptContext context(this);
        co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction);
        if (!self)
            co_return;
    }
    // The flag is stored through the engine, and the spinner plus a load then show the stored
    // state.
    engine->updateEnabled(rule, enabled);
    setLoading(true);
    co_await load();
}

void ScheduledAccountingPageModel::deleteRule(qint64 ruleId)
{
    if (const auto rule = m_rules->ruleById(ruleId))
        fireAndForget(runDelete(*rule), "[ScheduledAccounting] delete");
}

void ScheduledAccountingPageModel::answerDeleteConfirmation(const QVariant &answer)
{
    m_deleteQuestion->answer(answer);
}

QCoro::Task<> ScheduledAccountingPageModel::runDelete(ScheduledBillRule rule)
{
    if (!rule.id)
        co_return;
    QPointer<ScheduledAccountingPageModel> self(this);
    const auto engine = m_engine;
    // Awaits the screen's dialog, and answerDeleteConfirmation delivers the answer; a dismissal
    // arrives empty and counts as no, like false.
    const std::optional<bool> answer = co_await m_deleteQuestion->ask();
    if (!self || !answer.value_or(false))
        co_return;
    // The rule is removed before rescheduling, so the rescheduled id list no longer holds it.
    engine->deleteRule(*rule.id);
    co_await rescheduleNotifications();
    if (!self)
        co_return;
    setLoading(true);
    co_await load();
}

} // namespace tarnu
