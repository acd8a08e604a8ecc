/*
 * Keeps one time of day as minutes since midnight, and derives hour, minute and the "HH:mm" text
 * from it. Every setter goes through setTime, which folds any input into a single day and signals
 * only when the stored value changes.
 */
#include "ui/controls/time_wheel_model.h"

namespace tarnu {

TimeWheelModel::TimeWheelModel(QObject *parent)
    : QObject(parent)
{}

// Examples: hour 25, minute 75 gives 60 + 75 = 135, which reads as 02:15. Hour -1, minute 0 gives
// -60, then -60 + 1440 = 1380, which reads as 23:00.
int TimeWheelModel::normalisedMinutes(qint64 hour, qint64 minute)
{
    // Reduce each part first so the sum cannot overflow, then fold into one day.
    const qint64 total = (hour % 24) * 60 + (minute % minutesPerDay);
    return int(((total % minutesPerDay) + minutesPerDay) % minutesPerDay);
}

void TimeWheelModel::setTime(int hour, int minute)
{
    const int minutes = normalisedMinutes(hour, minute);
    // An unchanged time emits no timeChanged, so QML bindings are not woken for nothing.
    if (minutes == m_minutes)
        return;
    m_minutes = minutes;
    emit timeChanged();
}

void TimeWheelModel::setHour(int hour)
{
    // Keeps the current minute, so only the hour moves.
    setTime(hour, minute());
}

void TimeWheelModel::setMinute(int minute)
{
    setTime(hour(), minute);
}

QString TimeWheelModel::text() const
{
    return QStringLiteral("%1:%2").arg(hour(), 2, 10, QLatin1Char('0')).arg(minute(), 2, 10, QLatin1Char('0'));
}

QStringList TimeWheelModel::hourLabels() const
{
    QStringList labels;
    for (int h = 0; h < 24; ++h)
        labels.append(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')));
    return labels;
}

QStringList TimeWheelModel::minuteLabels() const
{
    QStringList labels;
    for (int m = 0; m < 60; ++m)
        labels.append(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    return labels;
}

} // namespace tarnu
