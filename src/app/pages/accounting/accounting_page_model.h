#pragma once

#include "core/models/accounting_record.h"
#include "database/dao/accounting_dao.h"
#include "infrastructure/async/read_thread.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tarnu {

// One account book as the books grid shows it, with its figures of today.
struct AccountBookRow
{
    AccountBook book;
    double todayExpense = 0;
    double todayIncome = 0;
};

// The books of the bookkeeping tab, oldest first, for the grid.
class AccountBookListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        BookIdRole = Qt::UserRole + 1,
        NameRole,
        DescriptionRole,
        TodayIncomeRole,
        TodayExpenseRole,
        // yyyy-MM-dd of the last change.
        UpdatedTextRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<AccountBookRow> &rows() const { return m_rows; }
    void setRows(QList<AccountBookRow> rows);
    std::optional<AccountBook> bookById(qint64 id) const;

signals:
    void countChanged();

private:
    QList<AccountBookRow> m_rows;
};

// The bookkeeping tab's root: loads the books with today's income and expense, and
// creates, renames and deletes books (a deleted book takes its recurring-bill rules
// with it). Reloads when the tab becomes visible, when bookkeeping data changes and
// after its own changes; only the newest load shows.
class AccountingPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(tarnu::AccountBookListModel *books READ books CONSTANT)

public:
    static constexpr int bookkeepingTab = 4;

    explicit AccountingPageModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool empty() const { return !m_loading && !m_failed && m_books->count() == 0; }
    AccountBookListModel *books() const { return m_books; }

    // Columns of the books grid for the width it has: 4 from 960 px, 3 from 680, else 2.
    Q_INVOKABLE static int columnsFor(qreal width);

    // Reads the books and one day summary per book; only the newest load applies.
    Q_INVOKABLE void load();
    // The reads of one load (any thread): the books, oldest first, with their sums
    // over [todayStart, todayEnd).
    static QList<AccountBookRow> readBooks(const TimeRange &today);

    // A new book under the trimmed name (an empty name writes nothing).
    Q_INVOKABLE bool createBook(const QString &name);
    // The trimmed new name; the current name with blanks around it writes nothing.
    Q_INVOKABLE bool renameBook(qint64 id, const QString &name);
    // The book with its bills to the recycle bin, its recurring-bill rules deleted.
    Q_INVOKABLE bool deleteBook(qint64 id);

signals:
    void stateChanged();

private:
    QCoro::Task<> runLoad();
    void setState(bool loading, bool failed);
    bool write(const char *operation, const std::function<void()> &change);

    AccountBookListModel *m_books;
    LoadSequence m_loads;
    bool m_loading = true;
    bool m_failed = false;
};

} // namespace tarnu
