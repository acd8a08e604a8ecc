#include "infrastructure/plan_reminder/plan_reminder_scheduling.h"

#include "infrastructure/plan_reminder/plan_reminder_service.h"

namespace tarnu {

QCoro::Task<bool> reschedulePlanReminders(NotificationService::RuleText title, NotificationService::RuleText body)
{
    PlanReminderService reminders;
    QList<qint64> ids;
    for (const auto &rule : reminders.getRules()) {
        if (rule.id)
            ids.append(*rule.id);
    }
    // Rules that are no longer stored (an import replaced them) leave no notification.
    for (const qint64 id : NotificationService::instance().scheduledPlanReminderRules()) {
        if (!ids.contains(id))
            ids.append(id);
    }
    // A rule whose plan is gone is cancelled with the others and not scheduled again.
    QList<PlanReminderRule> schedulable = reminders.getSchedulableRules();
    const bool any = !schedulable.isEmpty();
    co_await NotificationService::instance().reschedulePlanReminderRules(std::move(ids), std::move(schedulable),
                                                                         std::move(title), std::move(body));
    co_return any;
}

} // namespace tarnu
