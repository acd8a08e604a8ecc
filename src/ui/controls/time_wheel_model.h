#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The hour and minute wheels of the time sheet: hours 0 to 23 and minutes 0 to 59,
// both turning round. Any hour and minute given (an hour of 25, a minute of 75, a
// negative one) is normalised through the minutes of the day, so 25:00 shows 01:00.
class TimeWheelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY timeChanged)
    Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY timeChanged)
    // "HH:mm".
    Q_PROPERTY(QString text READ text NOTIFY timeChanged)
    Q_PROPERTY(QStringList hourLabels READ hourLabels CONSTANT)
    Q_PROPERTY(QStringList minuteLabels READ minuteLabels CONSTANT)

public:
    static constexpr int minutesPerDay = 24 * 60;

    explicit TimeWheelModel(QObject *parent = nullptr);

    int hour() const { return m_minutes / 60; }
    int minute() const { return m_minutes % 60; }
    void setHour(int hour);
    void setMinute(int minute);
    QString text() const;
    QStringList hourLabels() const;
    QStringList minuteLabels() const;

    Q_INVOKABLE void setTime(int hour, int minute);
    // Minutes since midnight of any hour and minute, folded into one day.
    static int normalisedMinutes(qint64 hour, qint64 minute);

signals:
    void timeChanged();

private:
    int m_minutes = 0;
};

} // namespace tarnu
