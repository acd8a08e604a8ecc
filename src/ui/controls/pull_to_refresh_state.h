#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The pull-to-refresh gesture of a list: pulling the list down past its top arms a
// refresh once the pull reaches the threshold; letting go while armed starts one. The
// spinner stays until the owner says the reload has ended; pulls during a refresh
// start nothing.
class PullToRefreshState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY thresholdChanged)
    Q_PROPERTY(double pullDistance READ pullDistance NOTIFY pullChanged)
    // How far towards the threshold the pull is, from 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY pullChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY pullChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static constexpr double defaultThreshold = 72;

    explicit PullToRefreshState(QObject *parent = nullptr);

    double threshold() const { return m_threshold; }
    void setThreshold(double threshold);
    double pullDistance() const { return m_pull; }
    double progress() const;
    bool armed() const;
    bool refreshing() const { return m_refreshing; }

    // The list stands `distance` px below its top (0 or less: not pulled).
    Q_INVOKABLE void pull(double distance);
    // The pointer let go: starts a refresh when armed; answers whether it did.
    Q_INVOKABLE bool release();
    // The reload has ended: the spinner goes.
    Q_INVOKABLE void finish();
    // Starts a refresh without a gesture (a refresh button, a keyboard shortcut).
    Q_INVOKABLE bool trigger();

signals:
    void thresholdChanged();
    void pullChanged();
    void refreshingChanged();
    // The owner reloads now and calls finish() when done.
    void refreshRequested();

private:
    double m_threshold = defaultThreshold;
    double m_pull = 0;
    bool m_refreshing = false;
};

} // namespace tarnu
