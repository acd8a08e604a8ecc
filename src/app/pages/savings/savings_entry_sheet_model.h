#pragma once

#include "core/models/savings_plan.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The deposit or withdrawal sheet: collects and checks the input and hands back a
// SavingsPlanEntry; it stores nothing itself.
class SavingsEntrySheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editing READ editing NOTIFY startedChanged)
    Q_PROPERTY(bool withdrawal READ withdrawal WRITE setWithdrawal NOTIFY withdrawalChanged)
    Q_PROPERTY(QString initialAmount READ initialAmount NOTIFY startedChanged)
    Q_PROPERTY(QString initialNote READ initialNote NOTIFY startedChanged)
    Q_PROPERTY(QString amountError READ amountError NOTIFY amountErrorChanged)
    Q_PROPERTY(qint64 moment READ moment NOTIFY momentChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY momentChanged)
    Q_PROPERTY(QString dayIso READ dayIso NOTIFY momentChanged)
    Q_PROPERTY(QString firstDay READ firstDay CONSTANT)
    Q_PROPERTY(QString lastDay READ lastDay NOTIFY startedChanged)

public:
    explicit SavingsEntrySheetModel(QObject *parent = nullptr);

    // The plan, the type to start with and the entry to edit (a SavingsPlanEntry, or
    // anything else for a new one). The moment starts at the entry's, else now.
    Q_INVOKABLE void start(qint64 planId, bool withdrawal, const QVariant &entry);

    bool editing() const { return m_entry.has_value(); }
    bool withdrawal() const { return m_withdrawal; }
    void setWithdrawal(bool withdrawal);
    QString initialAmount() const;
    QString initialNote() const { return m_entry && m_entry->note ? *m_entry->note : QString(); }
    QString amountError() const { return m_amountError; }
    qint64 moment() const { return m_moment; }
    QString dateText() const;
    QString dayIso() const;
    QString firstDay() const;
    QString lastDay() const;

    // A change of the amount text clears a shown error.
    Q_INVOKABLE void clearAmountError();
    // The picked day ("yyyy-MM-dd"), at the hour and minute chosen before.
    Q_INVOKABLE void pickDay(const QString &iso);
    // The entry to store, or null with the amount error set.
    Q_INVOKABLE QVariant submit(const QString &amount, const QString &note);

signals:
    void startedChanged();
    void withdrawalChanged();
    void amountErrorChanged();
    void momentChanged();

private:
    void setAmountError(const QString &error);

    qint64 m_planId = 0;
    std::optional<SavingsPlanEntry> m_entry;
    bool m_withdrawal = false;
    qint64 m_moment = 0;
    qint64 m_openedAt = 0;
    QString m_amountError;
};

} // namespace tarnu
