#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace tarnu {

// A process-wide counter that announces "something of this kind changed". Its value
// only grows and means nothing by itself; listeners are told at once, in the order
// they were added, before increment() returns. A listener added during an
// announcement is not called for it; one removed during it is not called any more.
class ChangeCounter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 value READ value NOTIFY valueChanged)

public:
    using Listener = std::function<void()>;

    qint64 value() const { return m_value; }
    void increment();

    // Adds a listener; it stays until removeListener() or, when a context is given,
    // until the context object is destroyed.
    QMetaObject::Connection addListener(Listener listener);
    QMetaObject::Connection addListener(const QObject *context, Listener listener);
    static bool removeListener(const QMetaObject::Connection &connection);

signals:
    void valueChanged();

private:
    qint64 m_value = 0;
};

} // namespace tarnu
