#pragma once

#include "core/models/history_record.h"
#include "domain/history/history_service.h"
#include "infrastructure/async/read_thread.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The calculation history, newest first; stored records that cannot be read are left
// out and counted. The first load shows `loading`; a failed load shows `error` (the
// reason goes to the log) until a refresh or a new opening succeeds. A refresh hands
// back the list already read unless this screen deleted or cleared something since;
// the rows are read on a worker. Deleting and clearing write at once and reload; a
// failed write keeps the list and says so.
class HistoryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool error READ error NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Stored records that could not be read and are not listed; clearing removes them too.
    Q_PROPERTY(int unreadableCount READ unreadableCount NOTIFY countChanged)

public:
    enum Role {
        TimestampRole = Qt::UserRole + 1,
        RecordRole,   // the HistoryRecord
        DateTextRole, // yyyy-MM-dd HH:mm, local time
        PeriodsRole,  // periods needed
        RateIsMonthlyRole,
        ContributionIsMonthlyRole,
        TargetIsWanRole,
        InitialTextRole, // compact amounts
        ContributionTextRole,
        RateTextRole,   // two decimals and "%"
        TargetTextRole, // in 万 units: the whole number (the unit is the screen's); else compact
        PrincipalTextRole,
        InterestTextRole,
        FinalTextRole,
    };
    Q_ENUM(Role)

    explicit HistoryListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    bool error() const { return m_error; }
    int count() const { return int(m_records.size()); }
    int unreadableCount() const { return m_unreadable; }

    // The first load, a retry or a pull to refresh.
    Q_INVOKABLE void load();
    Q_INVOKABLE void deleteRecord(qint64 timestamp);
    Q_INVOKABLE void clearAll();
    // The record of a row (for its detail screen), or an invalid value.
    Q_INVOKABLE QVariant recordAt(int row) const;
    // What the detail screen is opened with: {record, dateText, periodRecords, periodCount}.
    Q_INVOKABLE QVariantMap detailOf(int row) const;
    // What the new-plan screen is opened with: {initialParams, initialName}.
    Q_INVOKABLE QVariantMap planSeed(int row) const;

    // yyyy-MM-dd HH:mm of a timestamp in local time.
    static QString dateText(qint64 timestamp);
    // The record's target as the cards show it: in 万 units its whole number, else compact.
    static QString targetText(const HistoryRecord &record);

    // A load in progress ends when this completes (tests).
    QCoro::Task<> loadTask();

signals:
    void stateChanged();
    void countChanged();
    // Another load has been applied (or has failed).
    void loaded();
    void cleared();
    // A delete or clear failed: the catalogue key of the message.
    void writeFailed(const QString &messageKey);

private:
    struct Read
    {
        QList<HistoryRecord> records;
        int unreadable = 0;
    };
    void apply(Read read);
    void setState(bool loading, bool error);

    HistoryService m_writes;
    QList<HistoryRecord> m_records;
    int m_unreadable = 0;
    std::optional<Read> m_read; // the last list read from the database
    bool m_stale = true;
    bool m_loading = true;
    bool m_error = false;
    LoadSequence m_loads;
};

} // namespace tarnu
