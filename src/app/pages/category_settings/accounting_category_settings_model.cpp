/*
 * Drives the category settings screen: each edit goes to the accounting service, is announced
 * through AccountingEvents, marks the visit changed and reloads the list from storage. Loading
 * fills the shared CategoryListModel on this thread. Deleting runs as a coroutine that fetches
 * bill ids on the read thread, then awaits one of two ScreenQuestion objects until
 * answerConfirmation or answerWarning supplies the answer. A QPointer checked after every await
 * keeps a coroutine from touching a model destroyed while it waited.
 */
#include "app/pages/category_settings/accounting_category_settings_model.h"

#include "app/permission_flows/screen_prompt_context.h"
#include "core/error_reporting.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"

#include <QPointer>
#include <QTimer>

#include <exception>

namespace tarnu {

namespace {

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

// Runs a step started from the screen; a failure goes to the error hook (an exception
// must not leave through the event loop) and ends the step.
template<typename F> void guarded(const char *what, F step)
{
    // catch (...) also takes exceptions that are not std::exception; errorText is given the
    // pending exception and turns it into the message.
    try {
        step();
    } catch (...) {
        reportUnhandledError(QStringLiteral("[AccountingCategorySettings] %1: %2")
                                 .arg(QLatin1String(what), errorText(std::current_exception())));
    }
}

} // namespace

// Both questions are children of the model, so they end with it; their requested signals are
// re-emitted as the model's own, so the screen listens to one object.
AccountingCategorySettingsModel::AccountingCategorySettingsModel(QObject *parent)
    : QObject(parent)
    , m_categories(new CategoryListModel(this))
    , m_confirmation(new ScreenQuestion(this))
    , m_warning(new ScreenQuestion(this))
{
    connect(m_confirmation, &ScreenQuestion::requested, this, &AccountingCategorySettingsModel::confirmationRequested);
    connect(m_warning, &ScreenQuestion::requested, this, &AccountingCategorySettingsModel::warningRequested);
    // Loads from the event loop, so the screen is drawn first.
    QTimer::singleShot(0, this, [this] { guarded("load", [this] { load(); }); });
}

AccountingCategorySettingsModel::~AccountingCategorySettingsModel() = default;

// The signal fires only on the first change of the visit; later calls return early.
void AccountingCategorySettingsModel::setChanged()
{
    if (m_changed)
        return;
    m_changed = true;
    emit changedChanged();
}

void AccountingCategorySettingsModel::showKind(bool isExpense)
{
    // kindChanged goes out before the reload, so the tab shows the new kind even when the load
    // then throws and only reaches the hook.
    if (m_isExpense != isExpense) {
        m_isExpense = isExpense;
        emit kindChanged();
    }
    guarded("load", [this] { load(); });
}

void AccountingCategorySettingsModel::load()
{
    // Only a change from false to true signals; the first load finds m_loading already true from
    // its initializer and emits nothing here.
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
    // One query and a preference read: it stays on this thread. A failure keeps the
    // spinner and goes to the error hook.
    const QList<BillCategory> categories = m_accounting.getAllCategories(m_isExpense);
    m_categories->setCategories(categories);
    m_loading = false;
    emit loadingChanged();
}

void AccountingCategorySettingsModel::addCategory(const QString &name)
{
    // Trimmed again here, so a name of only spaces adds nothing even if it arrives untrimmed.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // One guard covers the whole step: a failed create skips the notification, the change flag and
    // the reload. The name is captured by reference, which holds because guarded runs the lambda
    // before it returns.
    guarded("add", [&] {
        m_accounting.createCategory(m_isExpense, trimmed);
        AccountingEvents::notifyChanged();
        setChanged();
        load();
    });
}

void AccountingCategorySettingsModel::moveCategory(int from, int gap)
{
    const int count = m_categories->rowCount();
    if (from < 0 || from >= count || gap < 0 || gap > count)
        return;
    // gap counts positions before removal. With 5 rows, row 1 dropped in gap 4 ends at index 3 (4
    // - 1), row 1 in gap 5 (after the last row) ends at 4, and row 3 in gap 0 ends at 0.
    const int to = from < gap ? gap - 1 : gap;
    // A drop in place moves no row, yet counts as a change and stores the order.
    if (to != from)
        m_categories->moveCategory(from, to);
    // The view already shows the new order before the save, so a failed save has to undo it below.
    setChanged();
    try {
        m_accounting.saveCategoryOrder(m_isExpense, m_categories->categories());
    } catch (...) {
        // The pending exception is kept before the nested try, because a throw inside load() would
        // replace it as the current exception.
        const std::exception_ptr failure = std::current_exception();
        // The list goes back to what is stored; the failure goes to the hook.
        try {
            // A failed reload is dropped so that the save failure is the one reported.
            load();
        } catch (...) {
        }
        reportUnhandledError(QStringLiteral("[AccountingCategorySettings] save order: ") + errorText(failure));
    }
}

void AccountingCategorySettingsModel::deleteCategory(qint64 id)
{
    // A negative id is a row that DeletableRole reports as not deletable; such ids and unknown ids
    // return without any prompt.
    const int row = m_categories->indexOfId(id);
    if (id < 0 || row < 0)
        return;
    // The category is passed by value, so the coroutine keeps its own copy across awaits while the
    // list may reload.
    fireAndForget(runDelete(m_categories->categories().at(row)), "[AccountingCategorySettings] delete");
}

QCoro::Task<std::optional<bool>> AccountingCategorySettingsModel::confirm(const QString &title, const QString &message)
{
    // Title and message are stored before ask(), so they are in place whenever the screen reads
    // them after confirmationRequested.
    m_questionTitle = title;
    m_questionMessage = message;
    co_return co_await m_confirmation->ask();
}

void AccountingCategorySettingsModel::answerConfirmation(const QVariant &answer)
{
    m_confirmation->answer(answer);
}

void AccountingCategorySettingsModel::answerWarning(const QVariant &choice)
{
    // True for migrate and false for delete; an empty QVariant for anything else is the cancel
    // case.
    const QString text = choice.toString();
    if (text == QLatin1String("migrate"))
        m_warning->answer(true);
    else if (text == QLatin1String("delete"))
        m_warning->answer(false);
    else
        m_warning->answer(QVariant());
}

QCoro::Task<> AccountingCategorySettingsModel::runDelete(BillCategory category)
{
    // Negative ids end here too, which also covers calls that do not come through deleteCategory.
    if (category.id < 0)
        co_return;
    // self turns null if the model is destroyed while suspended; each resume checks it before
    // touching members.
    QPointer<AccountingCategorySettingsModel> self(this);
    const qint64 id = category.id;
    // Only the ids: a large category holds tens of thousands of bills.
    const QList<qint64> ids =
        co_await onReadThread([id] { return AccountingService().getBillRecordIdsByCategory(id); });
    if (!self)
        co_return;
    const AppLocalizations &catalogue = texts();

    // No bills: one confirmation, then a plain delete.
    if (ids.isEmpty()) {
        const auto answer = co_await confirm(catalogue.accountingDeleteCategory(),
                                             catalogue.accountingDeleteCategoryConfirm(category.name));
        // value_or(false): a dismissed confirmation carries no value and counts as no.
        if (!self || !answer.value_or(false))
            co_return;
        m_accounting.deleteCategory(id);
        AccountingEvents::notifyChanged();
        setChanged();
        load();
        co_return;
    }

    // Name and count are stored before ask(), since the sheet's properties notify on
    // warningRequested.
    m_warningName = category.name;
    m_warningCount = int(ids.size());
    const std::optional<bool> choice = co_await m_warning->ask();
    if (!self || !choice)
        co_return;
    // Migrate: the migration screens take over; the reload follows later in migrationFinished.
    if (*choice) {
        emit migrateRequested(QVariant::fromValue(category));
        co_return;
    }
    // The catalogue is fetched again after the await, so the text follows a language switch made
    // while the sheet was open.
    const AppLocalizations &later = texts();
    const auto answer = co_await confirm(later.accountingDeleteConfirmBills(),
                                         later.accountingDeleteCategoryWithBills(category.name, ids.size()));
    if (!self || !answer.value_or(false))
        co_return;
    // The same ids that were counted for the warning are handed to the service.
    m_accounting.deleteCategoryWithBills(id, ids);
    AccountingEvents::notifyChanged();
    setChanged();
    load();
}

void AccountingCategorySettingsModel::migrationFinished(const QVariant &result)
{
    // Only a real bool true counts: undefined, false or even the string "true" return without a
    // reload.
    if (!(result.metaType() == QMetaType::fromType<bool>() && result.toBool()))
        return;
    AccountingEvents::notifyChanged();
    setChanged();
    guarded("load", [this] { load(); });
}

} // namespace tarnu
