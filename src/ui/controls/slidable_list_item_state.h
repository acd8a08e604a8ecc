#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarnu {

// The dragging and snapping of a list row that slides left to uncover its action
// buttons. The panel is 74 px per action; the content follows the drag between 0 and
// 1.2 × the panel width to the left. A release faster than 300 px/s decides by its
// direction, a slower one by whether the row is past half the panel. Opening and
// closing animate over 200 ms, easing out. A row without actions never moves or opens.
class SlidableListItemState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int actionCount READ actionCount WRITE setActionCount NOTIFY actionCountChanged)
    Q_PROPERTY(double panelWidth READ panelWidth NOTIFY actionCountChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    static constexpr double actionWidth = 74;
    static constexpr double overdragFactor = 1.2;
    static constexpr double flingVelocity = 300;
    static constexpr int animationMs = 200;
    // Moves older than this before the release no longer count for its velocity.
    static constexpr qint64 velocityWindowMs = 100;

    using TimeSource = std::function<qint64()>;

    explicit SlidableListItemState(QObject *parent = nullptr);

    int actionCount() const { return m_actionCount; }
    void setActionCount(int count);
    double panelWidth() const { return m_actionCount * actionWidth; }
    double offset() const { return m_offset; }
    bool isOpen() const { return m_open; }
    bool dragging() const { return m_dragging; }
    bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }

    // Horizontal drag start: a running snap stops where it is.
    Q_INVOKABLE void dragStart();
    // Horizontal movement since the last update (negative: to the left).
    Q_INVOKABLE void dragUpdate(double dx);
    // Release with its horizontal velocity in px/s (negative: to the left).
    Q_INVOKABLE void dragEnd(double velocity);
    // Release with the velocity measured from the recent moves.
    Q_INVOKABLE void release();
    // The velocity of the moves in the last 100 ms before now, in px/s.
    double trackedVelocity() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    // A tap on the content: an open row closes and the tap goes no further (true);
    // a closed row lets the content have it (false).
    Q_INVOKABLE bool handleContentTap();
    // An action button was tapped: the row starts closing, then the caller runs the
    // action once; false when the row is not open (the buttons take no taps then).
    Q_INVOKABLE bool handleActionTap();

    // Tests: the monotonic milliseconds the velocity is measured with.
    void setTimeSource(TimeSource source);

signals:
    void actionCountChanged();
    void offsetChanged();
    void isOpenChanged();
    void draggingChanged();

private:
    struct Sample
    {
        qint64 timeMs;
        double position; // the sum of all moves of this drag
    };

    void setOffset(double offset);
    void setOpen(bool open);
    void animateTo(double target);
    qint64 now() const;

    int m_actionCount = 0;
    double m_offset = 0;
    bool m_open = false;
    bool m_dragging = false;
    double m_dragPosition = 0;
    QList<Sample> m_samples;
    QVariantAnimation m_animation;
    QElapsedTimer m_elapsed;
    TimeSource m_timeSource;
};

} // namespace tarnu
