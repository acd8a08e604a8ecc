/*
 * Backs the history screen's list. Rows come from HistoryService, read on a worker by loadTask and
 * applied as one model reset, and each role formats one field of a HistoryRecord. The last read is
 * cached in m_read and reused until a delete or clear through m_writes marks it stale. A ticket
 * from m_loads lets only the newest load apply its rows or its error. A QPointer stops a load that
 * outlives the model from touching it.
 */
#include "history_list_model.h"

#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>

namespace tarnu {

HistoryListModel::HistoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int HistoryListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root has rows, so any valid parent reports 0.
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    // checkIndex turns away indexes of another model, out-of-range rows and child indexes, so at()
    // is only reached with a row inside m_records.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HistoryRecord &record = m_records.at(index.row());
    switch (role) {
    case TimestampRole:
        return record.timestamp;
    case RecordRole:
        return QVariant::fromValue(record);
    case DateTextRole:
        return dateText(record.timestamp);
    case PeriodsRole:
        return record.periodsNeeded;
    case RateIsMonthlyRole:
        return record.rateIsMonthly;
    case ContributionIsMonthlyRole:
        return record.contributionIsMonthly;
    case TargetIsWanRole:
        return record.targetIsWan;
    case InitialTextRole:
        return NeumorphicStyles::formatNumber(record.initialAmount);
    case ContributionTextRole:
        return NeumorphicStyles::formatNumber(record.contribution);
    case RateTextRole:
        return NeumorphicStyles::fixed2(record.rate) + QLatin1Char('%');
    case TargetTextRole:
        return targetText(record);
    case PrincipalTextRole:
        return NeumorphicStyles::formatNumber(record.totalPrincipal);
    case InterestTextRole:
        return NeumorphicStyles::formatNumber(record.totalInterest);
    case FinalTextRole:
        return NeumorphicStyles::formatNumber(record.finalAmount);
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{TimestampRole, "timestamp"},
            {RecordRole, "record"},
            {DateTextRole, "dateText"},
            {PeriodsRole, "periodsNeeded"},
            {RateIsMonthlyRole, "rateIsMonthly"},
            {ContributionIsMonthlyRole, "contributionIsMonthly"},
            {TargetIsWanRole, "targetIsWan"},
            {InitialTextRole, "initialText"},
            {ContributionTextRole, "contributionText"},
            {RateTextRole, "rateText"},
            {TargetTextRole, "targetText"},
            {PrincipalTextRole, "principalText"},
            {InterestTextRole, "interestText"},
            {FinalTextRole, "finalText"}};
}

QString HistoryListModel::dateText(qint64 timestamp)
{
    return QDateTime::fromMSecsSinceEpoch(timestamp).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString HistoryListModel::targetText(const HistoryRecord &record)
{
    // In 万 units the stored target is printed with no decimals, and 'f' with precision 0 rounds,
    // so 12.6 shows as 13.
    if (record.targetIsWan)
        return QString::number(record.targetAmount, 'f', 0);
    return NeumorphicStyles::formatNumber(record.targetAmount);
}

void HistoryListModel::load()
{
    fireAndForget(loadTask(), "[HistoryPage] load");
}

QCoro::Task<> HistoryListModel::loadTask()
{
    // The ticket is taken first, so even a cached apply makes any read still in flight count as
    // superseded.
    const quint64 ticket = m_loads.start();
    if (!m_stale && m_read) {
        // Nothing changed here since the last read: the list already read serves.
        apply(*m_read);
        co_return;
    }
    // The read is awaited on another thread and the model may be destroyed meanwhile, so
    // everything after the await first checks self.
    QPointer<HistoryListModel> self(this);
    try {
        // The worker builds its own HistoryService rather than using m_writes.
        const auto read = [] {
            HistoryService service;
            QList<HistoryRecord> records = service.loadHistory();
            return Read{std::move(records), service.unreadableCount()};
        };
        Read result = co_await onReadThread(read);
        // A load started later, for example right after a delete, wins, and this result is dropped
        // without touching the cache or the rows.
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        // The cache takes its copy before apply moves the result out.
        m_read = result;
        m_stale = false;
        apply(std::move(result));
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[HistoryPage] load failed:" << error.what();
        // Only the newest load reports the failure. The old rows stay, and error stays true until
        // a later apply calls setState(false, false).
        if (self && m_loads.isNewest(ticket)) {
            setState(false, true);
            emit loaded();
        }
    }
}

void HistoryListModel::apply(Read read)
{
    // Both counts are taken before the reset so countChanged fires only when either actually
    // moved.
    const int before = count();
    const int unreadableBefore = m_unreadable;
    // The list is replaced whole on every load, so a reset is used rather than row inserts or
    // removals.
    beginResetModel();
    m_records = std::move(read.records);
    m_unreadable = read.unreadable;
    endResetModel();
    if (before != count() || unreadableBefore != m_unreadable)
        emit countChanged();
    setState(false, false);
    emit loaded();
}

void HistoryListModel::setState(bool loading, bool error)
{
    // Skipping an unchanged pair keeps stateChanged from firing on every refresh once loading has
    // ended.
    if (m_loading == loading && m_error == error)
        return;
    m_loading = loading;
    m_error = error;
    emit stateChanged();
}

void HistoryListModel::deleteRecord(qint64 timestamp)
{
    try {
        m_writes.deleteRecord(timestamp);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[HistoryPage] delete failed:" << error.what();
        emit writeFailed(QStringLiteral("actionFailed"));
        return;
    }
    // Marking the cache stale before load forces a real read, since the cached list no longer
    // matches the store.
    m_stale = true;
    load();
}

void HistoryListModel::clearAll()
{
    try {
        m_writes.clearAll();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[HistoryPage] clear failed:" << error.what();
        emit writeFailed(QStringLiteral("actionFailed"));
        return;
    }
    m_stale = true;
    load();
    // cleared is emitted once the reload has only started; the new rows arrive later with loaded.
    emit cleared();
}

QVariant HistoryListModel::recordAt(int row) const
{
    // A row outside the list gives an invalid value rather than reaching at().
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(m_records.at(row));
}

QVariantMap HistoryListModel::detailOf(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const HistoryRecord &record = m_records.at(row);
    return {{QStringLiteral("record"), QVariant::fromValue(record)},
            {QStringLiteral("dateText"), dateText(record.timestamp)},
            {QStringLiteral("periodRecords"), QVariant::fromValue(record.periodRecords)},
            {QStringLiteral("periodCount"), int(record.periodRecords.size())}};
}

QVariantMap HistoryListModel::planSeed(int row) const
{
    if (row < 0 || row >= count())
        return {};
    const HistoryRecord &record = m_records.at(row);
    const auto *catalogue = TextCatalogue::instance();
    const QString date = dateText(record.timestamp);
    // Without a catalogue instance the new plan is named by its date alone.
    const QString name = catalogue ? catalogue->catalogue().planAutoNamePrefix(date) : date;
    return {{QStringLiteral("initialParams"), QVariant::fromValue(record.params())},
            {QStringLiteral("initialName"), name}};
}

} // namespace tarnu
