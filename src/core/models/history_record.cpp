/*
 * Converts a saved calculation between its struct, an ordered JSON object and a SQL row, and
 * hashes it. The JSON form lists the inputs, the results and each period's row in turn. The SQL
 * form is a timestamp column followed by the calculation columns that the planColumns helpers
 * build, read and write.
 */
#include "core/models/history_record.h"

namespace tarnu {

using namespace RecordFields;

InvestmentParams HistoryRecord::params() const
{
    // The brace order must match InvestmentParams; a value of the same type in the wrong place
    // would not be caught by the compiler.
    return {initialAmount, contribution, rate, targetAmount, contributionIsMonthly, rateIsMonthly, targetIsWan};
}

OrderedJsonObject HistoryRecord::toJson() const
{
    OrderedJsonArray rows;
    // Each period row goes through its own toJson, keeping the rows' order.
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
    // The timestamp is the one extra column, so the calculation columns start at index 1, which
    // readCalculation is given below. The count 13 must match the list that
    // columnsAroundCalculation builds.
    thread_local ColumnLookup<13> lookup(planColumns::columnsAroundCalculation<1, 0>({QLatin1String("timestamp")}, {}));
    const auto v = lookup.of(row);
    HistoryRecord r;
    r.timestamp = requireInt(v[0], type, "timestamp");
    planColumns::readCalculation(r, v, 1, type);
    return r;
}

SqlRow HistoryRecord::toRow() const
{
    SqlRow row;
    row.insert(QStringLiteral("timestamp"), timestamp);
    // The timestamp goes in first, and writeCalculation adds the remaining columns to the same
    // row.
    planColumns::writeCalculation(row, params(), periodsNeeded, totalPrincipal, totalInterest, finalAmount,
                                  periodRecords);
    return row;
}

size_t qHash(const HistoryRecord &r, size_t seed)
{
    // Hashed in two qHashMulti steps, the first result seeding the second. periodRecords enters as
    // one range hash, so the rows' order changes the hash.
    seed = qHashMulti(seed, r.timestamp, r.initialAmount, r.contribution, r.rate, r.targetAmount,
                      r.contributionIsMonthly, r.rateIsMonthly, r.targetIsWan);
    return qHashMulti(seed, r.periodsNeeded, r.totalPrincipal, r.totalInterest, r.finalAmount,
                      qHashRange(r.periodRecords.cbegin(), r.periodRecords.cend()));
}

} // namespace tarnu
