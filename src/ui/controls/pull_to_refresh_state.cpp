/*
 * Tracks a pull-to-refresh gesture. pull() stores a distance clamped to zero or more, and armed()
 * and progress() derive from it and the threshold. release() or trigger() start a refresh, which
 * finish() ends.
 */
#include "ui/controls/pull_to_refresh_state.h"

#include <algorithm>
#include <cmath>

namespace tarnu {

PullToRefreshState::PullToRefreshState(QObject *parent)
    : QObject(parent)
{}

void PullToRefreshState::setThreshold(double threshold)
{
    // A threshold of nothing would refresh on every touch.
    if (!std::isfinite(threshold) || threshold < 1)
        threshold = 1;
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    emit thresholdChanged();
    // Also pullChanged, because progress and armed both depend on the threshold.
    emit pullChanged();
}

double PullToRefreshState::progress() const
{
    // The threshold is at least 1, so this never divides by zero; a pull of 36 with threshold 72
    // gives 0.5, and 100 gives 1.
    return std::clamp(m_pull / m_threshold, 0.0, 1.0);
}

bool PullToRefreshState::armed() const
{
    return !m_refreshing && m_pull >= m_threshold;
}

void PullToRefreshState::pull(double distance)
{
    if (!std::isfinite(distance) || distance < 0)
        distance = 0;
    if (distance == m_pull)
        return;
    m_pull = distance;
    emit pullChanged();
}

bool PullToRefreshState::release()
{
    // Read before the pull is reset, since a zero pull would disarm it.
    const bool start = armed();
    pull(0);
    if (start)
        return trigger();
    return false;
}

void PullToRefreshState::finish()
{
    if (!m_refreshing)
        return;
    m_refreshing = false;
    emit refreshingChanged();
    emit pullChanged();
}

bool PullToRefreshState::trigger()
{
    if (m_refreshing)
        return false;
    m_refreshing = true;
    emit refreshingChanged();
    emit pullChanged();
    emit refreshRequested();
    return true;
}

} // namespace tarnu
