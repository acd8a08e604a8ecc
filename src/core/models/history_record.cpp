#include "core/models/history_record.h"

namespace tarnu {

using namespace RecordFields;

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

HistoryRecord HistoryRecord::fromRow(const SqlRow &row)
{
    constexpr const char *type = "HistoryRecord";
    thread_local ColumnLookup<13> lookup(
        {QLatin1String("timestamp"), QLatin1String("initial_amount"), QLatin1String("contribution"),
         QLatin1String("rate"), QLatin1String("target_amount"), QLatin1String("contribution_is_monthly"),
         QLatin1String("rate_is_monthly"), QLatin1String("target_is_wan"), QLatin1String("periods_needed"),
         QLatin1String("total_principal"), QLatin1String("total_interest"), QLatin1String("final_amount"),
         QLatin1String("period_records")});
    const auto v = lookup.of(row);
    HistoryRecord r;
    r.timestamp = requireInt(v[0], type, "timestamp");
    r.initialAmount = requireNumber(v[1], type, "initial_amount");
    r.contribution = requireNumber(v[2], type, "contribution");
    r.rate = requireNumber(v[3], type, "rate");
    r.targetAmount = requireNumber(v[4], type, "target_amount");
    r.contributionIsMonthly = planColumns::equalsNumberOne(v[5]);
    r.rateIsMonthly = planColumns::equalsNumberOne(v[6]);
    r.targetIsWan = planColumns::equalsNumberOne(v[7]);
    r.periodsNeeded = requireInt(v[8], type, "periods_needed");
    r.totalPrincipal = requireNumber(v[9], type, "total_principal");
    r.totalInterest = requireNumber(v[10], type, "total_interest");
    r.finalAmount = requireNumber(v[11], type, "final_amount");
    r.periodRecords = PeriodRecord::listFromJsonText(requireText(v[12], type, "period_records"));
    return r;
}

SqlRow HistoryRecord::toRow() const
{
    SqlRow row;
    row.insert(QStringLiteral("timestamp"), timestamp);
    planColumns::writeCalculation(row, params(), periodsNeeded, totalPrincipal, totalInterest, finalAmount,
                                  periodRecords);
    return row;
}

size_t qHash(const HistoryRecord &r, size_t seed)
{
    seed = qHashMulti(seed, r.timestamp, r.initialAmount, r.contribution, r.rate, r.targetAmount,
                      r.contributionIsMonthly, r.rateIsMonthly, r.targetIsWan);
    return qHashMulti(seed, r.periodsNeeded, r.totalPrincipal, r.totalInterest, r.finalAmount,
                      qHashRange(r.periodRecords.cbegin(), r.periodRecords.cend()));
}

} // namespace tarnu
