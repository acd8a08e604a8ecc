#pragma once

#include "core/models/investment_params.h"
#include "core/models/record_fields.h"
#include "core/sql_row.h"
#include "core/utils/ordered_json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace tarnu {

// One period of a compound-interest schedule.
struct PeriodRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 period MEMBER period CONSTANT)
    Q_PROPERTY(double startBalance MEMBER startBalance CONSTANT)
    Q_PROPERTY(double contribution MEMBER contribution CONSTANT)
    Q_PROPERTY(double interest MEMBER interest CONSTANT)
    Q_PROPERTY(double endBalance MEMBER endBalance CONSTANT)
    Q_PROPERTY(double totalPrincipal MEMBER totalPrincipal CONSTANT)

public:
    qint64 period = 0; // counted from 1
    double startBalance = 0;
    double contribution = 0; // 0 in a month without a contribution
    double interest = 0;
    double endBalance = 0;
    double totalPrincipal = 0; // initial amount plus every contribution so far

    // {"period", "startBalance", "contribution", "interest", "endBalance", "totalPrincipal"}
    // in this order.
    OrderedJsonObject toJson() const;
    // Requires all six members: "period" an integer literal (1.0 is refused), the
    // others any number. Throws RecordTypeError.
    static PeriodRecord fromJson(const OrderedJsonObject &object);

    // The stored form of a schedule: a JSON array of the rows' objects, each double
    // in its shortest round-trip form.
    static QString listToJsonText(const QList<PeriodRecord> &rows);
    // Throws RecordTypeError unless the text is a JSON array of valid rows.
    static QList<PeriodRecord> listFromJsonText(const QString &text);

    bool operator==(const PeriodRecord &other) const = default;
};

size_t qHash(const PeriodRecord &row, size_t seed = 0);

// A compound-interest plan the user follows: the calculation it was made from, its
// schedule and the periods ticked off.
struct PlanRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(double initialAmount MEMBER initialAmount CONSTANT)
    Q_PROPERTY(double contribution MEMBER contribution CONSTANT)
    Q_PROPERTY(double rate MEMBER rate CONSTANT)
    Q_PROPERTY(double targetAmount MEMBER targetAmount CONSTANT)
    Q_PROPERTY(bool contributionIsMonthly MEMBER contributionIsMonthly CONSTANT)
    Q_PROPERTY(bool rateIsMonthly MEMBER rateIsMonthly CONSTANT)
    Q_PROPERTY(bool targetIsWan MEMBER targetIsWan CONSTANT)
    Q_PROPERTY(qint64 periodsNeeded MEMBER periodsNeeded CONSTANT)
    Q_PROPERTY(double totalPrincipal MEMBER totalPrincipal CONSTANT)
    Q_PROPERTY(double totalInterest MEMBER totalInterest CONSTANT)
    Q_PROPERTY(double finalAmount MEMBER finalAmount CONSTANT)
    Q_PROPERTY(qint64 createdAt MEMBER createdAt CONSTANT)
    Q_PROPERTY(bool isPinned MEMBER isPinned CONSTANT)
    Q_PROPERTY(bool isDeleted MEMBER isDeleted CONSTANT)
    Q_PROPERTY(QVariant deletedAt READ deletedAtValue CONSTANT)
    Q_PROPERTY(qint64 completedCount READ completedCount CONSTANT)
    Q_PROPERTY(bool isFullyCompleted READ isFullyCompleted CONSTANT)
    Q_PROPERTY(double completionRate READ completionRate CONSTANT)

public:
    qint64 id = 0; // 0 until stored
    QString name;
    double initialAmount = 0;
    double contribution = 0;
    double rate = 0;
    double targetAmount = 0;
    bool contributionIsMonthly = false;
    bool rateIsMonthly = false;
    bool targetIsWan = false;
    qint64 periodsNeeded = 0;
    double totalPrincipal = 0;
    double totalInterest = 0;
    double finalAmount = 0;
    QList<PeriodRecord> periodRecords;
    QList<qint64> completedPeriods; // a set: distinct period numbers, in the order ticked
    qint64 createdAt = 0;
    bool isPinned = false;
    bool isDeleted = false;
    std::optional<qint64> deletedAt;

    qint64 completedCount() const { return completedPeriods.size(); }
    // A plan of 0 periods is complete.
    bool isFullyCompleted() const { return completedCount() >= periodsNeeded; }
    // 0 for a plan without periods.
    double completionRate() const;
    InvestmentParams params() const;

    PlanRecord copyWith(std::optional<qint64> newId = {}, std::optional<QList<qint64>> newCompletedPeriods = {}) const;

    // The camelCase form (booleans true/false, rows as objects). Never stored.
    OrderedJsonObject toJson() const;

    // Reads a row strictly: id, periods_needed and created_at integers, name a text,
    // the amounts numbers, deleted_at an integer or NULL, a flag set exactly by the
    // number 1, period_records a JSON array of rows and completed_periods a JSON
    // array of integers (repeats dropped). Throws RecordTypeError.
    static PlanRecord fromRow(const SqlRow &row);
    // The same without period_records: a list's row, whose schedule stays empty until
    // the plan is read whole.
    static PlanRecord fromRowWithoutSchedule(const SqlRow &row);

    // The row; "id" only for a stored plan (id > 0).
    SqlRow toRow() const;

    QVariant deletedAtValue() const { return RecordFields::toVariant(deletedAt); }

    bool operator==(const PlanRecord &other) const = default;
};

size_t qHash(const PlanRecord &record, size_t seed = 0);

// Column helpers shared by plan_records and history_records.
namespace planColumns {
// completed_periods: a JSON array of integers; repeats are dropped on reading.
QString completedPeriodsToJsonText(const QList<qint64> &periods);
QList<qint64> completedPeriodsFromJsonText(const QString &text);
// A flag column of a stored calculation: true exactly when it holds the number 1,
// whatever else it holds.
bool equalsNumberOne(const QVariant &value);
// The twelve calculation columns from initial_amount to period_records, in row order.
void writeCalculation(SqlRow &row, const InvestmentParams &params, qint64 periodsNeeded, double totalPrincipal,
                      double totalInterest, double finalAmount, const QList<PeriodRecord> &periodRecords);

constexpr std::size_t calculationColumnCount = 12;

// The names to look up for a record stored with the calculation columns: its own
// columns before them, the twelve, then its own columns after them.
template<std::size_t Before, std::size_t After>
std::array<QLatin1String, Before + calculationColumnCount + After>
columnsAroundCalculation(const std::array<QLatin1String, Before> &before, const std::array<QLatin1String, After> &after)
{
    const std::array<QLatin1String, calculationColumnCount> calculation{QLatin1String("initial_amount"),
                                                                        QLatin1String("contribution"),
                                                                        QLatin1String("rate"),
                                                                        QLatin1String("target_amount"),
                                                                        QLatin1String("contribution_is_monthly"),
                                                                        QLatin1String("rate_is_monthly"),
                                                                        QLatin1String("target_is_wan"),
                                                                        QLatin1String("periods_needed"),
                                                                        QLatin1String("total_principal"),
                                                                        QLatin1String("total_interest"),
                                                                        QLatin1String("final_amount"),
                                                                        QLatin1String("period_records")};
    std::array<QLatin1String, Before + calculationColumnCount + After> names{};
    std::copy(before.begin(), before.end(), names.begin());
    std::copy(calculation.begin(), calculation.end(), names.begin() + Before);
    std::copy(after.begin(), after.end(), names.begin() + Before + calculationColumnCount);
    return names;
}

// Reads the twelve calculation columns strictly, from `v[first]` on (as laid out by
// columnsAroundCalculation), into the record's members of the same names: the
// amounts numbers, periods_needed an integer, a flag set exactly by the number 1,
// period_records a JSON array of rows. Throws RecordTypeError naming `type`.
template<typename Record, typename Values>
void readCalculation(Record &r, const Values &v, std::size_t first, const char *type)
{
    using namespace RecordFields;
    r.initialAmount = requireNumber(v[first], type, "initial_amount");
    r.contribution = requireNumber(v[first + 1], type, "contribution");
    r.rate = requireNumber(v[first + 2], type, "rate");
    r.targetAmount = requireNumber(v[first + 3], type, "target_amount");
    r.contributionIsMonthly = equalsNumberOne(v[first + 4]);
    r.rateIsMonthly = equalsNumberOne(v[first + 5]);
    r.targetIsWan = equalsNumberOne(v[first + 6]);
    r.periodsNeeded = requireInt(v[first + 7], type, "periods_needed");
    r.totalPrincipal = requireNumber(v[first + 8], type, "total_principal");
    r.totalInterest = requireNumber(v[first + 9], type, "total_interest");
    r.finalAmount = requireNumber(v[first + 10], type, "final_amount");
    r.periodRecords = PeriodRecord::listFromJsonText(requireText(v[first + 11], type, "period_records"));
}
} // namespace planColumns

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::PeriodRecord)
Q_DECLARE_METATYPE(tarnu::PlanRecord)
