#pragma once

#include "core/models/accounting_record.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The categories the add-bill sheet offers, in their saved order.
class BillCategoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        CategoryIdRole = Qt::UserRole + 1,
        // The stored name (the screen shows it through the catalogue's category names).
        NameRole,
        // The glyph name of the category's line icon.
        IconRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_categories.size()); }
    const QList<BillCategory> &categories() const { return m_categories; }
    void setCategories(QList<BillCategory> categories);

signals:
    void countChanged();

private:
    QList<BillCategory> m_categories;
};

// The add-bill sheet: kind, amount, note and category, checked in a fixed order and
// stored as one bill of the book at the current time. A second confirm while a save
// runs, or after one succeeded, stores nothing.
class AddBillSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 bookId READ bookId WRITE setBookId NOTIFY bookIdChanged)
    Q_PROPERTY(bool isExpense READ isExpense NOTIFY kindChanged)
    Q_PROPERTY(tarnu::BillCategoryListModel *categories READ categories CONSTANT)
    // The row of the chosen category, -1 for none.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
    // The amount reads as more than the limit: the error under the field.
    Q_PROPERTY(bool tooLarge READ tooLarge NOTIFY tooLargeChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)

public:
    explicit AddBillSheetModel(QObject *parent = nullptr);

    qint64 bookId() const { return m_bookId; }
    void setBookId(qint64 id);
    bool isExpense() const { return m_isExpense; }
    BillCategoryListModel *categories() const { return m_categories; }
    int selectedIndex() const { return m_selectedIndex; }
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &text);
    bool tooLarge() const { return m_tooLarge; }
    bool saving() const { return m_saving || m_saved; }

    // Sets the kind, clears the chosen category and loads the kind's categories (also
    // for the kind already shown).
    Q_INVOKABLE void switchType(bool isExpense);
    Q_INVOKABLE void selectCategory(int index);
    Q_INVOKABLE void loadCategories();
    // Runs the checks; a failure answers with `message` (a catalogue key) or the inline
    // error. Stores the bill and answers `saved` once.
    Q_INVOKABLE void submit(const QString &note);

signals:
    void bookIdChanged();
    void kindChanged();
    void selectionChanged();
    void amountTextChanged();
    void tooLargeChanged();
    void savingChanged();
    // A short message for the user: the catalogue key of its text.
    void message(const QString &key);
    void saved();

private:
    void setTooLarge(bool tooLarge);

    BillCategoryListModel *m_categories;
    qint64 m_bookId = 0;
    bool m_isExpense = true;
    int m_selectedIndex = -1;
    QString m_amountText;
    bool m_tooLarge = false;
    bool m_saving = false;
    bool m_saved = false;
};

} // namespace tarnu
