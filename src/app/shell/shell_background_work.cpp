/*
 * Implements the shell's background work over the app's services. One shared recurring-bill engine
 * processes due rules with a snapshot of the notice texts; afterwards every stored rule's
 * notifications are rescheduled and the background scheduler is initialised. Reminder rescheduling
 * builds titles and bodies from the current catalogue and falls back to the plan name when there
 * is none. Both permission flows run with a headless prompt context and the app-launch reason.
 */
#include "app/shell/shell_background_work.h"

#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "app/permission_flows/notification_permission_flow.h"

#include "database/dao/scheduled_bill_rule_dao.h"
#include "domain/display/display_prefs_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/plan_reminder/plan_reminder_scheduling.h"
#include "infrastructure/scheduled/scheduled_accounting_background_scheduler.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"
#include "ui/l10n/text_catalogue.h"

#include <algorithm>

namespace tarnu {

ShellBackgroundWork::ShellBackgroundWork()
    : m_scheduledAccounting(std::make_shared<ScheduledAccountingService>())
{
    // Notices the engine renews outside the shell's passes (after a confirmation from a
    // notice) speak the language in force too.
    ScheduledAccountingService::setNoticeTextSource(&currentScheduledAccountingNoticeTexts);
}

ShellBackgroundWork::~ShellBackgroundWork() = default;

QCoro::Task<bool> ShellBackgroundWork::processScheduledAccounting()
{
    // Bound to a copy of the catalogue: a language switch during the pass doesn't change its texts.
    ScheduledAccountingNoticeTexts texts = currentScheduledAccountingNoticeTexts();
    // The shared_ptr copy keeps the engine alive across the await.
    auto engine = m_scheduledAccounting;
    co_await engine->processDueRules(std::move(texts.confirmation), std::move(texts.summary));

    const QList<ScheduledBillRule> rules = ScheduledBillRuleDao::getAll();
    QList<qint64> ids;
    bool anyEnabled = false;
    // Rules without an id are skipped. All the others are rescheduled, enabled or not, and
    // anyEnabled turns true at the first enabled one.
    for (const auto &rule : rules) {
        if (!rule.id)
            continue;
        ids.append(*rule.id);
        anyEnabled = anyEnabled || rule.enabled;
    }
    auto &notifications = NotificationService::instance();
    co_await notifications.rescheduleScheduledBillRules(ids);
    // Runs on every pass, after the notices are rescheduled.
    ScheduledAccountingBackgroundScheduler::initialize();
    co_return anyEnabled;
}

QCoro::Task<std::optional<qint64>> ShellBackgroundWork::nextScheduledDueAt()
{
    // Nothing is awaited here: the due time comes straight from the background scheduler.
    co_return ScheduledAccountingBackgroundScheduler::nextDueAt();
}

QCoro::Task<bool> ShellBackgroundWork::rescheduleReminders()
{
    // The optional holds a copy that both lambdas capture by value, so the texts stay valid after
    // this coroutine returns.
    std::optional<AppLocalizations> texts;
    if (auto *catalogue = TextCatalogue::instance())
        texts = catalogue->catalogue();

    auto &notifications = NotificationService::instance();
    // The service is initialised and the display preferences are loaded before any reminder is
    // rescheduled.
    co_await notifications.init();
    DisplayPrefsService::load();

    // Without a catalogue, the title and the body both fall back to the bare plan name.
    NotificationService::RuleText title = [texts](const PlanReminderRule &rule) {
        return texts ? texts->planReminderPushTitle(rule.planName) : rule.planName;
    };
    NotificationService::RuleText body = [texts](const PlanReminderRule &rule) {
        return texts ? texts->planReminderPushBody(rule.planName) : rule.planName;
    };
    co_return co_await reschedulePlanReminders(std::move(title), std::move(body));
}

QCoro::Task<> ShellBackgroundWork::offerNotificationPermission()
{
    // At launch no explanation is shown, so the shell needs no screen of its own here.
    HeadlessPromptContext context;
    co_await NotificationPermissionFlow::ensure(context, NotificationPermissionPromptReason::appLaunch);
}

QCoro::Task<> ShellBackgroundWork::offerAutoStartPermission()
{
    HeadlessPromptContext context;
    co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::appLaunch);
}

} // namespace tarnu
