#pragma once

#include "infrastructure/scheduled/i_scheduled_accounting_service.h"
#include "ui/l10n/app_localizations.h"

#include <optional>

namespace tarnu {

// The confirmation of a due recurring bill in the catalogue's language: the
// notification title, "<book> · <category> · <amount>" as the catalogue words it (the
// category by its display name, the amount with two decimals), and confirm and cancel.
ScheduledAccountingConfirmationText scheduledAccountingConfirmationText(const AppLocalizations &texts,
                                                                        const ScheduledBillRule &rule,
                                                                        const QString &bookName,
                                                                        const QString &categoryName);

// The builder a pass takes, bound to a copy of the catalogue so that a language switch
// during the pass does not change its texts; without a catalogue, none (the engine's
// own texts).
ScheduledAccountingConfirmationTextBuilder
scheduledAccountingConfirmationTextBuilder(const std::optional<AppLocalizations> &texts);
// Bound to the catalogue in force now.
ScheduledAccountingConfirmationTextBuilder currentScheduledAccountingConfirmationTextBuilder();

// The notice of a rule with several runs waiting: the same title, "「<book>」<category>
// <amount>: <n> to confirm" as the catalogue words it, and the action that opens the list.
ScheduledAccountingSummaryText scheduledAccountingSummaryText(const AppLocalizations &texts,
                                                              const ScheduledBillRule &rule, const QString &bookName,
                                                              const QString &categoryName, int waiting);
// Both builders of a rule's notice, bound to a copy of the catalogue in force now; empty
// without a catalogue.
ScheduledAccountingNoticeTexts currentScheduledAccountingNoticeTexts();

} // namespace tarnu
