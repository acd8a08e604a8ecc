#pragma once

#include "core/models/accounting_record.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The bills of a category being deleted, newest day first, to tick the ones to keep.
// Rows carry their day ("yyyy-MM-dd", the list's sections) and whether they are ticked;
// the selection is a set of ids. The bills are read on a worker (a category may hold
// tens of thousands).
class AccountingCategoryMigrateModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY loadingChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)

public:
    enum Role {
        BillIdRole = Qt::UserRole + 1,
        DayRole,        // "yyyy-MM-dd" of the creation time, local
        NameRole,       // the category's display name
        AmountTextRole, // "-12.50" / "+1.23万"
        IsExpenseRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    struct Loaded
    {
        QList<BillRecord> bills; // newest day first, each day in the order read
        QStringList days;        // per bill
    };

    explicit AccountingCategoryMigrateModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariant category() const;
    // Takes the category (a BillCategory) and starts the one load.
    void setCategory(const QVariant &category);
    BillCategory billCategory() const { return m_category; }
    bool loading() const { return m_loading; }
    int selectedCount() const { return int(m_selection.size()); }
    bool allSelected() const;

    Q_INVOKABLE void toggle(qint64 billId);
    Q_INVOKABLE void setAllSelected(bool selected);
    // The ticked ids, ascending.
    Q_INVOKABLE QVariantList selectedIds() const;
    QList<qint64> sortedSelection() const;
    // The section header of a day: the label, and the day's expense and income sums
    // as texts ("" when 0).
    Q_INVOKABLE QString dayLabel(const QString &day) const;
    Q_INVOKABLE QString dayExpenseText(const QString &day) const;
    Q_INVOKABLE QString dayIncomeText(const QString &day) const;

    // Today's or yesterday's text, else MM.dd, against the local date of `now`.
    static QString formatDayLabel(const QDate &day, qint64 now);
    // The grouping the load does on its worker.
    static Loaded group(QList<BillRecord> bills);
    QCoro::Task<> load();

signals:
    void categoryChanged();
    void loadingChanged();
    void selectionChanged();

private:
    BillCategory m_category;
    bool m_hasCategory = false;
    bool m_loading = true;
    QList<BillRecord> m_bills;
    QStringList m_days;
    QHash<qint64, int> m_rowById;
    QHash<QString, std::pair<double, double>> m_daySums; // expense, income
    QSet<qint64> m_selection;
};

} // namespace tarnu
