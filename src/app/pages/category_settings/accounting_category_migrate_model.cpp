/*
 * Once a category is set, loads its bills on a read thread, groups them by local day newest first,
 * and serves them as ticked or unticked rows with per-day sums for section headers. setCategory
 * must come first: it accepts a category only once and starts load. load resets the rows, the
 * id-to-row map, the day sums and the selection together. toggle and setAllSelected change the
 * selection's id set and announce SelectedRole.
 */
#include "app/pages/category_settings/accounting_category_migrate_model.h"

#include "core/clock.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>
#include <QPointer>

#include <algorithm>

namespace tarnu {

namespace {

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

} // namespace

AccountingCategoryMigrateModel::AccountingCategoryMigrateModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        // Only NameRole reads catalogue texts, so only it is re-announced on a language change.
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_bills.isEmpty())
                emit dataChanged(index(0), index(int(m_bills.size()) - 1), {NameRole});
        });
    }
}

int AccountingCategoryMigrateModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_bills.size());
}

QHash<int, QByteArray> AccountingCategoryMigrateModel::roleNames() const
{
    return {{BillIdRole, "billId"},       {DayRole, "day"},          {NameRole, "name"}, {AmountTextRole, "amountText"},
            {IsExpenseRole, "isExpense"}, {SelectedRole, "selected"}};
}

QVariant AccountingCategoryMigrateModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BillRecord &bill = m_bills.at(index.row());
    switch (role) {
    case BillIdRole:
        return bill.id;
    case DayRole:
        return m_days.at(index.row());
    case Qt::DisplayRole:
    case NameRole:
        return texts().categoryName(bill.categoryName);
    case AmountTextRole:
        // The sign comes from isExpense: an expense of 12.5 shows "-" followed by the formatted
        // amount.
        return (bill.isExpense ? QStringLiteral("-") : QStringLiteral("+")) +
               NeumorphicStyles::formatNumber(bill.amount);
    case IsExpenseRole:
        return bill.isExpense;
    case SelectedRole:
        return m_selection.contains(bill.id);
    default:
        return {};
    }
}

QVariant AccountingCategoryMigrateModel::category() const
{
    return m_hasCategory ? QVariant::fromValue(m_category) : QVariant();
}

void AccountingCategoryMigrateModel::setCategory(const QVariant &category)
{
    // A second category, or a value of another type, is ignored, so the model loads only once.
    if (m_hasCategory || category.metaType() != QMetaType::fromType<BillCategory>())
        return;
    m_category = category.value<BillCategory>();
    m_hasCategory = true;
    emit categoryChanged();
    fireAndForget(load(), "[AccountingCategoryMigrate] load");
}

AccountingCategoryMigrateModel::Loaded AccountingCategoryMigrateModel::group(QList<BillRecord> bills)
{
    // Days newest first; within a day the order read (newest first).
    QList<std::pair<QString, qsizetype>> keyed;
    keyed.reserve(bills.size());
    // Bills of one day follow each other: the local day is worked out once per day, not
    // once per bill (the time-zone conversion is what costs).
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    QString day;
    for (qsizetype i = 0; i < bills.size(); ++i) {
        const qint64 at = bills.at(i).createdAt;
        // The day is worked out again only when a bill's time leaves [dayStart, dayEnd). That
        // range starts empty (0, 0), so the first bill always computes it.
        if (at < dayStart || at >= dayEnd) {
            const QDate date = QDateTime::fromMSecsSinceEpoch(at, Qt::LocalTime).date();
            day = date.toString(QStringLiteral("yyyy-MM-dd"));
            dayStart = date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
            // The local starts of this day and the next bound the cached range, which also holds
            // for days that are not 24 hours long.
            dayEnd = date.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
        }
        keyed.append({day, i});
    }
    // Sorts by the "yyyy-MM-dd" key descending. String order equals date order for this format,
    // and the stable sort keeps the read order within a day.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    Loaded loaded;
    loaded.bills.reserve(bills.size());
    loaded.days.reserve(bills.size());
    for (const auto &[day, index] : keyed) {
        // Each index appears exactly once, so every bill is moved out of the by-value list only
        // once.
        loaded.bills.append(std::move(bills[index]));
        loaded.days.append(day);
    }
    return loaded;
}

QCoro::Task<> AccountingCategoryMigrateModel::load()
{
    // The coroutine resumes after the worker finishes; self becomes null if the model was
    // destroyed in the meantime.
    QPointer<AccountingCategoryMigrateModel> self(this);
    const qint64 id = m_category.id;
    // Only the copied id reaches the worker, not the model.
    Loaded loaded = co_await onReadThread([id] { return group(AccountingService().getAllBillRecordsByCategory(id)); });
    if (!self)
        co_return;
    beginResetModel();
    m_bills = std::move(loaded.bills);
    m_days = std::move(loaded.days);
    m_rowById.clear();
    m_daySums.clear();
    // The row map and day sums are rebuilt inside the reset, so views never see them out of step
    // with the rows.
    for (int row = 0; row < m_bills.size(); ++row) {
        const BillRecord &bill = m_bills.at(row);
        m_rowById.insert(bill.id, row);
        // operator[] creates a zero pair for a new day; expenses add to first and income to
        // second.
        auto &sums = m_daySums[m_days.at(row)];
        (bill.isExpense ? sums.first : sums.second) += bill.amount;
    }
    // The selection is cleared because its ids may not belong to the new rows.
    m_selection.clear();
    endResetModel();
    m_loading = false;
    // loadingChanged also serves as the notify signal for count.
    emit loadingChanged();
    emit selectionChanged();
}

bool AccountingCategoryMigrateModel::allSelected() const
{
    // Comparing sizes is enough because every id in the selection comes from the loaded bills:
    // toggle checks m_rowById and setAllSelected inserts only m_bills ids.
    return !m_bills.isEmpty() && m_selection.size() == m_bills.size();
}

void AccountingCategoryMigrateModel::toggle(qint64 billId)
{
    // Ids without a row are ignored.
    const auto row = m_rowById.constFind(billId);
    if (row == m_rowById.cend())
        return;
    // remove returns false when the id was not ticked, and then it is inserted.
    if (!m_selection.remove(billId))
        m_selection.insert(billId);
    emit dataChanged(index(*row), index(*row), {SelectedRole});
    emit selectionChanged();
}

void AccountingCategoryMigrateModel::setAllSelected(bool selected)
{
    if (m_bills.isEmpty())
        return;
    m_selection.clear();
    if (selected) {
        m_selection.reserve(m_bills.size());
        for (const BillRecord &bill : std::as_const(m_bills))
            m_selection.insert(bill.id);
    }
    // Every row's SelectedRole is re-announced, whether the rows were ticked or cleared.
    emit dataChanged(index(0), index(int(m_bills.size()) - 1), {SelectedRole});
    emit selectionChanged();
}

QList<qint64> AccountingCategoryMigrateModel::sortedSelection() const
{
    // QSet has no order, so the ids are sorted ascending.
    QList<qint64> ids(m_selection.cbegin(), m_selection.cend());
    std::sort(ids.begin(), ids.end());
    return ids;
}

QVariantList AccountingCategoryMigrateModel::selectedIds() const
{
    QVariantList ids;
    for (const qint64 id : sortedSelection())
        ids.append(id);
    return ids;
}

QString AccountingCategoryMigrateModel::formatDayLabel(const QDate &day, qint64 now)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
    if (day == today)
        return texts().accountingToday();
    if (day == today.addDays(-1))
        return texts().accountingYesterday();
    // Older days show zero-padded month and day, for example "03.07".
    return day.toString(QStringLiteral("MM.dd"));
}

QString AccountingCategoryMigrateModel::dayLabel(const QString &day) const
{
    // The row's day key is parsed back and compared with the current clock.
    return formatDayLabel(QDate::fromString(day, QStringLiteral("yyyy-MM-dd")), Clock::nowMs());
}

QString AccountingCategoryMigrateModel::dayExpenseText(const QString &day) const
{
    const double sum = m_daySums.value(day).first;
    // A missing day gives value()'s zero pair, so zero sums produce an empty text.
    return sum > 0 ? texts().accountingExpense() + QStringLiteral(" ¥") + NeumorphicStyles::formatNumber(sum)
                   : QString();
}

QString AccountingCategoryMigrateModel::dayIncomeText(const QString &day) const
{
    const double sum = m_daySums.value(day).second;
    return sum > 0 ? texts().accountingIncome() + QStringLiteral(" ¥") + NeumorphicStyles::formatNumber(sum)
                   : QString();
}

} // namespace tarnu
