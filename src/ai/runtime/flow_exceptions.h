#pragma once

#include "core/utils/ordered_json.h"

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace tarnu {

// A failed model call of a flow (or a flow's own failure).
class FlowException : public std::runtime_error
{
public:
    explicit FlowException(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A flow needs an answer from the user: the question, suggested answers, the type of
// the strategy that goes on and what it needs to go on.
class FlowInterruptedException : public std::runtime_error
{
public:
    FlowInterruptedException(QString message, QStringList options, QString flowType, OrderedJsonObject state)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message))
        , m_options(std::move(options))
        , m_flowType(std::move(flowType))
        , m_state(std::move(state))
    {}

    const QString &message() const { return m_message; }
    const QStringList &options() const { return m_options; }
    const QString &flowType() const { return m_flowType; }
    const OrderedJsonObject &state() const { return m_state; }

private:
    QString m_message;
    QStringList m_options;
    QString m_flowType;
    OrderedJsonObject m_state;
};

// A record read from the model's JSON with a value of the wrong kind.
class FlowRecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tarnu
