#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace tarnu {

// The screen a permission flow runs for: whether it is still shown, and the frame's
// explanation dialog. The answer is true for continue, false for cancel and none when
// the dialog was dismissed or the screen went away while it was open.
class IPermissionPromptContext
{
public:
    virtual ~IPermissionPromptContext() = default;
    virtual bool isMounted() const = 0;
    virtual QCoro::Task<std::optional<bool>> showNotificationExplanation() = 0;
};

// One answer that arrives later, from QML or from the screen going away. Held by a
// shared pointer, so a flow waiting on it outlives the screen that owns it.
class PromptAnswer : public QObject
{
    Q_OBJECT

public:
    // Settles once; later calls are ignored.
    void settle(std::optional<bool> value);
    bool isSettled() const { return m_settled; }
    std::optional<bool> value() const { return m_value; }
    // Waits until settled (at once when it already is).
    static QCoro::Task<std::optional<bool>> wait(std::shared_ptr<PromptAnswer> answer);

signals:
    void settled();

private:
    bool m_settled = false;
    std::optional<bool> m_value;
};

// A context without a screen: always mounted, and any dialog counts as dismissed.
// The shell's launch prompt uses it; at launch no dialog is shown.
class HeadlessPromptContext : public IPermissionPromptContext
{
public:
    bool isMounted() const override { return true; }
    QCoro::Task<std::optional<bool>> showNotificationExplanation() override { co_return std::nullopt; }
};

} // namespace tarnu
