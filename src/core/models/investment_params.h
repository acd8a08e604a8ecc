#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <cstddef>

namespace tarnu {

// The inputs of a compound-interest calculation.
struct InvestmentParams
{
    Q_GADGET
    Q_PROPERTY(double initialAmount MEMBER initialAmount CONSTANT)
    Q_PROPERTY(double contribution MEMBER contribution CONSTANT)
    Q_PROPERTY(double rate MEMBER rate CONSTANT)
    Q_PROPERTY(double targetAmount MEMBER targetAmount CONSTANT)
    Q_PROPERTY(bool contributionIsMonthly MEMBER contributionIsMonthly CONSTANT)
    Q_PROPERTY(bool rateIsMonthly MEMBER rateIsMonthly CONSTANT)
    Q_PROPERTY(bool targetIsWan MEMBER targetIsWan CONSTANT)

public:
    static constexpr double wan = 10000; // 万

    double initialAmount = 0;           // yuan invested at the start
    double contribution = 0;            // yuan added per contribution period
    double rate = 0;                    // percent per rate period (5 means 5 %)
    double targetAmount = 0;            // in yuan, or in units of 10,000 when targetIsWan
    bool contributionIsMonthly = false; // else once a year
    bool rateIsMonthly = false;         // else per year; also makes the period a month
    bool targetIsWan = false;

    // The target in yuan.
    double targetInYuan() const { return targetIsWan ? targetAmount * wan : targetAmount; }

    bool operator==(const InvestmentParams &other) const = default;
};

size_t qHash(const InvestmentParams &params, size_t seed = 0);

} // namespace tarnu

Q_DECLARE_METATYPE(tarnu::InvestmentParams)
