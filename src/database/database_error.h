#pragma once

#include <QString>

#include <stdexcept>

namespace tarnu {

// Every failure of the database layer: SQLite's result code and message.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(int code, const QString &message)
        : std::runtime_error(message.toStdString())
        , m_code(code)
        , m_message(message)
    {}
    explicit DatabaseError(const QString &message)
        : DatabaseError(-1, message)
    {}

    // SQLite's extended result code, or -1 for errors raised by this layer.
    int code() const { return m_code; }
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};

} // namespace tarnu
