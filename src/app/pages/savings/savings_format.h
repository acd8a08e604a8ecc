#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The figures and texts the savings screens share: amount input, progress towards the
// target, the remaining amount and the entry dates. In QML the singleton
// `SavingsFormat`.
class SavingsFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A typed amount: trimmed, then an optional sign and decimal digits with at most
    // one point ("12", "12.", ".5"), read as a finite number. No exponent, no grouping,
    // no "inf" or "nan". None for anything else.
    static std::optional<double> parseAmount(const QString &text);
    // parseAmount, and greater than 0.
    static std::optional<double> parsePositiveAmount(const QString &text);

    // 0 when the target is 0 or less, else current / target within 0..1.
    Q_INVOKABLE static double progress(double current, double target);
    // "66.7%".
    Q_INVOKABLE static QString progressText(double progress);
    // What is still missing: target - current when the target is greater, else 0.
    Q_INVOKABLE static double remaining(double current, double target);
    // The local date of a moment: the year as a plain number, "-", two-digit month,
    // "-", two-digit day ("2025-03-01", "987-03-01").
    Q_INVOKABLE static QString formatSavingsDate(qint64 epochMs);
    // The moment on `day` at the hour and minute of `previousMs`, seconds 0.
    static qint64 momentOnDay(qint64 previousMs, const QDate &day);
    // The picker's range: 1970-01-01 to the local day of `nowMs` plus 3,650 days.
    static QDate firstPickableDay() { return QDate(1970, 1, 1); }
    static QDate lastPickableDay(qint64 nowMs);
};

} // namespace tarnu
