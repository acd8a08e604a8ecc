/*
 * Backs the bookkeeping tab's grid of books. AccountBookListModel holds the rows and serves them
 * to QML by role. AccountingPageModel fills it through runLoad: it fixes today's range on the
 * calling thread, reads the books and one day sum per book on a read worker, and applies the
 * result only while its ticket is the newest and the object still exists. createBook, renameBook
 * and deleteBook write synchronously through write, then broadcast the change and reload.
 */
#include "accounting_page_model.h"

#include "accounting_period.h"
#include "app/shell/active_tab_notifier.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include <QDebug>
#include <QPointer>

namespace tarnu {

// AccountBookListModel

int AccountBookListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AccountBookListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AccountBookRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.book.name;
    case BookIdRole:
        return row.book.id;
    case DescriptionRole:
        return row.book.description.value_or(QString());
    case TodayIncomeRole:
        return row.todayIncome;
    case TodayExpenseRole:
        return row.todayExpense;
    case UpdatedTextRole:
        // The card shows only the local day of the last change.
        return AccountingPeriod::dayKey(row.book.updatedAt);
    default:
        return {};
    }
}

QHash<int, QByteArray> AccountBookListModel::roleNames() const
{
    return {{BookIdRole, "bookId"},
            {NameRole, "name"},
            {DescriptionRole, "description"},
            {TodayIncomeRole, "todayIncome"},
            {TodayExpenseRole, "todayExpense"},
            {UpdatedTextRole, "updatedText"}};
}

void AccountBookListModel::setRows(QList<AccountBookRow> rows)
{
    // Measured before m_rows is replaced. countChanged fires only when the size differs, so a
    // reload after a rename that keeps 3 rows emits none.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

std::optional<AccountBook> AccountBookListModel::bookById(qint64 id) const
{
    // Linear search over the loaded rows only; a book not yet loaded gives nullopt.
    for (const AccountBookRow &row : m_rows) {
        if (row.book.id == id)
            return row.book;
    }
    return std::nullopt;
}

// AccountingPageModel

AccountingPageModel::AccountingPageModel(QObject *parent)
    : QObject(parent)
    , m_books(new AccountBookListModel(this))
{
    // Any bookkeeping change broadcast through AccountingEvents reloads the grid.
    AccountingEvents::changes().addListener(this, [this] { load(); });
    load();
    // Reloads each time the shell switches to the bookkeeping tab (index 4), so today's figures
    // are current when the tab is shown.
    connect(&ActiveTabNotifier::instance(), &ActiveTabNotifier::valueChanged, this, [this](int tab) {
        if (tab == bookkeepingTab)
            load();
    });
}

int AccountingPageModel::columnsFor(qreal width)
{
    // Example: a width of 700 gives 3 columns, 960 gives 4, and 679 gives 2.
    if (width >= 960)
        return 4;
    return width >= 680 ? 3 : 2;
}

void AccountingPageModel::setState(bool loading, bool failed)
{
    if (loading == m_loading && failed == m_failed)
        return;
    m_loading = loading;
    m_failed = failed;
    emit stateChanged();
}

void AccountingPageModel::load()
{
    // Loading is shown at once, even while an earlier load is still running; the earlier load's
    // ticket then stops being the newest.
    setState(true, false);
    fireAndForget(runLoad(), "[AccountingPage] load");
}

QList<AccountBookRow> AccountingPageModel::readBooks(const TimeRange &today)
{
    // Runs on the worker thread; the service and the DAO are built locally for each call.
    AccountingService accounting;
    const AccountingDao dao;
    QList<AccountBookRow> rows;
    for (const AccountBook &book : accounting.getAccountBooks()) {
        // The day summary over a range fixed by the caller: the worker never reads the clock.
        const ExpenseIncomeTotals totals = dao.getSummaryByDateRange(book.id, today.start, today.end);
        rows.append({book, totals.expense, totals.income});
    }
    return rows;
}

QCoro::Task<> AccountingPageModel::runLoad()
{
    const quint64 ticket = m_loads.start();
    // Read once, before the hop to the worker, so every book's sum covers the same range.
    const TimeRange today = AccountingDao::todayRange();
    // The coroutine may resume after the model is gone, so both the guard and the ticket are
    // checked before any member is touched.
    QPointer<AccountingPageModel> self(this);
    try {
        // A named function object: g++ 12 destroys a temporary argument of a coroutine twice.
        auto reads = [today] { return readBooks(today); };
        QList<AccountBookRow> rows = co_await onReadThread(std::move(reads));
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        m_books->setRows(std::move(rows));
        setState(false, false);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[AccountingPage] load failed:" << error.what();
        // A superseded load that fails changes nothing; the newer load sets the state.
        if (self && m_loads.isNewest(ticket))
            setState(false, true);
    }
}

bool AccountingPageModel::write(const char *operation, const std::function<void()> &change)
{
    try {
        // The write runs on the calling thread. Only std::exception is caught and reported;
        // anything else propagates.
        change();
        return true;
    } catch (const std::exception &error) {
        reportUnhandledError(QStringLiteral("[AccountingPage] %1 failed: %2")
                                 .arg(QLatin1String(operation), QString::fromUtf8(error.what())));
        return false;
    }
}

bool AccountingPageModel::createBook(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A failed write returns before the broadcast and the reload.
    if (!write("create", [&] { AccountingService().createAccountBook(trimmed); }))
        return false;
    AccountingEvents::notifyChanged();
    load();
    return true;
}

bool AccountingPageModel::renameBook(qint64 id, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    const std::optional<AccountBook> book = m_books->bookById(id);
    // Compared with the stored name trimmed, so renaming "Home " to "Home" writes nothing. An id
    // missing from the loaded rows skips this check and still writes.
    if (book && trimmed == book->name.trimmed())
        return false;
    if (!write("rename", [&] { AccountingService().updateAccountBook(id, trimmed); }))
        return false;
    AccountingEvents::notifyChanged();
    load();
    return true;
}

bool AccountingPageModel::deleteBook(qint64 id)
{
    const bool done = write("delete", [&] {
        // Goes through the scheduled service so the book's recurring-bill rules are removed with
        // it.
        ScheduledAccountingService(std::make_shared<AccountingService>()).deleteAccountBookWithRules(id);
    });
    if (!done)
        return false;
    AccountingEvents::notifyChanged();
    load();
    return true;
}

} // namespace tarnu
