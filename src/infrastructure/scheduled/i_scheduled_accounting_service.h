#pragma once

#include "core/models/scheduled_bill_rule.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace tarnu {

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

// The texts of the notice of a rule with several runs waiting for confirmation.
struct ScheduledAccountingSummaryText
{
    QString title;
    QString body;
    QString actionLabel;

    friend bool operator==(const ScheduledAccountingSummaryText &, const ScheduledAccountingSummaryText &) = default;
};

// Builds that notice from the rule, its book's name, its category's current name and the
// number of runs waiting.
using ScheduledAccountingSummaryTextBuilder = std::function<ScheduledAccountingSummaryText(
    const ScheduledBillRule &rule, const QString &bookName, const QString &categoryName, int waiting)>;

// Both builders of a rule's notice; an empty one leaves its texts to the engine.
struct ScheduledAccountingNoticeTexts
{
    ScheduledAccountingConfirmationTextBuilder confirmation;
    ScheduledAccountingSummaryTextBuilder summary;
};

// The recurring-bill engine as the screens, the shell and the background scheduler see it.
// Everything but a processing pass is a plain call on the database; errors of the store
// pass through unchanged.
class IScheduledAccountingService
{
public:
    virtual ~IScheduledAccountingService() = default;

    // Stores the rule with its weekday mask normalised for its repeat mode and its next due
    // time (none while disabled); a new rule comes back with its id.
    virtual ScheduledBillRule saveRule(const ScheduledBillRule &rule) = 0;
    virtual void updateEnabled(const ScheduledBillRule &rule, bool enabled) = 0;
    // The rule's runs stay recorded.
    virtual void deleteRule(qint64 id) = 0;
    // The number of rules deleted.
    virtual int deleteRulesByBookId(qint64 accountBookId) = 0;
    // One pass over the enabled rules: every due time reached becomes a pending run (at most
    // maxRoundsPerPass of one rule per pass); then each rule with runs waiting shows one
    // notice: the run's confirmation when one waits, how many wait when several do. The number
    // of rules announced for runs that fell due in this pass. Without builders the notices
    // carry the default texts.
    virtual QCoro::Task<int> processDueRules(ScheduledAccountingConfirmationTextBuilder confirmationTextBuilder,
                                             ScheduledAccountingSummaryTextBuilder summaryTextBuilder = {}) = 0;
    // Books the pending run of the rule at the due time as a bill dated at that time; true
    // when this call booked it, false when it was booked before or the rule cannot be booked.
    virtual bool confirmPendingRun(qint64 ruleId, qint64 dueAt) = 0;
};

} // namespace tarnu
