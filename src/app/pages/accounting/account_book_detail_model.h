#pragma once

#include "core/models/accounting_record.h"
#include "database/dao/accounting_dao.h"
#include "infrastructure/async/read_thread.h"

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

namespace tarnu {

// The bills of one local day, newest first, with the day's sums.
struct BillDayGroup
{
    QDate day;
    QString key; // yyyy-MM-dd
    QList<BillRecord> bills;
    double expense = 0;
    double income = 0;
};

// Groups bills (newest first) by the local day of their creation: newest day first,
// each group keeping the bills' order.
QList<BillDayGroup> groupBillsByDay(const QList<BillRecord> &bills);

// The day cards of the book screen.
class BillDayListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        DayKeyRole = Qt::UserRole + 1,
        // "today", "yesterday" or "date" (then `dateText` is the label).
        LabelKindRole,
        DateTextRole,
        // 1 Monday to 7 Sunday.
        WeekdayRole,
        ExpenseRole,
        IncomeRole,
        // The day's bills as maps: id, categoryName, note, amount, isExpense, time (HH:mm),
        // icon (glyph name).
        BillsRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_groups.size()); }
    const QList<BillDayGroup> &groups() const { return m_groups; }
    // `today` decides the today and yesterday labels.
    void setGroups(QList<BillDayGroup> groups, const QDate &today);

signals:
    void countChanged();

private:
    QList<BillDayGroup> m_groups;
    QDate m_today;
};

// One account book's bills for a month (the current one at first) or a range of whole
// days, grouped by day under the period's totals. Loads on a read worker; only the
// newest load applies.
class AccountBookDetailModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 bookId READ bookId WRITE setBookId NOTIFY bookIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(int year READ year NOTIFY periodChanged)
    Q_PROPERTY(int month READ month NOTIFY periodChanged)
    Q_PROPERTY(bool customRange READ customRange NOTIFY periodChanged)
    // Epoch ms of the range's ends, -1 when absent.
    Q_PROPERTY(double rangeStartMs READ rangeStartMs NOTIFY periodChanged)
    Q_PROPERTY(double rangeEndMs READ rangeEndMs NOTIFY periodChanged)
    Q_PROPERTY(bool rangeMode READ rangeMode NOTIFY periodChanged)
    Q_PROPERTY(QString title READ title NOTIFY periodChanged)
    Q_PROPERTY(double expenseTotal READ expenseTotal NOTIFY stateChanged)
    Q_PROPERTY(double incomeTotal READ incomeTotal NOTIFY stateChanged)
    Q_PROPERTY(tarnu::BillDayListModel *days READ days CONSTANT)

public:
    explicit AccountBookDetailModel(QObject *parent = nullptr);

    qint64 bookId() const { return m_bookId; }
    // Setting the book starts the first load.
    void setBookId(qint64 id);
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool empty() const { return !m_loading && !m_failed && m_days->count() == 0; }
    int year() const { return m_year; }
    int month() const { return m_month; }
    bool customRange() const { return m_customRange; }
    double rangeStartMs() const { return m_rangeStart.isValid() ? double(m_rangeStart.toMSecsSinceEpoch()) : -1; }
    double rangeEndMs() const { return m_rangeEnd.isValid() ? double(m_rangeEnd.toMSecsSinceEpoch()) : -1; }
    bool rangeMode() const { return m_customRange && m_rangeStart.isValid() && m_rangeEnd.isValid(); }
    QString title() const;
    double expenseTotal() const { return m_totals.expense; }
    double incomeTotal() const { return m_totals.income; }
    BillDayListModel *days() const { return m_days; }

    Q_INVOKABLE void load();
    // The picker's answers: a month, or a range (its ends' days taken whole).
    Q_INVOKABLE void showMonth(int year, int month);
    Q_INVOKABLE void showRange(double startMs, double endMs);
    // Sends the bill to the recycle bin and reloads.
    Q_INVOKABLE bool deleteBill(qint64 billId);

    // What one load reads (any thread).
    struct Snapshot
    {
        QList<BillDayGroup> groups;
        ExpenseIncomeTotals totals;
    };
    struct Period
    {
        bool range = false;
        int year = 0;
        int month = 0;
        QDateTime start;
        QDateTime end;
    };
    static Snapshot read(qint64 bookId, const Period &period);

signals:
    void bookIdChanged();
    void stateChanged();
    void periodChanged();

private:
    QCoro::Task<> runLoad();
    Period currentPeriod() const;
    void setState(bool loading, bool failed);

    BillDayListModel *m_days;
    LoadSequence m_loads;
    qint64 m_bookId = 0;
    bool m_loading = true;
    bool m_failed = false;
    int m_year = 0;
    int m_month = 0;
    bool m_customRange = false;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    ExpenseIncomeTotals m_totals;
};

} // namespace tarnu
