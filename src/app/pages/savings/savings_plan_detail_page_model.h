#pragma once

#include "app/pages/common/keyed_list_model.h"
#include "domain/savings/savings_plan_service.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The deposits and withdrawals of one plan, newest moment first.
class SavingsEntryListModel : public KeyedListModel<SavingsPlanEntry>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by SavingsPlanDetailPageModel")

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        WithdrawalRole,
        AmountTextRole, // "+12.50" or "-12.50"
        SubtitleRole,   // the date, then " · " and the note when there is one
        EntryRole,      // the SavingsPlanEntry, for the sheet
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    qint64 keyOf(const SavingsPlanEntry &row) const override { return row.id; }
};

// The savings plan detail screen: the plan's summary and entries, and storing the
// entries the sheet hands over. `changed` is the screen's result.
class SavingsPlanDetailPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 planId READ planId WRITE setPlanId NOTIFY planIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // No load has ever succeeded and the last one failed: the error state with retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(bool available READ available NOTIFY summaryChanged)
    Q_PROPERTY(QString name READ name NOTIFY summaryChanged)
    Q_PROPERTY(QVariant plan READ plan NOTIFY summaryChanged)
    Q_PROPERTY(double progress READ progress NOTIFY summaryChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY summaryChanged)
    Q_PROPERTY(bool reached READ reached NOTIFY summaryChanged)
    Q_PROPERTY(QString currentText READ currentText NOTIFY summaryChanged)
    Q_PROPERTY(QString targetText READ targetText NOTIFY summaryChanged)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY summaryChanged)
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY summaryChanged)
    Q_PROPERTY(tarnu::SavingsEntryListModel *entries READ entries CONSTANT)

public:
    explicit SavingsPlanDetailPageModel(QObject *parent = nullptr);

    qint64 planId() const { return m_planId; }
    // The plan to show; its first load starts from the event loop.
    void setPlanId(qint64 planId);
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool changed() const { return m_changed; }
    bool available() const { return m_summary.has_value(); }
    QString name() const { return m_summary ? m_summary->plan.name : QString(); }
    // The SavingsPlanRecord for the editor, or null.
    QVariant plan() const;
    double progress() const;
    QString progressText() const;
    bool reached() const { return progress() >= 1.0; }
    QString currentText() const;
    QString targetText() const;
    QString remainingText() const;
    bool hasEntries() const { return m_entries.rowCount() > 0; }
    SavingsEntryListModel *entries() { return &m_entries; }

    // What one load reads: the plan's summary (none without a plan) and its entries.
    struct Read
    {
        std::optional<SavingsPlanSummary> summary;
        QList<SavingsPlanEntry> entries;
    };
    static Read readPlan(qint64 planId);

    Q_INVOKABLE void load(bool showSpinner = false);
    // The editor stored the plan: reload with the spinner.
    Q_INVOKABLE void planEdited();
    // Stores what the sheet handed over (a SavingsPlanEntry): a new entry when its id
    // is 0, else the entry of that id. A refused withdrawal or a failed write stores
    // nothing and answers with a message; true when it was stored.
    Q_INVOKABLE bool saveEntry(const QVariant &entry);
    // The delete the user confirmed; no balance rule applies.
    Q_INVOKABLE void deleteEntry(qint64 entryId);

signals:
    void planIdChanged();
    void loadingChanged();
    void changedChanged();
    void summaryChanged();
    // A short message at the bottom of the screen.
    void message(const QString &text);

private:
    void setLoading(bool loading);
    void markChanged();

    SavingsPlanService m_service;
    SavingsEntryListModel m_entries;
    std::optional<SavingsPlanSummary> m_summary;
    qint64 m_planId = 0;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_changed = false;
    bool m_started = false;
};

} // namespace tarnu
