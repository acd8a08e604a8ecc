/*
 * Loads one account book's bills for a calendar month or a custom range, groups them by local day
 * and exposes the groups to QML. AccountBookDetailModel keeps the book id, the period and the
 * loading and failed flags. setBookId, showMonth, showRange, deleteBill and accounting change
 * events each end in load, which marks loading and starts runLoad. runLoad reads on the read
 * thread through read and groupBillsByDay, then hands the groups to BillDayListModel. A result is
 * applied only while the model exists and its ticket is the newest, so a slower earlier load never
 * overwrites a later one.
 */
#include "account_book_detail_model.h"

#include "accounting_period.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "core/utils/category_icons.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarnu {

// Each bill joins the group of its local day and adds its amount to that group's expense or
// income. Two bills on one day and one on the next give two groups, with the later day first.
QList<BillDayGroup> groupBillsByDay(const QList<BillRecord> &bills)
{
    QList<BillDayGroup> groups;
    // Lets a day that comes back out of order rejoin its existing group instead of getting a
    // second one.
    QHash<QString, qsizetype> indexByKey;
    // Bills come in time order, so most fall on the day of the bill before: the local
    // day's bounds are kept, and a time-zone conversion is paid once per day.
    qint64 dayStart = 0;
    qint64 dayEnd = 0;
    qsizetype current = -1;
    for (const BillRecord &bill : bills) {
        // The day is recomputed only for the first bill (current is -1) or when a bill falls
        // outside the half-open window from dayStart to dayEnd.
        if (current < 0 || bill.createdAt < dayStart || bill.createdAt >= dayEnd) {
            const QDate day = AccountingPeriod::localDate(bill.createdAt);
            const QString key = AccountingPeriod::dashed(day);
            auto found = indexByKey.constFind(key);
            if (found == indexByKey.constEnd()) {
                found = indexByKey.insert(key, groups.size());
                // A new group starts with no bills and zero totals. Its index is recorded before
                // any bill is added.
                groups.append({day, key, {}, 0, 0});
            }
            current = *found;
            dayStart = day.startOfDay().toMSecsSinceEpoch();
            // The window ends at the next day's start, not 24 hours later, so a 23- or 25-hour day
            // at a clock change is still covered exactly.
            dayEnd = day.addDays(1).startOfDay().toMSecsSinceEpoch();
        }
        BillDayGroup &group = groups[current];
        group.bills.append(bill);
        (bill.isExpense ? group.expense : group.income) += bill.amount;
    }
    // The key's form sorts newest day first as text.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BillDayGroup &a, const BillDayGroup &b) { return a.key > b.key; });
    return groups;
}

// BillDayListModel

int BillDayListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no rows.
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant BillDayListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range and any index with a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BillDayGroup &group = m_groups.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DayKeyRole:
        return group.key;
    case LabelKindRole:
        // Measured against the today stored by setGroups, not the current clock. A list loaded
        // before midnight still labels the old day "today" until the next load.
        switch (AccountingPeriod::dayLabel(group.day, m_today)) {
        case AccountingPeriod::DayLabel::today:
            return QStringLiteral("today");
        case AccountingPeriod::DayLabel::yesterday:
            return QStringLiteral("yesterday");
        case AccountingPeriod::DayLabel::date:
            return QStringLiteral("date");
        }
        // Reached only for a value outside the three labels, which gives an empty variant.
        return {};
    case DateTextRole:
        return AccountingPeriod::dotted(group.day);
    case WeekdayRole:
        return group.day.dayOfWeek();
    case ExpenseRole:
        return group.expense;
    case IncomeRole:
        return group.income;
    // A new list of maps is built on every call. A missing note becomes an empty string, and the
    // time is the local HH:mm of createdAt.
    case BillsRole: {
        QVariantList bills;
        bills.reserve(group.bills.size());
        for (const BillRecord &bill : group.bills) {
            bills.append(QVariantMap{
                {QStringLiteral("id"), bill.id},
                {QStringLiteral("categoryName"), bill.categoryName},
                {QStringLiteral("note"), bill.note.value_or(QString())},
                {QStringLiteral("amount"), bill.amount},
                {QStringLiteral("isExpense"), bill.isExpense},
                {QStringLiteral("time"), QDateTime::fromMSecsSinceEpoch(bill.createdAt, Qt::LocalTime)
                                             .time()
                                             .toString(QStringLiteral("HH:mm"))},
                {QStringLiteral("icon"), getCategoryIconData(bill.categoryName).glyphName},
            });
        }
        return bills;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> BillDayListModel::roleNames() const
{
    return {{DayKeyRole, "dayKey"},   {LabelKindRole, "labelKind"}, {DateTextRole, "dateText"},
            {WeekdayRole, "weekday"}, {ExpenseRole, "expense"},     {IncomeRole, "income"},
            {BillsRole, "bills"}};
}

void BillDayListModel::setGroups(QList<BillDayGroup> groups, const QDate &today)
{
    // The size is compared before the move replaces m_groups. The reset always happens, but
    // countChanged fires only when the number of days differs.
    const bool countChanges = groups.size() != m_groups.size();
    beginResetModel();
    m_groups = std::move(groups);
    m_today = today;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// AccountBookDetailModel

AccountBookDetailModel::AccountBookDetailModel(QObject *parent)
    : QObject(parent)
    , m_days(new BillDayListModel(this))
{
    // The model starts on the current local month.
    const QDate today = AccountingPeriod::localDate(Clock::nowMs());
    m_year = today.year();
    m_month = today.month();
    AccountingEvents::changes().addListener(this, [this] {
        // Events that arrive before a book is chosen (id 0 or less) are ignored.
        if (m_bookId > 0)
            load();
    });
}

void AccountBookDetailModel::setBookId(qint64 id)
{
    // Setting the same id again does not reload.
    if (id == m_bookId)
        return;
    m_bookId = id;
    emit bookIdChanged();
    load();
}

QString AccountBookDetailModel::title() const
{
    // In range mode the title comes from the two range dates; otherwise it comes from year and
    // month.
    if (rangeMode())
        return AccountingPeriod::rangeTitle(m_rangeStart.date(), m_rangeEnd.date());
    return AccountingPeriod::monthTitle(m_year, m_month);
}

void AccountBookDetailModel::setState(bool loading, bool failed)
{
    // Emits only when at least one flag actually changes.
    if (loading == m_loading && failed == m_failed)
        return;
    m_loading = loading;
    m_failed = failed;
    emit stateChanged();
}

void AccountBookDetailModel::load()
{
    // Loading is shown and any earlier failure cleared before the read is even started.
    setState(true, false);
    fireAndForget(runLoad(), "[AccountBookDetail] load");
}

AccountBookDetailModel::Period AccountBookDetailModel::currentPeriod() const
{
    Period period;
    period.range = rangeMode();
    period.year = m_year;
    period.month = m_month;
    period.start = m_rangeStart;
    period.end = m_rangeEnd;
    return period;
}

AccountBookDetailModel::Snapshot AccountBookDetailModel::read(qint64 bookId, const Period &period)
{
    // Creates its own service and touches no member, so it can run on the read thread. Bills and
    // totals always come from the same period.
    AccountingService accounting;
    Snapshot snapshot;
    QList<BillRecord> bills;
    if (period.range) {
        bills = accounting.getBillRecordsByDateRange(bookId, period.start, period.end);
        snapshot.totals = accounting.getSummaryByDateRange(bookId, period.start, period.end);
    } else {
        bills = accounting.getBillRecordsByMonth(bookId, period.year, period.month);
        snapshot.totals = accounting.getMonthSummary(bookId, period.year, period.month);
    }
    snapshot.groups = groupBillsByDay(bills);
    return snapshot;
}

QCoro::Task<> AccountBookDetailModel::runLoad()
{
    // Each call takes a new ticket; isNewest later tells whether a newer load has started since.
    const quint64 ticket = m_loads.start();
    // Built outside the coroutine: g++ 12 mishandles aggregate temporaries in coroutine frames.
    const Period period = currentPeriod();
    // The period, book and today are copied before the first suspension. A change made during the
    // read affects only the next load.
    const qint64 bookId = m_bookId;
    const QDate today = AccountingPeriod::localDate(Clock::nowMs());
    QPointer<AccountBookDetailModel> self(this);
    try {
        // A named function object: g++ 12 destroys a temporary argument of a coroutine twice.
        auto reads = [bookId, period] { return read(bookId, period); };
        Snapshot snapshot = co_await onReadThread(std::move(reads));
        // If the model was deleted or a newer load began, the result is dropped and the state is
        // left to the newer load.
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        m_totals = snapshot.totals;
        m_days->setGroups(std::move(snapshot.groups), today);
        setState(false, false);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[AccountBookDetail] load failed:" << error.what();
        // A failure marks failed only for the newest load; older failures are only logged.
        if (self && m_loads.isNewest(ticket))
            setState(false, true);
    }
}

void AccountBookDetailModel::showMonth(int year, int month)
{
    // A month outside 1–12 or a date QDate rejects leaves the period untouched and emits nothing.
    if (month < 1 || month > 12 || !QDate(year, month, 1).isValid())
        return;
    // Leaves range mode and clears the range.
    m_customRange = false;
    m_year = year;
    m_month = month;
    m_rangeStart = {};
    m_rangeEnd = {};
    emit periodChanged();
    load();
}

void AccountBookDetailModel::showRange(double startMs, double endMs)
{
    // Non-finite or absurd values would make no date; the picker never sends them.
    const auto toDateTime = [](double ms) {
        // NaN, infinities and values beyond ±8.64e15 ms give an invalid QDateTime, so the call is
        // ignored.
        if (!std::isfinite(ms) || std::abs(ms) > 8.64e15)
            return QDateTime();
        return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::LocalTime);
    };
    const QDateTime start = toDateTime(startMs);
    const QDateTime end = toDateTime(endMs);
    if (!start.isValid() || !end.isValid())
        return;
    // Year and month are kept and apply again once showMonth ends range mode.
    m_customRange = true;
    m_rangeStart = start;
    m_rangeEnd = end;
    emit periodChanged();
    load();
}

bool AccountBookDetailModel::deleteBill(qint64 billId)
{
    try {
        // Needs a book id; the bill is deleted within m_bookId.
        AccountingService().deleteBillRecord(billId, m_bookId);
    } catch (const std::exception &error) {
        reportUnhandledError(
            QStringLiteral("[AccountBookDetail] delete failed: %1").arg(QString::fromUtf8(error.what())));
        // On failure the error is reported and nothing reloads; the caller gets false.
        return false;
    }
    load();
    return true;
}

} // namespace tarnu
