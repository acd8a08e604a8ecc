/*
 * Supplies the help and feedback screen with fixed content as catalogue keys, the quick-start tile
 * arithmetic, and the copy of the feedback template. The tiles, guides and questions are rebuilt
 * from fixed key lists on each call. Only the feedback template is resolved to text here, through
 * the given catalogue or else the process-wide one. The copy writes to the system clipboard and
 * reads it back to confirm.
 */
#include "app/pages/settings/help_feedback_model.h"

#include "core/error_reporting.h"
#include "ui/l10n/text_catalogue.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnu {

namespace {

// Wraps the four values of one quick-start tile; the title and description are catalogue keys, not
// text.
QVariantMap tile(const char *title, const char *desc, const char *icon, const char *accent)
{
    return {{QStringLiteral("titleKey"), QString::fromLatin1(title)},
            {QStringLiteral("descKey"), QString::fromLatin1(desc)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("accent"), QString::fromLatin1(accent)}};
}

// Every key derives from the prefix: helpGuideNotes with 3 steps gives helpGuideNotesTitle and
// helpGuideNotesStep1 to helpGuideNotesStep3; zero steps gives an empty step list.
QVariantMap guide(const QString &prefix, int steps, const char *icon, const char *accent)
{
    QStringList stepKeys;
    for (int step = 1; step <= steps; ++step)
        stepKeys.append(QStringLiteral("%1Step%2").arg(prefix).arg(step));
    return {{QStringLiteral("titleKey"), prefix + QStringLiteral("Title")},
            {QStringLiteral("stepKeys"), stepKeys},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("accent"), QString::fromLatin1(accent)}};
}

} // namespace

// A null catalogue here makes catalogue() fall back to the process-wide instance on each use.
HelpFeedbackModel::HelpFeedbackModel(QObject *parent)
    : HelpFeedbackModel(nullptr, parent)
{}

HelpFeedbackModel::HelpFeedbackModel(TextCatalogue *catalogue, QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
{}

TextCatalogue *HelpFeedbackModel::catalogue() const
{
    // Resolved on each call rather than once in the constructor, so the shared instance is looked
    // up when the text is needed.
    return m_catalogue ? m_catalogue : TextCatalogue::instance();
}

QVariantList HelpFeedbackModel::quickStart() const
{
    // Accent colours: green, blue accent, orange accent, teal.
    return {tile("helpQuickStartAccountingTitle", "helpQuickStartAccountingDesc", "add_card", "#4CAF50"),
            tile("helpQuickStartPlanTitle", "helpQuickStartPlanDesc", "flag", "#448AFF"),
            tile("helpQuickStartReminderTitle", "helpQuickStartReminderDesc", "alarm_add", "#FFAB40"),
            tile("helpQuickStartMigrationTitle", "helpQuickStartMigrationDesc", "devices", "#009688")};
}

QVariantList HelpFeedbackModel::guides() const
{
    // Accent colours: green, blue accent, orange accent, deep purple accent, teal.
    return {guide(QStringLiteral("helpGuideAccounting"), 4, "account_balance_wallet", "#4CAF50"),
            guide(QStringLiteral("helpGuidePlan"), 4, "flag", "#448AFF"),
            guide(QStringLiteral("helpGuideReminder"), 4, "notifications", "#FFAB40"),
            guide(QStringLiteral("helpGuideNotes"), 3, "sticky_note_2", "#7C4DFF"),
            guide(QStringLiteral("helpGuideSettings"), 3, "settings", "#009688")};
}

QVariantList HelpFeedbackModel::faqs() const
{
    const auto faq = [](const char *question, const char *answer) {
        return QVariantMap{{QStringLiteral("questionKey"), QString::fromLatin1(question)},
                           {QStringLiteral("answerKey"), QString::fromLatin1(answer)}};
    };
    return {faq("helpFaqNotificationQuestion", "helpFaqNotificationAnswer"),
            faq("helpFaqScheduledAccountingQuestion", "helpFaqScheduledAccountingAnswer"),
            faq("helpFaqMigrationQuestion", "helpFaqMigrationAnswer"), faq("helpFaqDataQuestion", "helpFaqDataAnswer")};
}

// The boundary is inclusive: 520 px gives 2 columns, 519 px gives 1.
int HelpFeedbackModel::quickStartColumns(double width)
{
    return width >= twoColumnWidth ? 2 : 1;
}

double HelpFeedbackModel::quickStartGap(double width)
{
    // The gap follows the column count, so it switches together with the columns at 520 px.
    return quickStartColumns(width) == 2 ? 12 : 10;
}

double HelpFeedbackModel::quickStartTileWidth(double width)
{
    const int columns = quickStartColumns(width);
    // Divides the width left after the gaps between columns: at 600 px, 2 columns with a 12 px gap
    // give (600 - 12) / 2 = 294; at 400 px one column takes all 400.
    return (width - (columns - 1) * quickStartGap(width)) / columns;
}

// Chosen at compile time; every platform other than Windows and macOS is named linux.
QString HelpFeedbackModel::platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString HelpFeedbackModel::feedbackTemplate() const
{
    TextCatalogue *texts = catalogue();
    // Without any catalogue the template is empty, and copying then puts an empty string on the
    // clipboard and reports success.
    return texts ? texts->catalogue().helpFeedbackTemplate(platformName()) : QString();
}

bool HelpFeedbackModel::copyFeedbackTemplate()
{
    // With no clipboard the call reports the error and returns false instead of doing nothing
    // silently.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        reportUnhandledError(QStringLiteral("[HelpFeedback] No clipboard to copy the feedback template to"));
        return false;
    }
    const QString text = feedbackTemplate();
    clipboard->setText(text, QClipboard::Clipboard);
    // Reading the text back confirms the clipboard holds exactly this string; a clipboard that
    // refused or changed it counts as a failure and is reported.
    if (clipboard->text(QClipboard::Clipboard) != text) {
        reportUnhandledError(QStringLiteral("[HelpFeedback] The clipboard did not take the feedback template"));
        return false;
    }
    return true;
}

} // namespace tarnu
