/*
 * PromptAnswer settles at most once and emits settled; wait() returns at once when already
 * settled, otherwise suspends until that signal fires.
 */
#include "app/permission_flows/permission_prompt_context.h"

#include <QCoroSignal>

namespace tarnu {

void PromptAnswer::settle(std::optional<bool> value)
{
    if (m_settled)
        return;
    m_settled = true;
    m_value = value;
    emit settled();
}

QCoro::Task<std::optional<bool>> PromptAnswer::wait(std::shared_ptr<PromptAnswer> answer)
{
    // The shared pointer parameter keeps the answer alive across the suspension even if its owner
    // releases it.
    if (!answer->isSettled())
        co_await qCoro(answer.get(), &PromptAnswer::settled);
    co_return answer->value();
}

} // namespace tarnu
