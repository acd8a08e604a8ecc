#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The period picker of the book screen: a month on two wheels (ten years around the
// current one), or a range of days set by presets or two date fields, at most 365
// whole days long. Starts from the screen's period each time it opens.
class MonthPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool rangeMode READ rangeMode WRITE setRangeMode NOTIFY modeChanged)
    Q_PROPERTY(int wheelYear READ wheelYear NOTIFY wheelChanged)
    Q_PROPERTY(int wheelMonth READ wheelMonth NOTIFY wheelChanged)
    Q_PROPERTY(int yearIndex READ yearIndex NOTIFY wheelChanged)
    Q_PROPERTY(int monthIndex READ monthIndex NOTIFY wheelChanged)
    Q_PROPERTY(QStringList years READ years CONSTANT)
    Q_PROPERTY(QStringList months READ months CONSTANT)
    Q_PROPERTY(double startMs READ startMs NOTIFY rangeChanged)
    Q_PROPERTY(double endMs READ endMs NOTIFY rangeChanged)
    Q_PROPERTY(QString startText READ startText NOTIFY rangeChanged)
    Q_PROPERTY(QString endText READ endText NOTIFY rangeChanged)
    // yyyy-MM-dd of the range's ends, for the date picker.
    Q_PROPERTY(QString startIso READ startText NOTIFY rangeChanged)
    Q_PROPERTY(QString endIso READ endText NOTIFY rangeChanged)
    Q_PROPERTY(bool editingStart READ editingStart WRITE setEditingStart NOTIFY editingChanged)
    Q_PROPERTY(bool validRange READ validRange NOTIFY rangeChanged)
    // The date fields' bounds: 1 January five years back to today.
    Q_PROPERTY(QString firstSelectableIso READ firstSelectableIso CONSTANT)
    Q_PROPERTY(QString lastSelectableIso READ lastSelectableIso CONSTANT)

public:
    static constexpr int yearsBack = 5;
    static constexpr int yearCount = 10;

    explicit MonthPickerModel(QObject *parent = nullptr);

    // The screen's period: year and month, whether a range shows, and its ends (ms, or
    // -1 / NaN when absent, which stand for now).
    Q_INVOKABLE void start(int year, int month, bool customRange, double startMs, double endMs);

    bool rangeMode() const { return m_rangeMode; }
    void setRangeMode(bool range);
    int wheelYear() const { return m_wheelYear; }
    int wheelMonth() const { return m_wheelMonth; }
    int yearIndex() const { return m_wheelYear - firstYear(); }
    int monthIndex() const { return m_wheelMonth - 1; }
    QStringList years() const;
    QStringList months() const;
    double startMs() const { return double(m_start.toMSecsSinceEpoch()); }
    double endMs() const { return double(m_end.toMSecsSinceEpoch()); }
    QString startText() const;
    QString endText() const;
    bool editingStart() const { return m_editingStart; }
    void setEditingStart(bool start);
    bool validRange() const;
    QString firstSelectableIso() const;
    QString lastSelectableIso() const;
    QDateTime rangeStart() const { return m_start; }
    QDateTime rangeEnd() const { return m_end; }

    // The wheels' middle entries (also while a wheel turns); out-of-range indices are ignored.
    Q_INVOKABLE void setYearIndex(int index);
    Q_INVOKABLE void setMonthIndex(int index);
    // n months back to today (see AccountingPeriod::preset).
    Q_INVOKABLE void applyPreset(int months);
    // Both ends become the current moment.
    Q_INVOKABLE void clearCustom();
    // A day picked for the start ("yyyy-MM-dd", at 00:00); an end before it moves to it.
    Q_INVOKABLE void pickStart(const QString &iso);
    // A day picked for the end, at 00:00; the start stays.
    Q_INVOKABLE void pickEnd(const QString &iso);
    // The choice to report: {kind: "month", year, month} or {kind: "range", startMs,
    // endMs}; an empty map while the range is invalid (nothing to report).
    Q_INVOKABLE QVariantMap confirm() const;

signals:
    void modeChanged();
    void wheelChanged();
    void rangeChanged();
    void editingChanged();

private:
    int firstYear() const;

    int m_currentYear;
    bool m_rangeMode = false;
    int m_wheelYear;
    int m_wheelMonth;
    QDateTime m_start;
    QDateTime m_end;
    bool m_editingStart = true;
};

} // namespace tarnu
