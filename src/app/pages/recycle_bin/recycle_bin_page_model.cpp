/*
 * Builds the recycle bin's three tabs from deleted plans, savings plans, notes with their groups,
 * and accounting records, and runs restore, permanent delete and emptying on them. load() first
 * purges what is past retention, then reads all four kinds and swaps them in only when every read
 * succeeded. Tab lists are rebuilt on each itemsOf call as maps keyed by kind and id, texts looked
 * up at that moment. Actions go through runAction, which refuses while one is busy and reloads
 * after it; change counters trigger background reloads except while restore() announces one
 * itself.
 */
#include "app/pages/recycle_bin/recycle_bin_page_model.h"

#include "core/clock.h"
#include "core/error_reporting.h"
#include "database/dao/accounting_dao.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace tarnu {

namespace {

// These strings go into each item's "kind" and come back as the kind argument of restore and
// deletePermanently, which compare against the same constants; an unmatched kind does nothing.
const QString kindPlan = QStringLiteral("plan");
const QString kindSavings = QStringLiteral("savingsPlan");
const QString kindGroup = QStringLiteral("noteGroup");
const QString kindNote = QStringLiteral("note");
const QString kindBook = QStringLiteral("accountBook");
const QString kindBill = QStringLiteral("billRecord");
const QString kindCategory = QStringLiteral("category");

// Tints: amber for note groups, red for expense bills and expense categories.
const QString amber = QStringLiteral("#FFC107");
const QString redAccent = QStringLiteral("#E5484D");

// A missing time becomes an invalid QVariant, which deletionLine reads back as no time.
QVariant timeValue(const std::optional<qint64> &time)
{
    return time ? QVariant(*time) : QVariant();
}

// Every list entry carries these nine keys; name is the plain name, which for a bill is its
// category while the title is the signed amount.
QVariantMap item(const QString &kind, qint64 id, const QString &title, const QString &badge, const QString &detail,
                 const QString &icon, const QString &tint, const std::optional<qint64> &deletedAt, const QString &name)
{
    return QVariantMap{{QStringLiteral("kind"), kind},     {QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},   {QStringLiteral("badge"), badge},
                       {QStringLiteral("detail"), detail}, {QStringLiteral("icon"), icon},
                       {QStringLiteral("tint"), tint},     {QStringLiteral("deletedAt"), timeValue(deletedAt)},
                       {QStringLiteral("name"), name}};
}

void reportFailure(const char *what, const std::exception_ptr &failure)
{
    reportUnhandledError(QStringLiteral("[RecycleBin] %1: %2").arg(QLatin1String(what), errorText(failure)));
}

} // namespace

RecycleBinPageModel::RecycleBinPageModel(QObject *parent)
    : QObject(parent)
{
    // Background reload without the spinner; skipped while restore() raises a counter itself, as
    // runAction has reloaded the bin by then.
    const auto reload = [this] {
        if (!m_announcing)
            load(false);
    };
    PlanEvents::changes().addListener(this, reload);
    SavingsPlanEvents::changes().addListener(this, reload);
    NoteEvents::changes().addListener(this, reload);
    AccountingEvents::changes().addListener(this, reload);
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &RecycleBinPageModel::listsChanged);
    // The first load runs from the event loop, so the screen shows its indicator first.
    QTimer::singleShot(0, this, [this] { load(true); });
}

// Without a catalogue the key itself is returned, and the key is also passed as the catalogue's
// fallback.
QString RecycleBinPageModel::text(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    if (auto *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(name, name);
    return name;
}

bool RecycleBinPageModel::allEmpty() const
{
    // Note groups and notes are checked separately, since a bin can hold groups with no notes.
    return m_deletedPlans.isEmpty() && m_deletedSavings.isEmpty() && m_deletedNotes.groups.isEmpty() &&
           m_deletedNotes.notes.isEmpty() && m_deletedAccounting.isEmpty();
}

QString RecycleBinPageModel::formatDateTime(std::optional<qint64> deletedAt)
{
    // A record without a deletion time shows "--" in place of a date.
    if (!deletedAt)
        return QStringLiteral("--");
    return QDateTime::fromMSecsSinceEpoch(*deletedAt).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

qint64 RecycleBinPageModel::retentionDays(qint64 deletedAt, qint64 now)
{
    constexpr qint64 day = 86400000;
    // Days left, rounded up: 36 hours left gives 1 full day plus a partial one, so 2; exactly 24
    // hours gives 1. Past the deadline the division truncates toward zero and the negative
    // remainder adds nothing, so -12 hours gives 0; the result is then clamped to 0..30.
    const qint64 left = deletedAt + retentionMs - now;
    // Ceiling of the division, also for negative remainders.
    qint64 days = left / day;
    if (left % day > 0)
        ++days;
    return std::clamp<qint64>(days, 0, 30);
}

QString RecycleBinPageModel::retentionText(std::optional<qint64> deletedAt, qint64 now, const AppLocalizations &texts)
{
    // No deletion time gives the auto-purge text instead of a count.
    if (!deletedAt)
        return texts.recycleBinAutoPurge();
    const qint64 days = retentionDays(*deletedAt, now);
    // One day has its own text; 0 and every other count use the plural template, so a record due
    // for purge reads with "0".
    if (days == 1)
        return texts.recycleBinOneDayLeft();
    return AppLocalizations::fillPlaceholders(texts.recycleBinDaysLeft(),
                                              {{QStringLiteral("{days}"), QString::number(days)}});
}

// Takes an item's deletedAt map value, so the invalid QVariant from timeValue reads as no time;
// otherwise the days left are measured against the clock at call time.
QString RecycleBinPageModel::deletionLine(const QVariant &deletedAt) const
{
    std::optional<qint64> time;
    if (deletedAt.isValid() && !deletedAt.isNull())
        time = deletedAt.toLongLong();
    const AppLocalizations texts = TextCatalogue::current();
    return AppLocalizations::fillPlaceholders(
        texts.recycleBinDeletionLine(), {{QStringLiteral("{time}"), formatDateTime(time)},
                                         {QStringLiteral("{retention}"), retentionText(time, Clock::nowMs(), texts)}});
}

QVariantMap RecycleBinPageModel::planItem(const PlanRecord &plan) const
{
    // Completed periods over periods needed, for example "<completed> 3/12".
    const QString detail =
        text("recycleBinCompleted") + QStringLiteral(" %1/%2").arg(plan.completedCount()).arg(plan.periodsNeeded);
    return item(kindPlan, plan.id, plan.name, text("navPlan"), detail, QStringLiteral("flag"),
                QStringLiteral("primary"), plan.deletedAt, plan.name);
}

QVariantMap RecycleBinPageModel::savingsItem(const SavingsPlanSummary &summary) const
{
    const QString detail = text("savingsCurrent") + QStringLiteral(": ") +
                           NeumorphicStyles::formatNumber(summary.currentAmount) + QStringLiteral(" / ") +
                           text("savingsTarget") + QStringLiteral(": ") +
                           NeumorphicStyles::formatNumber(summary.plan.targetAmount);
    return item(kindSavings, summary.plan.id, summary.plan.name, text("savingsPlan"), detail, QStringLiteral("savings"),
                QStringLiteral("accent"), summary.plan.deletedAt, summary.plan.name);
}

QVariantMap RecycleBinPageModel::groupItem(const NoteGroup &group) const
{
    // A parent group is shown only by its id, as "ID 7"; a group with no parent gets the
    // root-category text.
    const QString place =
        group.parentGroupId ? QStringLiteral("ID %1").arg(*group.parentGroupId) : text("recycleBinRootCategory");
    return item(kindGroup, group.id, group.name, text("recycleBinCategory"), text("recycleBinOriginalLocation") + place,
                QStringLiteral("folder"), amber, group.deletedAt, group.name);
}

QVariantMap RecycleBinPageModel::noteItem(const NoteRecord &note) const
{
    const QString place = note.groupId ? QStringLiteral("ID %1").arg(*note.groupId) : text("recycleBinUncategorized");
    return item(kindNote, note.id, note.title, text("navNotes"), text("recycleBinOriginalLocation") + place,
                QStringLiteral("description"), QStringLiteral("accent"), note.deletedAt, note.title);
}

QVariantMap RecycleBinPageModel::accountingItem(const DeletedAccountingItem &entry) const
{
    // Each case dereferences only the accessor that matches type().
    switch (entry.type()) {
    case DeletedAccountingItemType::accountBook: {
        const AccountBook &book = *entry.accountBook();
        const QString description = book.description.value_or(QString());
        return item(kindBook, book.id, book.name, text("recycleBinAccountBook"),
                    description.isEmpty() ? text("recycleBinAccountBookRestoreHint") : description,
                    QStringLiteral("account_balance_wallet"), QStringLiteral("primary"), book.deletedAt, book.name);
    }
    case DeletedAccountingItemType::billRecord: {
        const BillRecord &bill = *entry.billRecord();
        // The title is the signed amount with two decimals: an expense of 12.5 shows "-12.50", an
        // income "+12.50".
        const QString title =
            (bill.isExpense ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(bill.amount, 'f', 2);
        // The category name is translated through the catalogue when there is one, and used raw
        // otherwise.
        const QString category = TextCatalogue::instance()
                                     ? TextCatalogue::instance()->catalogue().categoryName(bill.categoryName)
                                     : bill.categoryName;
        const QString note = bill.note.value_or(QString());
        return item(kindBill, bill.id, title, text("recycleBinBillRecord"),
                    note.isEmpty() ? category : category + QStringLiteral(" · ") + note,
                    bill.isExpense ? QStringLiteral("trending_down") : QStringLiteral("trending_up"),
                    bill.isExpense ? redAccent : QStringLiteral("accent"), bill.deletedAt, category);
    }
    case DeletedAccountingItemType::category: {
        const BillCategory &category = *entry.category();
        return item(kindCategory, category.id, category.name, text("recycleBinBillCategory"),
                    category.isExpense ? text("accountingExpense") : text("accountingIncome"),
                    QStringLiteral("category"), category.isExpense ? redAccent : QStringLiteral("accent"),
                    category.deletedAt, category.name);
    }
    }
    // Only reached for a type outside the three cases: the entry is an empty map.
    return {};
}

QVariantList RecycleBinPageModel::planItems() const
{
    // Plans come first, then savings plans, in the order the loads returned them.
    QVariantList list;
    for (const auto &plan : m_deletedPlans)
        list.append(planItem(plan));
    for (const auto &summary : m_deletedSavings)
        list.append(savingsItem(summary));
    return list;
}

QVariantList RecycleBinPageModel::noteItems() const
{
    QVariantList list;
    for (const auto &group : m_deletedNotes.groups)
        list.append(groupItem(group));
    for (const auto &note : m_deletedNotes.notes)
        list.append(noteItem(note));
    return list;
}

QVariantList RecycleBinPageModel::accountingItems() const
{
    QVariantList list;
    for (const auto &entry : m_deletedAccounting)
        list.append(accountingItem(entry));
    return list;
}

QVariantList RecycleBinPageModel::itemsOf(int tab) const
{
    // An unknown tab gives an empty list.
    switch (tab) {
    case PlansTab:
        return planItems();
    case NotesTab:
        return noteItems();
    case AccountingTab:
        return accountingItems();
    }
    return {};
}

QString RecycleBinPageModel::tabTitleKey(int tab)
{
    // Any tab other than plans and notes, out-of-range ones included, maps to the accounting
    // title.
    switch (tab) {
    case PlansTab:
        return QStringLiteral("navPlan");
    case NotesTab:
        return QStringLiteral("navNotes");
    default:
        return QStringLiteral("navAccounting");
    }
}

void RecycleBinPageModel::load(bool showLoading)
{
    // The loading flag goes up for a first or explicit load, and always after a failed one so the
    // error state gives way to the indicator; a background reload of a loaded screen shows nothing
    // until its result.
    if ((showLoading && !m_loading) || m_loadFailed) {
        m_loading = true;
        m_loadFailed = false;
        emit loadingChanged();
    }
    try {
        // Whatever is past its 30 days goes before anything is listed.
        m_plans.purgeExpiredDeletedPlans();
        m_savings.purgeExpiredDeletedPlans();
        m_notes.purgeExpiredDeletedNotes();
        AccountingDao().purgeExpiredDeletedAccounting();

        // All four reads land in locals before any member is replaced, so a throw in a later read
        // leaves every list as it was.
        auto plans = m_plans.loadDeletedPlans();
        auto savings = m_savings.loadDeletedPlanSummaries();
        auto notes = m_notes.getDeletedNotesAndGroups();
        auto accounting = m_accounting.getDeletedAccountingItems();

        m_deletedPlans = std::move(plans);
        m_deletedSavings = std::move(savings);
        m_deletedNotes = std::move(notes);
        m_deletedAccounting = std::move(accounting);
    } catch (...) {
        // A reload keeps what the screen showed; a screen that never loaded shows the
        // error state with its retry rather than an indicator that never stops.
        reportFailure("load", std::current_exception());
        // A background reload never raised the flag, so its failure changes no state at all.
        if (m_loading) {
            m_loading = false;
            m_loadFailed = !m_loaded;
            emit loadingChanged();
        }
        return;
    }
    // listsChanged fires before the flag drops, so the lists are filled when the indicator goes
    // away.
    m_loaded = true;
    emit listsChanged();
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

void RecycleBinPageModel::setBusy(bool busy)
{
    // Emits only on a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// Returns true only when the operation ran without throwing; a second action while one runs is
// dropped with false, not queued. The scope guard clears busy on every return path, a throw
// included.
bool RecycleBinPageModel::runAction(const std::function<void()> &operation, const QString &message)
{
    if (m_busy)
        return false;
    setBusy(true);
    const auto finished = qScopeGuard([this] { setBusy(false); });
    try {
        operation();
        // load catches its own failures, so a failed reload after a successful operation still
        // emits actionDone and returns true.
        load(false);
    } catch (...) {
        // No message for a failed action; the lists stay as they were.
        reportFailure("action", std::current_exception());
        return false;
    }
    emit actionDone(message);
    return true;
}

void RecycleBinPageModel::restore(const QString &kind, qint64 id)
{
    // A restored plan is announced like a deleted one: its list and its reminders follow.
    // The bin has reloaded after the action already.
    const auto announce = [this](ChangeCounter &counter) {
        // While the flag is set the constructor's listener skips its reload, so the increment does
        // not reload the bin a second time.
        m_announcing = true;
        counter.increment();
        m_announcing = false;
    };
    // Only plan and savings restores are announced, and only when runAction reports success; an
    // unknown kind does nothing.
    if (kind == kindPlan) {
        if (runAction([&] { m_plans.restorePlan(id); }, text("recycleBinRestoredPlan")))
            announce(PlanEvents::changes());
    } else if (kind == kindSavings) {
        if (runAction([&] { m_savings.restorePlan(id); }, text("savingsPlanRestored")))
            announce(SavingsPlanEvents::changes());
    } else if (kind == kindGroup)
        runAction([&] { m_notes.restoreGroup(id); }, text("recycleBinRestoredGroup"));
    else if (kind == kindNote)
        runAction([&] { m_notes.restoreNote(id); }, text("recycleBinRestoredNote"));
    else if (kind == kindBook)
        runAction([&] { m_accounting.restoreAccountBook(id); }, text("recycleBinRestoredBook"));
    else if (kind == kindBill)
        runAction([&] { m_accounting.restoreBillRecord(id); }, text("recycleBinRestoredBill"));
    else if (kind == kindCategory)
        runAction([&] { m_accounting.restoreCategory(id); }, text("recycleBinRestoredCategory"));
}

void RecycleBinPageModel::deletePermanently(const QString &kind, qint64 id)
{
    std::function<void()> operation;
    // The lambdas capture id by reference, which stays valid because runAction calls the operation
    // before this method returns.
    if (kind == kindPlan)
        operation = [&] { m_plans.permanentlyDeletePlan(id); };
    else if (kind == kindSavings)
        operation = [&] { m_savings.permanentlyDeletePlan(id); };
    else if (kind == kindGroup)
        operation = [&] { m_notes.permanentlyDeleteGroup(id); };
    else if (kind == kindNote)
        operation = [&] { m_notes.permanentlyDeleteNote(id); };
    else if (kind == kindBook)
        operation = [&] { m_accounting.permanentlyDeleteAccountBook(id); };
    else if (kind == kindBill)
        operation = [&] { m_accounting.permanentlyDeleteBillRecord(id); };
    else if (kind == kindCategory)
        operation = [&] { m_accounting.permanentlyDeleteCategory(id); };
    else
        return;
    // An unknown kind returned above, before any busy state or message; every known kind shares
    // one message.
    runAction(operation, text("recycleBinDeletePermanently"));
}

void RecycleBinPageModel::clearTab(int tab)
{
    // text takes a Latin-1 key, so the QString key from tabTitleKey is converted back.
    const QString title = text(tabTitleKey(tab).toLatin1().constData());
    const QString message =
        AppLocalizations::fillPlaceholders(text("recycleBinClearedModule"), {{QStringLiteral("title"), title}});
    switch (tab) {
    // Plans and savings plans are emptied in one operation: if the plans step throws, the savings
    // step does not run.
    case PlansTab:
        runAction(
            [&] {
                m_plans.emptyDeletedPlans();
                m_savings.emptyDeletedPlans();
            },
            message);
        break;
    case NotesTab:
        runAction([&] { m_notes.emptyDeletedNotes(); }, message);
        break;
    case AccountingTab:
        runAction([&] { m_accounting.emptyDeletedAccounting(); }, message);
        break;
    default:
        break;
    }
}

void RecycleBinPageModel::emptyAll()
{
    runAction(
        [&] {
            // Each part goes on its own: one failing leaves the others emptied.
            std::exception_ptr failure;
            // Every part runs even after a failure; only the first failure is kept and rethrown,
            // so runAction skips actionDone and returns false.
            const std::function<void()> parts[] = {
                [&] { m_plans.emptyDeletedPlans(); }, [&] { m_savings.emptyDeletedPlans(); },
                [&] { m_notes.emptyDeletedNotes(); }, [&] { m_accounting.emptyDeletedAccounting(); }};
            for (const auto &part : parts) {
                try {
                    part();
                } catch (...) {
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (failure)
                std::rethrow_exception(failure);
        },
        text("recycleBinClearedAll"));
}

} // namespace tarnu
