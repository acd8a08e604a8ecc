/*
 * Names, debug output, partial copies and hashes for the savings models. A SavingsEntryType is
 * turned into its stored name, read back from one, or shown as "SavingsEntryType.<name>" in qDebug
 * output. The copyWith methods replace only the fields they are given. Each qHash mixes in every
 * field that the defaulted operator== compares, so records that compare equal also hash equal.
 */
#include "core/models/savings_plan.h"

namespace tarnu {

QString SavingsEntryTypeX::name(SavingsEntryType type)
{
    // Anything other than withdrawal maps to "deposit", so this name never comes back empty.
    return type == SavingsEntryType::withdrawal ? QStringLiteral("withdrawal") : QStringLiteral("deposit");
}

SavingsEntryType SavingsEntryTypeX::fromName(const std::optional<QString> &name)
{
    // The match is exact and case-sensitive, so fromName(name(t)) returns t for both members.
    return name && *name == QLatin1String("withdrawal") ? SavingsEntryType::withdrawal : SavingsEntryType::deposit;
}

QString SavingsEntryTypeX::toString(SavingsEntryType type)
{
    return QStringLiteral("SavingsEntryType.") + name(type);
}

QDebug operator<<(QDebug debug, SavingsEntryType type)
{
    // The saver restores the stream's quoting and spacing when it goes out of scope, so noquote
    // and nospace affect only this output.
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << SavingsEntryTypeX::toString(type);
    return debug;
}

SavingsPlanRecord SavingsPlanRecord::copyWith(std::optional<qint64> newId, std::optional<QString> newName,
                                              std::optional<double> newTargetAmount,
                                              std::optional<qint64> newUpdatedAt) const
{
    // An unset argument keeps the current value. Unlike ScheduledBillRule::copyWith, updatedAt is
    // not moved to now unless a value is passed.
    SavingsPlanRecord copy = *this;
    copy.id = newId.value_or(id);
    copy.name = newName.value_or(name);
    copy.targetAmount = newTargetAmount.value_or(targetAmount);
    copy.updatedAt = newUpdatedAt.value_or(updatedAt);
    return copy;
}

size_t qHash(const SavingsPlanRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.id, r.name, r.targetAmount, r.createdAt, r.updatedAt, r.isPinned, r.isDeleted);
    // The optional deletedAt is folded in last through hashOptional, which takes the seed built so
    // far.
    return RecordFields::hashOptional(r.deletedAt, seed);
}

SavingsPlanEntry SavingsPlanEntry::copyWith(std::optional<qint64> newId, std::optional<qint64> newUpdatedAt) const
{
    SavingsPlanEntry copy = *this;
    copy.id = newId.value_or(id);
    copy.updatedAt = newUpdatedAt.value_or(updatedAt);
    return copy;
}

size_t qHash(const SavingsPlanEntry &e, size_t seed)
{
    // The entry type is hashed as its underlying int.
    seed = qHashMulti(seed, e.id, e.savingsPlanId, int(e.entryType), e.amount);
    seed = RecordFields::hashOptional(e.note, seed);
    return qHashMulti(seed, e.occurredAt, e.createdAt, e.updatedAt);
}

size_t qHash(const SavingsPlanSummary &s, size_t seed)
{
    // The plan is hashed with the SavingsPlanRecord qHash above.
    seed = qHashMulti(seed, s.plan, s.currentAmount, s.entryCount);
    return RecordFields::hashOptional(s.lastEntryAt, seed);
}

} // namespace tarnu
