#pragma once

#include <QString>

#include <stdexcept>

namespace tarnu {

// A row map that a strict record reader cannot take: a required column is absent or
// holds a value of the wrong type. Data-access operations log it and pass it on.
class RecordTypeError : public std::runtime_error
{
public:
    explicit RecordTypeError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

} // namespace tarnu
