/*
 * Backs the add-bill sheet with a category list model and the sheet model that tracks kind, amount
 * text, chosen row and save state. Categories are read synchronously from the accounting service
 * at construction and on every kind switch, and the chosen category is kept by id across reloads.
 * Submit checks the input in a fixed order (empty, not positive, over the limit, no category),
 * stores one bill, then latches so that later submits store nothing.
 */
#include "add_bill_sheet_model.h"

#include "amount_text.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "core/utils/category_icons.h"
#include "domain/accounting/accounting_service.h"

#include <QDebug>

namespace tarnu {

// BillCategoryListModel

int BillCategoryListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would ask for child rows, has none.
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant BillCategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BillCategory &category = m_categories.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return category.name;
    case CategoryIdRole:
        return category.id;
    case IconRole:
        return getCategoryIconData(category.name).glyphName;
    default:
        return {};
    }
}

QHash<int, QByteArray> BillCategoryListModel::roleNames() const
{
    return {{CategoryIdRole, "categoryId"}, {NameRole, "name"}, {IconRole, "icon"}};
}

void BillCategoryListModel::setCategories(QList<BillCategory> categories)
{
    // Measured before the move empties the argument; the reset always runs, but the count signal
    // fires only when the size differs.
    const bool countChanges = categories.size() != m_categories.size();
    beginResetModel();
    m_categories = std::move(categories);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// AddBillSheetModel

AddBillSheetModel::AddBillSheetModel(QObject *parent)
    : QObject(parent)
    , m_categories(new BillCategoryListModel(this))
{
    // The kind defaults to expense, so the first load reads the expense categories.
    loadCategories();
}

void AddBillSheetModel::setBookId(qint64 id)
{
    if (id == m_bookId)
        return;
    m_bookId = id;
    emit bookIdChanged();
}

void AddBillSheetModel::setAmountText(const QString &text)
{
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit amountTextChanged();
    // Rechecked on every edit: "100000001" sets the flag, while "1e8" clears it because the limit
    // itself is allowed.
    setTooLarge(AmountText::isOverLimit(text));
}

void AddBillSheetModel::setTooLarge(bool tooLarge)
{
    if (tooLarge == m_tooLarge)
        return;
    m_tooLarge = tooLarge;
    emit tooLargeChanged();
}

void AddBillSheetModel::switchType(bool isExpense)
{
    const bool kindChanges = isExpense != m_isExpense;
    m_isExpense = isExpense;
    if (kindChanges)
        emit kindChanged();
    // The selection is cleared even when the kind is unchanged.
    if (m_selectedIndex != -1) {
        m_selectedIndex = -1;
        emit selectionChanged();
    }
    loadCategories();
}

void AddBillSheetModel::selectCategory(int index)
{
    // An index that is out of range or already chosen is ignored and emits nothing.
    if (index < 0 || index >= m_categories->count() || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectionChanged();
}

void AddBillSheetModel::loadCategories()
{
    // A few dozen rows from one table: read in place, so kind changes cannot overtake
    // each other.
    QList<BillCategory> loaded;
    try {
        loaded = AccountingService().getAllCategories(m_isExpense);
    } catch (const std::exception &error) {
        // The grid stays as it was; the category check refuses saves until a load works.
        qCWarning(lcApp).noquote() << "[AddBillSheet] categories failed:" << error.what();
        return;
    }
    // The id is taken before the list is replaced, because the row number refers to the old list.
    // For example, if old row 2 had id 7 and the new list has id 7 at row 0, the index becomes 0;
    // if id 7 is missing, it becomes -1.
    std::optional<qint64> selectedId;
    if (m_selectedIndex >= 0)
        selectedId = m_categories->categories().at(m_selectedIndex).id;
    m_categories->setCategories(std::move(loaded));
    int index = -1;
    if (selectedId) {
        const QList<BillCategory> &now = m_categories->categories();
        for (int i = 0; i < now.size(); ++i) {
            if (now.at(i).id == *selectedId) {
                index = i;
                break;
            }
        }
    }
    if (index != m_selectedIndex) {
        m_selectedIndex = index;
        emit selectionChanged();
    }
}

void AddBillSheetModel::submit(const QString &note)
{
    // m_saved is never reset here, so one sheet stores at most one bill.
    if (m_saving || m_saved)
        return;
    const QString trimmed = m_amountText.trimmed();
    if (trimmed.isEmpty()) {
        emit message(QStringLiteral("accountingEnterAmount"));
        return;
    }
    const std::optional<double> amount = AmountText::read(trimmed);
    // This refuses unreadable text, NaN, zero, negatives and -infinity; +infinity passes and is
    // caught by the limit check below.
    if (!AmountText::isPositive(amount)) {
        emit message(QStringLiteral("accountingInvalidAmount"));
        return;
    }
    if (*amount > AmountText::limit) {
        setTooLarge(true);
        return;
    }
    if (m_selectedIndex < 0) {
        emit message(QStringLiteral("accountingSelectCategory"));
        return;
    }
    // Copied so the service call does not depend on the list staying the same.
    const BillCategory category = m_categories->categories().at(m_selectedIndex);
    m_saving = true;
    emit savingChanged();
    try {
        AccountingService().createBillRecord(m_bookId, category.id, category.name, category.icon, *amount, m_isExpense,
                                             note.trimmed());
    } catch (const std::exception &error) {
        // The sheet stays open with the input in place.
        m_saving = false;
        emit savingChanged();
        reportUnhandledError(QStringLiteral("[AddBillSheet] save failed: %1").arg(QString::fromUtf8(error.what())));
        return;
    }
    // saving() stays true through m_saved, so its value does not change and no savingChanged is
    // needed.
    m_saving = false;
    m_saved = true;
    emit saved();
}

} // namespace tarnu
