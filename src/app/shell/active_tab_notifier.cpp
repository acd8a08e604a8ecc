/*
 * Process-wide holder of the visible tab index; it signals listeners only when the stored value
 * actually changes.
 */
#include "app/shell/active_tab_notifier.h"

namespace tarnu {

ActiveTabNotifier &ActiveTabNotifier::instance()
{
    static ActiveTabNotifier notifier;
    return notifier;
}

void ActiveTabNotifier::setValue(int value)
{
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged(value);
}

} // namespace tarnu
