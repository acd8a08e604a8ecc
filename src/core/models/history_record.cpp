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
    auto v = [&row](const QString &column) { return row.value(column); };
    HistoryRecord r;
    r.timestamp = requireInt(v(QStringLiteral("timestamp")), type, "timestamp");
    r.initialAmount = requireNumber(v(QStringLiteral("initial_amount")), type, "initial_amount");
    r.contribution = requireNumber(v(QStringLiteral("contribution")), type, "contribution");
    r.rate = requireNumber(v(QStringLiteral("rate")), type, "rate");
    r.targetAmount = requireNumber(v(QStringLiteral("target_amount")), type, "target_amount");
    r.contributionIsMonthly = planColumns::equalsNumberOne(v(QStringLiteral("contribution_is_monthly")));
    r.rateIsMonthly = planColumns::equalsNumberOne(v(QStringLiteral("rate_is_monthly")));
    r.targetIsWan = planColumns::equalsNumberOne(v(QStringLiteral("target_is_wan")));
    r.periodsNeeded = requireInt(v(QStringLiteral("periods_needed")), type, "periods_needed");
    r.totalPrincipal = requireNumber(v(QStringLiteral("total_principal")), type, "total_principal");
    r.totalInterest = requireNumber(v(QStringLiteral("total_interest")), type, "total_interest");
    r.finalAmount = requireNumber(v(QStringLiteral("final_amount")), type, "final_amount");
    r.periodRecords =
        PeriodRecord::listFromJsonText(requireText(v(QStringLiteral("period_records")), type, "period_records"));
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
