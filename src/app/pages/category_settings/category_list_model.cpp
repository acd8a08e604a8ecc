/*
 * Lists bill categories for the settings screens. setCategories replaces the whole list with a
 * reset, moveCategory shifts one row with move notifications, and data derives every role from the
 * stored BillCategory. Names are translated on each read, so a catalogue change only needs a
 * dataChanged on the name roles to relabel every row.
 */
#include "app/pages/category_settings/category_list_model.h"

#include "core/utils/category_icons.h"
#include "domain/accounting/built_in_categories.h"
#include "ui/l10n/text_catalogue.h"

namespace tarnu {

CategoryListModel::CategoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        // The connect context ties the lambda to this model's lifetime; an empty list skips the
        // signal, because index(-1) would not be a valid index.
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_categories.isEmpty())
                emit dataChanged(index(0), index(int(m_categories.size()) - 1), {Qt::DisplayRole, NameRole});
        });
    }
}

int CategoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QHash<int, QByteArray> CategoryListModel::roleNames() const
{
    return {{CategoryIdRole, "categoryId"}, {RowKeyRole, "rowKey"}, {NameRole, "name"},
            {StoredNameRole, "storedName"}, {IconRole, "icon"},     {DeletableRole, "deletable"},
            {DraggableRole, "draggable"}};
}

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BillCategory &category = m_categories.at(index.row());
    switch (role) {
    case CategoryIdRole:
        return category.id;
    case RowKeyRole:
        // Depends only on the id: id 12 gives "category_12".
        return QStringLiteral("category_%1").arg(category.id);
    case Qt::DisplayRole:
    case NameRole: {
        auto *catalogue = TextCatalogue::instance();
        // Without a catalogue the stored name is shown as it is.
        return catalogue ? catalogue->catalogue().categoryName(category.name) : category.name;
    }
    case StoredNameRole:
        return category.name;
    case IconRole:
        // The icon follows the stored name, not the translated one, so it is the same in every
        // language.
        return getCategoryIconData(category.name).glyphName;
    case DeletableRole:
        return category.id >= 0;
    case DraggableRole:
        return category.name != BuiltInCategories::settingsName;
    default:
        return {};
    }
}

void CategoryListModel::setCategories(const QList<BillCategory> &categories)
{
    // Compared before the reset, because m_categories is overwritten afterwards; count signals
    // only when the size differs.
    const bool countChanges = categories.size() != m_categories.size();
    beginResetModel();
    m_categories = categories;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

void CategoryListModel::moveCategory(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_categories.size() || to >= m_categories.size())
        return;
    // beginMoveRows counts the destination before the row is taken out.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_categories.move(from, to);
    endMoveRows();
}

int CategoryListModel::indexOfId(qint64 id) const
{
    // A linear scan that returns -1 when no row holds the id.
    for (int row = 0; row < m_categories.size(); ++row) {
        if (m_categories.at(row).id == id)
            return row;
    }
    return -1;
}

} // namespace tarnu
