/*
 * Builds the confirmation and pending-summary texts for scheduled bill notices from an
 * AppLocalizations catalogue. The two plain functions format one notice from a given catalogue,
 * and the builder factories wrap them in callables that hold their own copy of the catalogue, so
 * texts stay fixed once a pass has its builders. The current... variants take the catalogue in
 * force now, and give empty builders when no catalogue exists.
 */
#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"

#include "ui/l10n/text_catalogue.h"

namespace tarnu {

ScheduledAccountingConfirmationText scheduledAccountingConfirmationText(const AppLocalizations &texts,
                                                                        const ScheduledBillRule &rule,
                                                                        const QString &bookName,
                                                                        const QString &categoryName)
{
    // Only the category goes through the catalogue's display name; the book name is used as given.
    return {
        .title = texts.scheduledAccountingNotificationTitle(),
        .body =
            texts.scheduledAccountingNotificationBodyResolved(bookName, texts.categoryName(categoryName), rule.amount),
        .confirmLabel = texts.confirm(),
        .cancelLabel = texts.cancel(),
    };
}

ScheduledAccountingConfirmationTextBuilder
scheduledAccountingConfirmationTextBuilder(const std::optional<AppLocalizations> &texts)
{
    // An empty builder tells the engine to use its own texts.
    if (!texts)
        return {};
    // The catalogue is captured by value, so later changes to the caller's catalogue do not reach
    // this builder.
    return [texts = *texts](const ScheduledBillRule &rule, const QString &bookName, const QString &categoryName) {
        return scheduledAccountingConfirmationText(texts, rule, bookName, categoryName);
    };
}

ScheduledAccountingConfirmationTextBuilder currentScheduledAccountingConfirmationTextBuilder()
{
    std::optional<AppLocalizations> texts;
    // The catalogue is copied here, before the builder copies it again into its lambda.
    if (auto *catalogue = TextCatalogue::instance())
        texts = catalogue->catalogue();
    return scheduledAccountingConfirmationTextBuilder(texts);
}

ScheduledAccountingSummaryText scheduledAccountingSummaryText(const AppLocalizations &texts,
                                                              const ScheduledBillRule &rule, const QString &bookName,
                                                              const QString &categoryName, int waiting)
{
    // Same title as the confirmation; the body also carries the number of runs waiting, and the
    // action label leads to the review list.
    return {
        .title = texts.scheduledAccountingNotificationTitle(),
        .body =
            texts.scheduledAccountingPendingSummary(bookName, texts.categoryName(categoryName), rule.amount, waiting),
        .actionLabel = texts.scheduledAccountingReviewAction(),
    };
}

ScheduledAccountingNoticeTexts currentScheduledAccountingNoticeTexts()
{
    auto *catalogue = TextCatalogue::instance();
    // Both builders stay empty, so the engine falls back to its own texts for the confirmation and
    // for the summary.
    if (!catalogue)
        return {};
    // One snapshot feeds both builders, so the confirmation and the summary of a pass always share
    // a language.
    const AppLocalizations texts = catalogue->catalogue();
    return {
        .confirmation = scheduledAccountingConfirmationTextBuilder(texts),
        .summary =
            [texts](const ScheduledBillRule &rule, const QString &bookName, const QString &categoryName, int waiting) {
                return scheduledAccountingSummaryText(texts, rule, bookName, categoryName, waiting);
            },
    };
}

} // namespace tarnu
