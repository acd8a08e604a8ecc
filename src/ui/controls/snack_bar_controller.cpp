/*
 * Shows one snack-bar message at a time for QML. show() replaces any waiting message with the
 * newest one. dismiss() hides the bar and starts a changeover timer, and its timeout shows the
 * waiting entry, so the old bar leaves before the new one appears. A duration timer dismisses each
 * shown message.
 */
#include "ui/controls/snack_bar_controller.h"

#include "core/logging.h"

#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>

namespace tarnu {

namespace {
// A QPointer goes null when its controller is destroyed, so create() then builds a fresh one.
QPointer<SnackBarController> &processInstance()
{
    static QPointer<SnackBarController> controller;
    return controller;
}
} // namespace

SnackBarController::SnackBarController(QObject *parent)
    : QObject(parent)
{
    m_durationTimer.setSingleShot(true);
    m_changeoverTimer.setSingleShot(true);
    m_changeoverTimer.setInterval(changeoverMs);
    connect(&m_durationTimer, &QTimer::timeout, this, &SnackBarController::dismiss);
    connect(&m_changeoverTimer, &QTimer::timeout, this, &SnackBarController::showNext);
}

int SnackBarController::show(const QString &text, int durationMs, const QString &actionLabel, const QJSValue &onAction,
                             const QColor &background)
{
    if (text.trimmed().isEmpty())
        return 0;
    Entry entry;
    entry.id = m_nextId++;
    entry.text = text;
    // At least a moment on screen, and never beyond what a timer can wait.
    entry.durationMs = std::clamp(durationMs, 500, 60 * 60 * 1000);
    entry.actionLabel = actionLabel;
    entry.onAction = onAction;
    entry.background = background;
    // Only the newest message counts: an older one, shown or waiting, would be stale.
    m_queue = {entry};
    emit pendingCountChanged();
    // While a bar is up, the new entry waits for the changeover that dismiss starts. While a
    // changeover runs, its timeout shows the entry. Only an idle controller shows it at once.
    if (m_shown)
        dismiss();
    else if (!m_changeoverTimer.isActive())
        showNext();
    return entry.id;
}

void SnackBarController::dismiss()
{
    if (!m_shown)
        return;
    m_durationTimer.stop();
    setShown(false);
    m_changeoverTimer.start();
}

void SnackBarController::triggerAction()
{
    if (!m_shown || m_current.actionLabel.isEmpty())
        return;
    // Copied so the id and callback stay fixed whatever the signal's receivers do to the
    // controller.
    const Entry entry = m_current;
    dismiss();
    emit actionTriggered(entry.id);
    if (entry.onAction.isCallable()) {
        QJSValue callback = entry.onAction;
        const QJSValue result = callback.call();
        if (result.isError())
            qCWarning(lcUi).noquote() << "[SnackBar] Action failed:" << result.toString();
    }
}

void SnackBarController::clear()
{
    m_durationTimer.stop();
    m_changeoverTimer.stop();
    const bool hadQueue = !m_queue.isEmpty();
    m_queue.clear();
    setShown(false);
    if (hadQueue)
        emit pendingCountChanged();
}

void SnackBarController::showNext()
{
    if (m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    emit pendingCountChanged();
    emit currentChanged();
    setShown(true);
    m_durationTimer.start(m_current.durationMs);
}

void SnackBarController::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

SnackBarController *SnackBarController::instance()
{
    return processInstance();
}

void SnackBarController::setInstance(SnackBarController *controller)
{
    processInstance() = controller;
}

SnackBarController *SnackBarController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    SnackBarController *controller = instance();
    if (!controller) {
        controller = new SnackBarController(qmlEngine);
        setInstance(controller);
    }
    // Keeps the QML engine from deleting a controller that C++ also reaches through instance().
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

} // namespace tarnu
