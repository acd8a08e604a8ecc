#pragma once

#include <exception>

namespace tarnu {

// A withdrawal would take a savings plan below zero. Callers tell it by its type; it
// carries nothing else.
class SavingsPlanBalanceException : public std::exception
{
public:
    const char *what() const noexcept override { return "SavingsPlanBalanceException"; }
};

} // namespace tarnu
