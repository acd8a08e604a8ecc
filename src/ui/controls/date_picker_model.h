#pragma once

#include <QDate>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The calendar of the date picker dialog: a month grid from Monday to Sunday, the
// selected day, and the first and last days that can be chosen. Days outside the
// range show but cannot be chosen; the month arrows stop at the range's months; the
// year list holds the range's years. An initial day outside the range starts at the
// nearest end of it; a last day before the first is taken as the first (a one-day
// range), with a log line, so the dialog still opens.
class DatePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDate firstDate READ firstDate WRITE setFirstDate NOTIFY rangeChanged)
    Q_PROPERTY(QDate lastDate READ lastDate WRITE setLastDate NOTIFY rangeChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY selectedDateChanged)
    // The selected day as "yyyy-MM-dd" (QML's Date has no plain calendar day).
    Q_PROPERTY(QString selectedIso READ selectedIso NOTIFY selectedDateChanged)
    Q_PROPERTY(int selectedYear READ selectedYear NOTIFY selectedDateChanged)
    Q_PROPERTY(int selectedMonth READ selectedMonth NOTIFY selectedDateChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY selectedDateChanged)
    Q_PROPERTY(int displayedYear READ displayedYear NOTIFY displayedMonthChanged)
    Q_PROPERTY(int displayedMonth READ displayedMonth NOTIFY displayedMonthChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY displayedMonthChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY displayedMonthChanged)
    // 42 cells (six weeks, Monday first): {day, iso, inMonth, enabled, selected, today};
    // days of the neighbouring months have day 0 and show nothing.
    Q_PROPERTY(QVariantList days READ days NOTIFY gridChanged)
    Q_PROPERTY(QVariantList years READ years NOTIFY rangeChanged)

public:
    static constexpr int gridCells = 42;

    explicit DatePickerModel(QObject *parent = nullptr);

    QDate firstDate() const { return m_first; }
    void setFirstDate(const QDate &date);
    QDate lastDate() const { return m_last; }
    void setLastDate(const QDate &date);
    QDate selectedDate() const { return m_selected; }
    QString selectedIso() const { return m_selected.toString(Qt::ISODate); }
    int selectedYear() const { return m_selected.year(); }
    int selectedMonth() const { return m_selected.month(); }
    int selectedDay() const { return m_selected.day(); }
    int displayedYear() const { return m_displayed.year(); }
    int displayedMonth() const { return m_displayed.month(); }
    bool canGoPrevious() const;
    bool canGoNext() const;
    QVariantList days() const;
    QVariantList years() const;

    // Sets the whole range and the initial day at once (the dialog's arguments);
    // an invalid initial day starts at today, clamped into the range.
    Q_INVOKABLE void setup(const QDate &initialDate, const QDate &firstDate, const QDate &lastDate);
    // The same with days as "yyyy-MM-dd" (empty or malformed: none).
    Q_INVOKABLE void setupIso(const QString &initialDate, const QString &firstDate, const QString &lastDate);
    // Chooses the day of a grid cell (0 to 41); false for blank or out-of-range cells.
    Q_INVOKABLE bool selectCell(int index);
    // Whether a day can be chosen.
    Q_INVOKABLE bool isSelectable(const QDate &date) const;
    // Chooses a day in the range; answers false (and changes nothing) outside it.
    Q_INVOKABLE bool select(const QDate &date);
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // Shows a month of a year of the range (the year list); the month is kept when it
    // lies in the range, else the nearest month of the range is shown.
    Q_INVOKABLE void showYear(int year);
    // The first cell of the grid: the Monday on or before the displayed month's first day.
    QDate gridStart() const;
    // The shown month as a title in a catalogue locale ("zh_CN", "zh_TW", "en_US"):
    // "2025年3月", "March 2025".
    Q_INVOKABLE QString monthTitle(const QString &localeName) const;
    // A day as the dialog's heading: "3月3日 周一", "Mon, Mar 3".
    static QString dayTitle(const QDate &date, const QString &localeName);
    // The selected day as the heading.
    Q_INVOKABLE QString selectedTitle(const QString &localeName) const { return dayTitle(m_selected, localeName); }
    // The day "today" is marked on; tests pin it.
    void setToday(const QDate &today);

signals:
    void rangeChanged();
    void selectedDateChanged();
    void displayedMonthChanged();
    void gridChanged();

private:
    void normaliseRange();
    void showMonthOf(const QDate &date);
    QDate clampToRange(const QDate &date) const;
    static QDate monthStart(const QDate &date) { return QDate(date.year(), date.month(), 1); }

    QDate m_first;
    QDate m_last;
    QDate m_selected;
    QDate m_displayed; // the first day of the shown month
    QDate m_today;
};

} // namespace tarnu
