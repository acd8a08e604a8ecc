#pragma once

#include "core/models/record_fields.h"
#include "core/sql_row.h"

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarnu {

// Whether an entry puts money into a plan or takes it out; stored by name.
enum class SavingsEntryType { deposit, withdrawal };

struct SavingsEntryTypeX
{
    // "deposit" or "withdrawal".
    static QString name(SavingsEntryType type);
    // The member of exactly this name; anything else (none, "", "Withdrawal") is a deposit.
    static SavingsEntryType fromName(const std::optional<QString> &name);
    // "SavingsEntryType.deposit".
    static QString toString(SavingsEntryType type);
};

QDebug operator<<(QDebug debug, SavingsEntryType type);

// One row of savings_plan_records. Its row form belongs to the savings service.
struct SavingsPlanRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(double targetAmount MEMBER targetAmount CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)
    Q_PROPERTY(bool isPinned MEMBER isPinned CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue CONSTANT)

public:
    qint64 id = 0; // 0 until stored
    QString name;
    double targetAmount = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0; // last change of the plan or of any of its entries
    bool isPinned = false;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    SavingsPlanRecord copyWith(std::optional<qint64> newId = {}, std::optional<QString> newName = {},
                               std::optional<double> newTargetAmount = {},
                               std::optional<qint64> newUpdatedAt = {}) const;

    QVariant deletedAtValue() const { return RecordFields::toVariant(deletedAt); }

    // Doubles compare numerically: a NaN amount makes two records unequal.
    bool operator==(const SavingsPlanRecord &other) const = default;
};

size_t qHash(const SavingsPlanRecord &record, size_t seed = 0);

// One deposit or withdrawal (a row of savings_plan_entries).
struct SavingsPlanEntry
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(qint64 savingsPlanId MEMBER savingsPlanId CONSTANT)
    Q_PROPERTY(bool isWithdrawal READ isWithdrawal CONSTANT)
    Q_PROPERTY(double amount MEMBER amount CONSTANT)
    Q_PROPERTY(QVariant note READ noteValue CONSTANT)
    Q_PROPERTY(qint64 occurredAt MEMBER occurredAt CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(qint64 updatedAt MEMBER updatedAt CONSTANT)

public:
    qint64 id = 0;            // 0 until stored
    qint64 savingsPlanId = 0; // column plan_id
    SavingsEntryType entryType = SavingsEntryType::deposit;
    double amount = 0; // positive; the type gives the sign
    std::optional<QString> note;
    qint64 occurredAt = 0; // column happened_at: when the money moved, as the user dated it
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    SavingsPlanEntry copyWith(std::optional<qint64> newId = {}, std::optional<qint64> newUpdatedAt = {}) const;

    bool isWithdrawal() const { return entryType == SavingsEntryType::withdrawal; }
    QVariant noteValue() const { return RecordFields::toVariant(note); }

    bool operator==(const SavingsPlanEntry &other) const = default;
};

size_t qHash(const SavingsPlanEntry &entry, size_t seed = 0);

// A plan with the figures derived from its entries.
struct SavingsPlanSummary
{
    Q_GADGET
    Q_PROPERTY(tarnu::SavingsPlanRecord plan MEMBER plan CONSTANT)
    Q_PROPERTY(double currentAmount MEMBER currentAmount CONSTANT)
    Q_PROPERTY(qint64 entryCount MEMBER entryCount CONSTANT)
    Q_PROPERTY(QVariant lastEntryAt READ lastEntryAtValue CONSTANT)

public:
    SavingsPlanRecord plan;
    double currentAmount = 0; // deposits minus withdrawals
    qint64 entryCount = 0;
    std::optional<qint64> lastEntryAt; // occurredAt of the newest entry

    QVariant lastEntryAtValue() const { return RecordFields::toVariant(lastEntryAt); }

    bool operator==(const SavingsPlanSummary &other) const = default;
};

size_t qHash(const SavingsPlanSummary &summary, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::SavingsPlanRecord)
Q_DECLARE_METATYPE(tarnu::SavingsPlanEntry)
Q_DECLARE_METATYPE(tarnu::SavingsPlanSummary)
