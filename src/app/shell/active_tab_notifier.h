#pragma once

#include <QObject>

namespace tarnu {

// The index of the visible main tab: 0 tools, 1 plans, 2 assistant, 3 notes,
// 4 bookkeeping, 5 settings. Only the shell writes it; listeners hear of changes only.
class ActiveTabNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)

public:
    static ActiveTabNotifier &instance();

    int value() const { return m_value; }
    void setValue(int value);

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_value = 0;
};

} // namespace tarnu
