/*
 * Backs the recurring bill rule editor: it holds the form's state (book, category, kind, amount,
 * note, repeat mode, weekdays, time, one-off date), fills the book and category drop-downs, and
 * stores the rule. setRule copies a given rule into the form; refreshChoices runs once from the
 * event loop and again on each accounting change, and keeps the chosen book and category valid
 * against what exists now. save checks the form in a fixed order, then runSave asks for
 * notification and auto-start permission, stores the rule through the engine, processes due rules
 * and reschedules notifications. The saving flag is held across that whole async path and dropped
 * on any early exit.
 */
#include "app/pages/scheduled_accounting/scheduled_accounting_edit_model.h"

#include "app/pages/accounting/amount_text.h"
#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "app/pages/scheduled_accounting/scheduled_accounting_page_model.h"
#include "app/permission_flows/notification_permission_flow.h"
#include "app/permission_flows/screen_prompt_context.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "domain/accounting/built_in_categories.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"

#include <QDateTime>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace tarnu {

namespace {

// Milliseconds in a day: 24 × 60 × 60 × 1000.
constexpr qint64 dayMs = 86400000;
// All seven weekday bits set (0b1111111), weekday n being bit n-1.
constexpr int allWeekdays = 127;

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

QString twoDigits(int value)
{
    // Pads to two digits: 7 gives "07", 23 stays "23".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QDate localDate(qint64 ms)
{
    // Read in local time, so the date is the user's calendar day and not the UTC one.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
}

} // namespace

// The engine is shared, so runSave can keep it alive across its awaits even if the model goes
// away.
ScheduledAccountingEditModel::ScheduledAccountingEditModel(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_shared<ScheduledAccountingService>())
    , m_books(new ChoiceListModel(false, this))
    , m_categories(new ChoiceListModel(true, this))
    , m_explanation(new ScreenQuestion(this))
    , m_onceDate(localDate(Clock::nowMs()))
{
    connect(m_explanation, &ScreenQuestion::requested, this,
            &ScheduledAccountingEditModel::notificationExplanationRequested);
    // Whether Save is allowed depends on the book and category, so every choice change signals
    // canSave as well.
    connect(this, &ScheduledAccountingEditModel::choicesChanged, this, &ScheduledAccountingEditModel::canSaveChanged);
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &ScheduledAccountingEditModel::repeatModeChanged);
    AccountingEvents::changes().addListener(this, [this] { handleAccountingChanged(); });
    // Loads from the event loop, so the rule given at creation is taken first and the
    // screen shows its spinner.
    QTimer::singleShot(0, this, [this] { fireAndForget(loadData(), "[ScheduledAccountingEdit] load"); });
}

ScheduledAccountingEditModel::~ScheduledAccountingEditModel() = default;

QVariant ScheduledAccountingEditModel::rule() const
{
    return m_rule ? QVariant::fromValue(*m_rule) : QVariant();
}

void ScheduledAccountingEditModel::setRule(const QVariant &rule)
{
    // A variant of any other type is ignored and the form stays as it is.
    if (rule.metaType() == QMetaType::fromType<ScheduledBillRule>())
        setRule(rule.value<ScheduledBillRule>());
}

void ScheduledAccountingEditModel::setRule(const ScheduledBillRule &rule)
{
    m_rule = rule;
    m_bookId = rule.accountBookId;
    m_isExpense = rule.isExpense;
    m_repeatMode = rule.repeatMode;
    m_hour = rule.hour;
    m_minute = rule.minute;
    // Two decimals for the field: an amount of 1500 reads "1500.00".
    m_amountText = QString::number(rule.amount, 'f', 2);
    m_noteText = rule.note.value_or(QString());
    // Mode by mode the mask as stored: 0 for once and daily, so those start with no chip.
    m_weekdaysMask = int(std::clamp<qint64>(rule.weekdaysMask.value_or(31), 0, allWeekdays));
    if (rule.onceAtMs)
        m_onceDate = localDate(*rule.onceAtMs);
    // The amount text was set directly, so the over-limit flag is brought up to date before the
    // signals go out.
    syncAmountLimitError();
    emit ruleChanged();
    emit choicesChanged();
    emit isExpenseChanged();
    emit repeatModeChanged();
    emit timeChanged();
    emit amountTextChanged();
    emit noteTextChanged();
    emit weekdaysMaskChanged();
    emit onceDateChanged();
}

void ScheduledAccountingEditModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void ScheduledAccountingEditModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
    // canSave depends on saving, so both are signalled together.
    emit canSaveChanged();
}

QList<BillCategory> ScheduledAccountingEditModel::readCategories(bool isExpense)
{
    QList<BillCategory> offered;
    for (const auto &category : m_accounting.getAllCategories(isExpense)) {
        // The built-in settings category is left out of what the editor offers.
        if (category.name != BuiltInCategories::settingsName)
            offered.append(category);
    }
    return offered;
}

QCoro::Task<> ScheduledAccountingEditModel::loadData()
{
    // Runs synchronously despite being a coroutine; loading drops only once both lists are filled.
    refreshChoices();
    setLoading(false);
    co_return;
}

void ScheduledAccountingEditModel::handleAccountingChanged()
{
    // A book or category made, renamed or deleted elsewhere (the bookkeeping tab) shows here
    // at once; the first load takes everything anyway.
    if (m_loading)
        return;
    try {
        // A failed reload is reported and the lists stay as they were.
        refreshChoices();
    } catch (const std::exception &error) {
        reportUnhandledError(QStringLiteral("[ScheduledAccountingEdit] reload choices: ") +
                             QString::fromUtf8(error.what()));
    }
}

void ScheduledAccountingEditModel::refreshChoices()
{
    const QList<AccountBook> books = m_accounting.getAccountBooks();
    const QList<BillCategory> categories = readCategories(m_isExpense);

    QList<ChoiceListModel::Choice> bookChoices;
    for (const auto &book : books)
        bookChoices.append({book.id, book.name});
    m_books->setChoices(bookChoices);
    // Kept in the same order as the category drop-down, so setCategoryIndex can map a row back to
    // the full category.
    m_categoryList = categories;
    QList<ChoiceListModel::Choice> categoryChoices;
    for (const auto &category : categories)
        categoryChoices.append({category.id, category.name});
    m_categories->setChoices(categoryChoices);

    // A rule's book that is gone gives way to the first book, silently.
    if (m_bookId && m_books->indexOfId(*m_bookId) < 0)
        m_bookId.reset();
    // With no books at all the book stays unset, and save then asks the user to pick one.
    if (!m_bookId && !books.isEmpty())
        m_bookId = books.first().id;
    // The category chosen (or the rule's, first) as it reads now; gone, the first one.
    const qint64 wantedCategory = m_category ? m_category->id : m_rule ? m_rule->categoryId : 0;
    // Kept apart from the id, so "nothing wanted" is not confused with a category whose id is 0.
    const bool wanted = m_category || m_rule;
    m_category.reset();
    if (wanted) {
        for (const auto &category : categories) {
            if (category.id == wantedCategory) {
                m_category = category;
                break;
            }
        }
    }
    if (!m_category && !categories.isEmpty())
        m_category = categories.first();
    emit choicesChanged();
}

int ScheduledAccountingEditModel::bookIndex() const
{
    // -1 both when no book is chosen and when the chosen id is not in the list.
    return m_bookId ? m_books->indexOfId(*m_bookId) : -1;
}

void ScheduledAccountingEditModel::setBookIndex(int index)
{
    // Out-of-range rows are ignored, and picking the book already chosen emits nothing.
    if (index < 0 || index >= m_books->rowCount())
        return;
    const qint64 id = m_books->choices().at(index).id;
    if (m_bookId == id)
        return;
    m_bookId = id;
    emit choicesChanged();
}

int ScheduledAccountingEditModel::categoryIndex() const
{
    return m_category ? m_categories->indexOfId(m_category->id) : -1;
}

void ScheduledAccountingEditModel::setCategoryIndex(int index)
{
    // Checked against the list that backs the drop-down, so the row always names a real category.
    if (index < 0 || index >= m_categoryList.size())
        return;
    if (m_category && m_category->id == m_categoryList.at(index).id)
        return;
    m_category = m_categoryList.at(index);
    emit choicesChanged();
}

void ScheduledAccountingEditModel::switchType(bool isExpense)
{
    if (isExpense == m_isExpense)
        return;
    m_isExpense = isExpense;
    // The old category belongs to the other kind, so it is cleared before the new list is read;
    // the signals let the pickers show no choice meanwhile.
    m_category.reset();
    setLoading(true);
    emit isExpenseChanged();
    emit choicesChanged();

    QList<BillCategory> categories;
    try {
        categories = readCategories(isExpense);
    } catch (const std::exception &error) {
        // The spinner stays; the failure goes to the error hook.
        reportUnhandledError(QStringLiteral("[ScheduledAccountingEdit] switch kind: ") +
                             QString::fromUtf8(error.what()));
        return;
    }
    m_categoryList = categories;
    QList<ChoiceListModel::Choice> choices;
    for (const auto &category : categories)
        choices.append({category.id, category.name});
    m_categories->setChoices(choices);
    if (!categories.isEmpty())
        m_category = categories.first();
    emit choicesChanged();
    setLoading(false);
}

void ScheduledAccountingEditModel::setAmountText(const QString &text)
{
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit amountTextChanged();
    // Runs after the text signal, so the field shows its new text before any limit error appears.
    syncAmountLimitError();
}

void ScheduledAccountingEditModel::syncAmountLimitError()
{
    const bool over = AmountText::isOverLimit(m_amountText);
    // Emits only when the flag actually flips, not on every keystroke.
    if (over == m_amountOverLimit)
        return;
    m_amountOverLimit = over;
    emit amountOverLimitChanged();
}

void ScheduledAccountingEditModel::setNoteText(const QString &text)
{
    if (text == m_noteText)
        return;
    m_noteText = text;
    emit noteTextChanged();
}

void ScheduledAccountingEditModel::setRepeatModeIndex(int index)
{
    // The index maps straight onto the enum, so any value from once to customWeekly is taken and
    // the rest ignored.
    if (index < int(ScheduledBillRepeatMode::once) || index > int(ScheduledBillRepeatMode::customWeekly))
        return;
    const auto mode = ScheduledBillRepeatMode(index);
    if (mode == m_repeatMode)
        return;
    m_repeatMode = mode;
    emit repeatModeChanged();
}

bool ScheduledAccountingEditModel::weekdaySelected(int weekday) const
{
    if (weekday < 1 || weekday > 7)
        return false;
    // Weekday 3 tests bit value 4; with a mask of 31, weekdays 1 to 5 read as selected.
    return (m_weekdaysMask & (1 << (weekday - 1))) != 0;
}

void ScheduledAccountingEditModel::setWeekdaySelected(int weekday, bool selected)
{
    if (weekday < 1 || weekday > 7)
        return;
    const int bit = 1 << (weekday - 1);
    // Example: mask 31 with weekday 7 selected gives 31 | 64 = 95; deselecting weekday 1 then
    // gives 94.
    const int mask = selected ? (m_weekdaysMask | bit) : (m_weekdaysMask & ~bit);
    if (mask == m_weekdaysMask)
        return;
    m_weekdaysMask = mask;
    emit weekdaysMaskChanged();
}

QString ScheduledAccountingEditModel::timeText() const
{
    // Hour 9, minute 5 reads "09:05".
    return twoDigits(m_hour) + QLatin1Char(':') + twoDigits(m_minute);
}

void ScheduledAccountingEditModel::setTime(int hour, int minute)
{
    // Out-of-range values are ignored and the stored time stays.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    if (hour == m_hour && minute == m_minute)
        return;
    m_hour = hour;
    m_minute = minute;
    emit timeChanged();
}

void ScheduledAccountingEditModel::setOnceDate(const QString &iso)
{
    // Expects an ISO date such as "2024-06-01"; an invalid text is ignored.
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    if (!date.isValid() || date == m_onceDate)
        return;
    m_onceDate = date;
    emit onceDateChanged();
}

QVariantMap ScheduledAccountingEditModel::datePickerRange() const
{
    const qint64 now = Clock::nowMs();
    // The picker runs from yesterday, by local date, to 3650 days from now.
    return {
        {QStringLiteral("initialDate"), onceDateText()},
        {QStringLiteral("firstDate"), localDate(now - dayMs).toString(Qt::ISODate)},
        {QStringLiteral("lastDate"), localDate(now + 3650 * dayMs).toString(Qt::ISODate)},
    };
}

qint64 ScheduledAccountingEditModel::onceAtMs(const QDate &date, int hour, int minute)
{
    // Through total minutes, so a stored hour past 23 runs into the next day.
    const int total = std::max(0, hour * 60 + minute);
    // Example: hour 25, minute 30 gives 1530 minutes, so the next day at 01:30.
    const QDate day = date.addDays(total / 1440);
    const int inDay = total % 1440;
    return QDateTime(day, QTime(inDay / 60, inDay % 60), Qt::LocalTime).toMSecsSinceEpoch();
}

void ScheduledAccountingEditModel::answerNotificationExplanation(const QVariant &answer)
{
    m_explanation->answer(answer);
}

void ScheduledAccountingEditModel::save()
{
    // A second tap while a save is under way is dropped.
    if (m_saving)
        return;
    const std::optional<double> amount = AmountText::read(m_amountText);
    const AppLocalizations &catalogue = texts();
    // Checks run in a fixed order: book, category, a positive amount, the limit, weekdays, then
    // the one-off time; only the first failure is reported.
    if (!m_bookId) {
        emit message(catalogue.scheduledAccountingSelectBook());
        return;
    }
    if (!m_category) {
        emit message(catalogue.accountingSelectCategory());
        return;
    }
    if (!AmountText::isPositive(amount)) {
        emit message(catalogue.accountingInvalidAmount());
        return;
    }
    if (*amount > AmountText::limit) {
        // An amount over the limit shows the field's error instead of a message at the bottom.
        if (!m_amountOverLimit) {
            m_amountOverLimit = true;
            emit amountOverLimitChanged();
        }
        return;
    }
    if (customWeekly() && m_weekdaysMask == 0) {
        emit message(catalogue.scheduledAccountingSelectWeekday());
        return;
    }
    // Saving is set before the time check so nothing can start a second save; the check then drops
    // it again on failure.
    setSaving(true);
    const qint64 now = Clock::nowMs();
    const qint64 onceAt = onceAtMs(m_onceDate, m_hour, m_minute);
    // The minute under way is already too late.
    if (once() && now >= onceAt) {
        setSaving(false);
        emit message(catalogue.scheduledAccountingSelectFutureTime());
        return;
    }
    fireAndForget(runSave(*amount, now, onceAt), "[ScheduledAccountingEdit] save");
}

QCoro::Task<> ScheduledAccountingEditModel::runSave(double amount, qint64 now, qint64 onceAt)
{
    QPointer<ScheduledAccountingEditModel> self(this);
    bool serviceUnavailable = false;
    // On a failure Save comes back and the form keeps its values; the error goes on to the hook.
    auto failed = qScopeGuard([self] {
        if (self)
            self->setSaving(false);
    });
    { // the prompt context lasts until the rule is stored and scheduled
        // Any explanation the permission flows need is asked through m_explanation, and its answer
        // comes back through answerNotificationExplanation.
        ScreenPromptContext context(this, m_explanation);
        const NotificationPermissionOutcome permission =
            co_await NotificationPermissionFlow::check(context, NotificationPermissionPromptReason::userAction);
        // The model may have been destroyed while the prompt was open; nothing is touched then.
        if (!self)
            co_return;
        if (permission == NotificationPermissionOutcome::refused) {
            // Refused or cancelled: nothing stored, and the user learns why.
            setSaving(false);
            emit message(texts().notifyRefusedNotSaved());
            co_return;
        }
        // Without a notification service the rule is stored all the same (the user asked for
        // it, and a service may run later); the user is told what that means.
        serviceUnavailable = permission == NotificationPermissionOutcome::unavailable;
        // The auto-start outcome is not checked; the rule is stored whatever it was.
        co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction);
        if (!self)
            co_return;

        ScheduledBillRule rule;
        // An edited rule keeps its id; a new rule has none.
        rule.id = m_rule ? m_rule->id : std::nullopt;
        rule.accountBookId = *m_bookId;
        rule.categoryId = m_category->id;
        rule.amount = amount;
        rule.isExpense = m_isExpense;
        const QString note = m_noteText.trimmed();
        rule.note = note.isEmpty() ? std::nullopt : std::optional<QString>(note);
        rule.repeatMode = m_repeatMode;
        rule.hour = m_hour;
        rule.minute = m_minute;
        rule.onceAtMs = once() ? std::optional<qint64>(onceAt) : std::nullopt;
        // A mask is stored only for custom weekly rules; every other mode stores none.
        rule.weekdaysMask = customWeekly() ? std::optional<qint64>(m_weekdaysMask) : std::nullopt;
        // Saving an edit never switches a rule on or off.
        rule.enabled = m_rule ? m_rule->enabled : true;
        rule.lastGeneratedAt = m_rule ? m_rule->lastGeneratedAt : std::nullopt;
        // The creation time is kept across edits and set to the save time for a new rule.
        rule.createdAt = m_rule ? m_rule->createdAt : now;
        rule.updatedAt = now;
        rule.nextDueAt.reset();

        // A local copy of the shared engine keeps it alive through the awaits below even if the
        // model is destroyed.
        const auto engine = m_engine;
        engine->saveRule(rule);
        ScheduledAccountingNoticeTexts texts = currentScheduledAccountingNoticeTexts();
        // Due rules are processed with notice texts taken now, so the catalogue in force at save
        // time words every notice of this pass.
        co_await engine->processDueRules(std::move(texts.confirmation), std::move(texts.summary));
        co_await ScheduledAccountingPageModel::rescheduleNotifications();
    }
    // From here a success leaves saving set.
    failed.dismiss();
    if (!self)
        co_return;
    // The message is empty unless the rule was stored without a notification service.
    emit saved(serviceUnavailable ? texts().scheduledAccountingSavedWithoutNotices() : QString());
}

} // namespace tarnu
