#pragma once

#include "app/permission_flows/permission_prompt_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <memory>
#include <optional>

namespace tarnu {

// A yes/no question a view model puts to its screen (the notification explanation, a
// delete confirmation): ask() raises `requested`, QML opens the dialog and hands its
// answer to answer(). A dialog still open when the owner goes gives no answer.
class ScreenQuestion : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ScreenQuestion() override;

    // True for continue, false for cancel, none when dismissed. A second question
    // while one is open settles the first as dismissed.
    QCoro::Task<std::optional<bool>> ask();
    // The dialog closed: true, false, or undefined/null when dismissed.
    void answer(const QVariant &value);
    bool isAsking() const { return m_pending != nullptr; }

signals:
    void requested();

private:
    std::shared_ptr<PromptAnswer> m_pending;
};

// A screen as a permission flow sees it; holds the screen weakly, so a flow that
// outlives the screen finds it unmounted instead of touching freed memory.
class ScreenPromptContext : public IPermissionPromptContext
{
public:
    // Without a question every explanation counts as dismissed.
    ScreenPromptContext(QObject *screen, ScreenQuestion *prompt = nullptr)
        : m_screen(screen)
        , m_prompt(prompt)
    {}
    bool isMounted() const override { return !m_screen.isNull(); }
    QCoro::Task<std::optional<bool>> showNotificationExplanation() override;

private:
    QPointer<QObject> m_screen;
    QPointer<ScreenQuestion> m_prompt;
};

} // namespace tarnu
