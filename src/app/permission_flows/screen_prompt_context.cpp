#include "app/permission_flows/screen_prompt_context.h"

#include <QTimer>

namespace tarnu {

ScreenQuestion::~ScreenQuestion()
{
    // Given from the event loop, so the waiting flow finds its screen already gone.
    if (auto answer = std::move(m_pending))
        QTimer::singleShot(0, [answer] { answer->settle(std::nullopt); });
}

QCoro::Task<std::optional<bool>> ScreenQuestion::ask()
{
    if (m_pending)
        m_pending->settle(std::nullopt);
    auto answer = std::make_shared<PromptAnswer>();
    m_pending = answer;
    emit requested();
    // `this` may be gone once the answer arrives: only the answer is touched.
    co_return co_await PromptAnswer::wait(answer);
}

void ScreenQuestion::answer(const QVariant &value)
{
    if (!m_pending)
        return;
    auto pending = std::move(m_pending);
    m_pending.reset();
    if (value.isValid() && !value.isNull())
        pending->settle(value.toBool());
    else
        pending->settle(std::nullopt);
}

QCoro::Task<std::optional<bool>> ScreenPromptContext::showNotificationExplanation()
{
    QPointer<ScreenQuestion> prompt = m_prompt;
    if (!m_screen || !prompt)
        co_return std::nullopt;
    co_return co_await prompt->ask();
}

} // namespace tarnu
