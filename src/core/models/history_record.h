#pragma once

#include "core/models/investment_params.h"
#include "core/models/plan_record.h"
#include "core/models/record_fields.h"
#include "core/sql_row.h"
#include "core/utils/ordered_json.h"

#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>

namespace tarnu {

// One saved calculator run, keyed by the moment of the calculation.
struct HistoryRecord
{
    Q_GADGET
    Q_PROPERTY(qint64 timestamp MEMBER timestamp CONSTANT)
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

public:
    qint64 timestamp = 0; // milliseconds; the record's identity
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

    InvestmentParams params() const;

    // The camelCase form (booleans true/false, rows as objects). Never stored.
    OrderedJsonObject toJson() const;

    // Reads a row strictly: timestamp and periods_needed integers, the amounts numbers,
    // a flag set exactly by the number 1, period_records a JSON array of rows.
    // Throws RecordTypeError.
    static HistoryRecord fromRow(const SqlRow &row);

    SqlRow toRow() const;

    bool operator==(const HistoryRecord &other) const = default;
};

size_t qHash(const HistoryRecord &record, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::HistoryRecord)
