#pragma once

#include "core/models/scheduled_bill_rule.h"
#include "domain/accounting/i_accounting_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarnu {

class NotificationService;

// The four texts of one recurring-bill confirmation.
struct ScheduledAccountingConfirmationText
{
    QString title;
    QString body;
    QString confirmLabel;
    QString cancelLabel;

    friend bool operator==(const ScheduledAccountingConfirmationText &,
                           const ScheduledAccountingConfirmationText &) = default;
};

// Builds the confirmation texts of a due rule from the rule, its book's name and its
// category's current name (the shell's builder speaks the chosen language).
using ScheduledAccountingConfirmationTextBuilder = std::function<ScheduledAccountingConfirmationText(
    const ScheduledBillRule &rule, const QString &bookName, const QString &categoryName)>;

// What a rule books into while it still can: its active book's name and its category's
// current name and icon.
struct ScheduledBillTarget
{
    QString bookName;
    QString categoryName;
    QString categoryIcon;

    friend bool operator==(const ScheduledBillTarget &, const ScheduledBillTarget &) = default;
};

// Where a run of (rule, due time) stands in `scheduled_bill_runs`.
enum class ScheduledBillRunState { absent, pending, booked };

// Turns recurring-bill rules into bills in two steps: a pass records each due time that
// has arrived as a pending run and announces it; confirming a run books the bill at its
// due time. Holds nothing but its accounting service and the notifications it shows on,
// so it is cheap to make and safe to drop while a pass is still waiting on the desktop.
// Everything but a processing pass is a plain call on the database; errors of the store
// pass through unchanged.
class ScheduledAccountingService final
{
public:
    // Due times of one rule handled in one pass; the rest wait for the next pass.
    static constexpr int maxRoundsPerPass = 400;

    // Without an accounting service it makes its own; without a notification service the
    // process-wide one shows the confirmations.
    explicit ScheduledAccountingService(std::shared_ptr<IAccountingService> accounting = nullptr,
                                        NotificationService *notifications = nullptr);

    // Stores the rule with its weekday mask normalised for its repeat mode and its next due
    // time (none while disabled); a new rule comes back with its id.
    ScheduledBillRule saveRule(const ScheduledBillRule &rule);
    void updateEnabled(const ScheduledBillRule &rule, bool enabled);
    // The rule's runs stay recorded.
    void deleteRule(qint64 id);
    // The number of rules deleted.
    int deleteRulesByBookId(qint64 accountBookId);
    // One pass over the enabled rules: every due time reached becomes a pending run and is
    // announced (at most maxRoundsPerPass of one rule per pass); the number of confirmation
    // notifications shown. Without a builder the notifications carry the default texts.
    QCoro::Task<int> processDueRules(ScheduledAccountingConfirmationTextBuilder confirmationTextBuilder = {});
    // Books the pending run of the rule at the due time as a bill dated at that time; true
    // when this call booked it, false when it was booked before or the rule cannot be booked.
    bool confirmPendingRun(qint64 ruleId, qint64 dueAt);

    // The rule's book and category, or none when the book is gone or the category is no
    // longer among the categories of the rule's kind.
    std::optional<ScheduledBillTarget> resolveTarget(const ScheduledBillRule &rule) const;

    // Title "定时记账到期", body "<book> · <category> · <amount with two decimals>",
    // labels "确认" and "取消".
    static ScheduledAccountingConfirmationText defaultConfirmationText(const QString &bookName,
                                                                       const QString &categoryName, double amount);
    // The weekday mask stored for the repeat mode.
    static qint64 normalizedWeekdaysMask(ScheduledBillRepeatMode mode, const std::optional<qint64> &weekdaysMask);

    static ScheduledBillRunState runState(qint64 ruleId, qint64 dueAt);

private:
    std::shared_ptr<IAccountingService> m_accounting;
    QPointer<NotificationService> m_notifications;
    bool m_processWideNotifications = false;
};

} // namespace tarnu
