#pragma once

#include "domain/accounting/i_accounting_service.h"
#include "infrastructure/scheduled/i_scheduled_accounting_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

#include <memory>
#include <optional>

namespace tarnu {

class NotificationService;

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
class ScheduledAccountingService final : public IScheduledAccountingService
{
public:
    // Due times of one rule handled in one pass; the rest wait for the next pass.
    static constexpr int maxRoundsPerPass = 400;

    // Without an accounting service it makes its own; without a notification service the
    // process-wide one shows the confirmations.
    explicit ScheduledAccountingService(std::shared_ptr<IAccountingService> accounting = nullptr,
                                        NotificationService *notifications = nullptr);

    ScheduledBillRule saveRule(const ScheduledBillRule &rule) override;
    void updateEnabled(const ScheduledBillRule &rule, bool enabled) override;
    void deleteRule(qint64 id) override;
    int deleteRulesByBookId(qint64 accountBookId) override;
    // Soft-deletes the book and deletes its rules in one commit: a book never goes
    // while rules that book into it stay, nor the other way round.
    void deleteAccountBookWithRules(qint64 accountBookId);
    QCoro::Task<int> processDueRules(ScheduledAccountingConfirmationTextBuilder confirmationTextBuilder = {},
                                     ScheduledAccountingSummaryTextBuilder summaryTextBuilder = {}) override;
    bool confirmPendingRun(qint64 ruleId, qint64 dueAt) override;

    // The due times of the rule's runs that wait for confirmation and can be booked, oldest
    // first: what its notice counts. None when the rule, its book or its category is gone.
    QList<qint64> waitingDueTimes(qint64 ruleId) const;
    // Books every waiting run of the rule, each exactly once, in one transaction; how many
    // this call booked.
    int confirmWaitingRuns(qint64 ruleId);
    // Shows the rule's notice as its waiting runs stand now, in place of the one shown
    // before; closes it when none wait. Empty builders take the process-wide texts.
    QCoro::Task<> announceRule(qint64 ruleId, ScheduledAccountingNoticeTexts texts = {});

    // The texts of notices shown without builders of their own (after a confirmation from a
    // notice, say): the application hands in its catalogue's; without it, the engine's own.
    static void setNoticeTextSource(std::function<ScheduledAccountingNoticeTexts()> source);

    // The rule's book and category, or none when the book is gone or the category is no
    // longer among the categories of the rule's kind.
    std::optional<ScheduledBillTarget> resolveTarget(const ScheduledBillRule &rule) const;

    // Title "定时记账到期", body "<book> · <category> · <amount with two decimals>",
    // labels "确认" and "取消".
    static ScheduledAccountingConfirmationText defaultConfirmationText(const QString &bookName,
                                                                       const QString &categoryName, double amount);
    // Title "定时记账到期", body "「<book>」<category> <amount> 元: <n> 笔待确认", action "查看".
    static ScheduledAccountingSummaryText defaultSummaryText(const QString &bookName, const QString &categoryName,
                                                             double amount, int waiting);
    // The weekday mask stored for the repeat mode.
    static qint64 normalizedWeekdaysMask(ScheduledBillRepeatMode mode, const std::optional<qint64> &weekdaysMask);

    static ScheduledBillRunState runState(qint64 ruleId, qint64 dueAt);

private:
    std::shared_ptr<IAccountingService> m_accounting;
    QPointer<NotificationService> m_notifications;
    bool m_processWideNotifications = false;
};

} // namespace tarnu
