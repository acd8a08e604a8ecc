#pragma once

#include <QColor>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// The short messages at the bottom of the window; in QML the singleton `SnackBar`,
// drawn by the one `SnackBarHost` of the window. One message at a time, each for its
// duration (4 s unless told): a new message replaces the one on screen (after a short
// pause, so the host can animate the change) and whatever was waiting. A message
// belongs to the screen that showed it: leaving that screen drops it.
class SnackBarController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SnackBar)
    QML_SINGLETON
    Q_PROPERTY(QString message READ message NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    // The shown message's own background, or an invalid colour for the host's default.
    Q_PROPERTY(QColor background READ background NOTIFY currentChanged)
    Q_PROPERTY(bool hasBackground READ hasBackground NOTIFY currentChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingCountChanged)

public:
    static constexpr int defaultDurationMs = 4000;
    // The pause between one message leaving and the next arriving.
    static constexpr int changeoverMs = 250;

    // No default: QML must build the singleton through create(), so that it is the
    // process-wide instance.
    explicit SnackBarController(QObject *parent);

    QString message() const { return m_current.text; }
    QString actionLabel() const { return m_current.actionLabel; }
    QColor background() const { return m_current.background; }
    bool hasBackground() const { return m_current.background.isValid(); }
    bool shown() const { return m_shown; }
    int pendingCount() const { return int(m_queue.size()); }

    // Shows a message in place of the shown and the waiting one; an optional action
    // button runs `onAction` and hides the message; an optional background colour
    // replaces the host's. Blank messages are not shown. Answers the message's id (0
    // when dropped).
    Q_INVOKABLE int show(const QString &text, int durationMs = defaultDurationMs,
                         const QString &actionLabel = QString(), const QJSValue &onAction = QJSValue(),
                         const QColor &background = QColor());
    // The shown message goes now; the next one follows after the changeover.
    Q_INVOKABLE void dismiss();
    // The action button of the shown message was pressed.
    Q_INVOKABLE void triggerAction();
    // Drops the shown and the waiting message (a window closing, the screen changing).
    Q_INVOKABLE void clear();

    static SnackBarController *instance();
    static void setInstance(SnackBarController *controller);
    static SnackBarController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    void currentChanged();
    void shownChanged();
    void pendingCountChanged();
    // A message's action button was pressed (C++ callers listen by id).
    void actionTriggered(int id);

private:
    struct Entry
    {
        int id = 0;
        QString text;
        int durationMs = defaultDurationMs;
        QString actionLabel;
        QJSValue onAction;
        QColor background;
    };

    void showNext();
    void setShown(bool shown);

    QList<Entry> m_queue;
    Entry m_current;
    bool m_shown = false;
    int m_nextId = 1;
    QTimer m_durationTimer;
    QTimer m_changeoverTimer;
};

} // namespace tarnu
