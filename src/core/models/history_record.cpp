#include "core/models/history_record.h"

namespace tarnu {

InvestmentParams HistoryRecord::params() const
{
    return {initialAmount, contribution, rate, targetAmount, contributionIsMonthly, rateIsMonthly, targetIsWan};
}

OrderedJsonObject HistoryRecord::toJson() const
{
    OrderedJsonArray rows;
    for (const auto &row : periodRecords)
        rows.append(row.toJson());
    return {{QStringLiteral("timestamp"), timestamp},
            {QStringLiteral("initialAmount"), initialAmount},
            {QStringLiteral("contribution"), contribution},
            {QStringLiteral("rate"), rate},
            {QStringLiteral("targetAmount"), targetAmount},
            {QStringLiteral("contributionIsMonthly"), contributionIsMonthly},
            {QStringLiteral("rateIsMonthly"), rateIsMonthly},
            {QStringLiteral("targetIsWan"), targetIsWan},
            {QStringLiteral("periodsNeeded"), periodsNeeded},
            {QStringLiteral("totalPrincipal"), totalPrincipal},
            {QStringLiteral("totalInterest"), totalInterest},
            {QStringLiteral("finalAmount"), finalAmount},
            {QStringLiteral("periodRecords"), rows}};
}

const QStringList &HistoryRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("timestamp"),       QStringLiteral("initial_amount"),
        QStringLiteral("contribution"),    QStringLiteral("rate"),
        QStringLiteral("target_amount"),   QStringLiteral("contribution_is_monthly"),
        QStringLiteral("rate_is_monthly"), QStringLiteral("target_is_wan"),
        QStringLiteral("periods_needed"),  QStringLiteral("total_principal"),
        QStringLiteral("total_interest"),  QStringLiteral("final_amount"),
        QStringLiteral("period_records"),
    };
    return names;
}

HistoryRecord HistoryRecord::fromColumnValues(const QVariantList &v)
{
    using namespace columns;
    HistoryRecord r;
    r.timestamp = requireInteger(v.at(0), "timestamp");
    r.initialAmount = requireNumber(v.at(1), "initial_amount");
    r.contribution = requireNumber(v.at(2), "contribution");
    r.rate = requireNumber(v.at(3), "rate");
    r.targetAmount = requireNumber(v.at(4), "target_amount");
    r.contributionIsMonthly = equalsNumberOne(v.at(5));
    r.rateIsMonthly = equalsNumberOne(v.at(6));
    r.targetIsWan = equalsNumberOne(v.at(7));
    r.periodsNeeded = requireInteger(v.at(8), "periods_needed");
    r.totalPrincipal = requireNumber(v.at(9), "total_principal");
    r.totalInterest = requireNumber(v.at(10), "total_interest");
    r.finalAmount = requireNumber(v.at(11), "final_amount");
    r.periodRecords = PeriodRecord::listFromJsonText(requireText(v.at(12), "period_records"));
    return r;
}

QVariantList HistoryRecord::columnValues() const
{
    using namespace columns;
    return {timestamp,
            initialAmount,
            contribution,
            rate,
            targetAmount,
            flag(contributionIsMonthly),
            flag(rateIsMonthly),
            flag(targetIsWan),
            periodsNeeded,
            totalPrincipal,
            totalInterest,
            finalAmount,
            PeriodRecord::listToJsonText(periodRecords)};
}

size_t qHash(const HistoryRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.timestamp, r.initialAmount, r.contribution, r.rate, r.targetAmount,
                      r.contributionIsMonthly, r.rateIsMonthly, r.targetIsWan);
    return qHashMulti(seed, r.periodsNeeded, r.totalPrincipal, r.totalInterest, r.finalAmount,
                      qHashRange(r.periodRecords.cbegin(), r.periodRecords.cend()));
}

} // namespace tarnu
