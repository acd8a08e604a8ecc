/*
 * Drives a row that swipes to reveal actions. The drag calls move the offset between 0 and -1.2
 * panel widths and record timed samples, so that release can estimate a velocity. open() or
 * close() then snap through a QVariantAnimation whose values feed setOffset. isOpen changes when a
 * snap starts, not when it lands.
 */
#include "ui/controls/slidable_list_item_state.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>

namespace tarnu {

namespace {

// The standard ease-out curve: a cubic Bézier through (0, 0), (0.58, 1).
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

SlidableListItemState::SlidableListItemState(QObject *parent)
    : QObject(parent)
{
    m_elapsed.start();
    m_animation.setDuration(animationMs);
    m_animation.setEasingCurve(easeOut());
    // Every animation frame goes through setOffset, so offsetChanged fires for snaps and drags
    // alike.
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setOffset(value.toDouble()); });
}

void SlidableListItemState::setActionCount(int count)
{
    count = std::max(0, count);
    if (count == m_actionCount)
        return;
    m_actionCount = count;
    emit actionCountChanged();
    if (m_actionCount == 0) {
        // Nothing left to uncover: the row rests closed.
        m_animation.stop();
        setOpen(false);
        setOffset(0);
    } else if (m_offset < -overdragFactor * panelWidth()) {
        setOffset(-overdragFactor * panelWidth());
    }
}

void SlidableListItemState::dragStart()
{
    m_animation.stop();
    m_samples.clear();
    m_dragPosition = 0;
    m_samples.append({now(), 0});
    if (!m_dragging) {
        m_dragging = true;
        emit draggingChanged();
    }
}

void SlidableListItemState::dragUpdate(double dx)
{
    m_dragPosition += dx;
    const qint64 time = now();
    m_samples.append({time, m_dragPosition});
    // Keep only what a release could still measure.
    while (m_samples.size() > 2 && m_samples.first().timeMs < time - velocityWindowMs)
        m_samples.removeFirst();
    // The offset follows dx directly within its range, so a rightward drag on a closed row stays
    // at 0.
    setOffset(std::clamp(m_offset + dx, -overdragFactor * panelWidth(), 0.0));
}

void SlidableListItemState::dragEnd(double velocity)
{
    if (m_dragging) {
        m_dragging = false;
        emit draggingChanged();
    }
    m_samples.clear();
    // A fling decides by direction whatever the offset. A slow release opens only past half the
    // panel, which is beyond -74 with two actions.
    if (velocity < -flingVelocity)
        open();
    else if (velocity > flingVelocity)
        close();
    else if (m_offset < -(panelWidth() / 2))
        open();
    else
        close();
}

void SlidableListItemState::release()
{
    dragEnd(trackedVelocity());
}

double SlidableListItemState::trackedVelocity() const
{
    const qint64 time = now();
    QList<Sample> recent;
    // Filtered again against the release time, since the pointer may have rested after its last
    // move.
    for (const Sample &sample : m_samples) {
        if (sample.timeMs >= time - velocityWindowMs)
            recent.append(sample);
    }
    if (recent.size() < 2)
        return 0; // the pointer rested before letting go
    const Sample &first = recent.first();
    const Sample &last = recent.last();
    const qint64 span = last.timeMs - first.timeMs;
    if (span <= 0)
        return 0;
    // Positions -10 at 1000 ms and -40 at 1060 ms give -30 × 1000 / 60 = -500 px/s, a fling that
    // opens.
    return (last.position - first.position) * 1000.0 / double(span);
}

void SlidableListItemState::open()
{
    // A row without actions cannot open, so it snaps closed instead.
    if (m_actionCount == 0) {
        close();
        return;
    }
    setOpen(true);
    animateTo(-panelWidth());
}

void SlidableListItemState::close()
{
    setOpen(false);
    animateTo(0);
}

bool SlidableListItemState::handleContentTap()
{
    if (!m_open)
        return false;
    close();
    return true;
}

bool SlidableListItemState::handleActionTap()
{
    if (!m_open)
        return false;
    close();
    return true;
}

void SlidableListItemState::setTimeSource(TimeSource source)
{
    m_timeSource = std::move(source);
}

void SlidableListItemState::setOffset(double offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    emit offsetChanged();
}

void SlidableListItemState::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit isOpenChanged();
}

void SlidableListItemState::animateTo(double target)
{
    m_animation.stop();
    if (m_offset == target)
        return;
    m_animation.setStartValue(m_offset);
    m_animation.setEndValue(target);
    m_animation.start();
}

qint64 SlidableListItemState::now() const
{
    return m_timeSource ? m_timeSource() : m_elapsed.elapsed();
}

} // namespace tarnu
