#pragma once

#include "core/models/accounting_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// Bill categories as rows: the display name in the language in force (a user's name as
// typed), the icon drawn for the stored name, whether the row can be deleted (a user
// category) and dragged (any name but "设置").
class CategoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the category screens")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        RowKeyRole, // "category_<id>"
        NameRole,
        StoredNameRole,
        IconRole,
        DeletableRole,
        DraggableRole,
    };
    Q_ENUM(Role)

    explicit CategoryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCategories(const QList<BillCategory> &categories);
    const QList<BillCategory> &categories() const { return m_categories; }
    // Moves the row at `from` to `to` (the row's index after the move).
    void moveCategory(int from, int to);
    int indexOfId(qint64 id) const;

signals:
    void countChanged();

private:
    QList<BillCategory> m_categories;
};

} // namespace tarnu
