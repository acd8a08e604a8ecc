#pragma once

#include "infrastructure/notification/notification_service.h"

#include <QCoroTask>

namespace tarnu {

// Cancels the notifications of every stored rule and of every rule this process still
// has notifications waiting for, then schedules the enabled rules whose
// plan still exists (PlanReminderService::getSchedulableRules) with these texts. The
// reminders screen runs it after each change and the shell at start and on every rule
// change; runs that overlap end in the same schedule. True when any rule was scheduled.
QCoro::Task<bool> reschedulePlanReminders(NotificationService::RuleText title, NotificationService::RuleText body);

} // namespace tarnu
