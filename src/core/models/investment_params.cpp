/*
 * Hashes an InvestmentParams over all seven inputs, the same members its defaulted operator==
 * compares.
 */
#include "core/models/investment_params.h"

#include <QHashFunctions>

namespace tarnu {

size_t qHash(const InvestmentParams &p, size_t seed)
{
    return qHashMulti(seed, p.initialAmount, p.contribution, p.rate, p.targetAmount, p.contributionIsMonthly,
                      p.rateIsMonthly, p.targetIsWan);
}

} // namespace tarnu
