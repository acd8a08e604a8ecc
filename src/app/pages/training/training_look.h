#pragma once

#include <QColor>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The rules the training screens share: the icon table, the plan colour rule, the
// palette, percentages, target minutes and the month grid. In QML the singleton
// `TrainingLook`.
class TrainingLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList icons READ icons CONSTANT)
    Q_PROPERTY(QStringList palette READ palette CONSTANT)

public:
    static constexpr QRgb fallbackColor = 0xFF4A90D9;

    using QObject::QObject;

    // The twelve icons a plan may carry, in the picker's order: {name, label}.
    static QVariantList icons();
    // The icon drawn for a plan's icon name: the name itself when it is in the table,
    // else fitness_center.
    Q_INVOKABLE static QString iconOf(const QString &name);
    // The eight colours of the picker.
    static QStringList palette();
    // A stored colour text: the first "#" becomes "0xFF", then "0x"/"0X" and hexadecimal
    // digits, or decimal digits, give the number whose bits 24-31, 16-23, 8-15 and 0-7
    // are alpha, red, green and blue. Anything else, or a number past 64 bits, gives
    // 0xFF4A90D9.
    Q_INVOKABLE static QColor colorOf(const QString &text);

    // A whole percentage, halves up: 100 * done / target, 0 for a target of 0 or less.
    static qint64 percent(qint64 done, qint64 target);
    // The target minutes typed: trimmed, optional sign, decimal digits, at least 1.
    // None for anything else (empty, "4.5", "abc", "-5", "0", past 64 bits).
    static std::optional<qint64> parseTargetMinutes(const QString &text);

    // The month's grid, Monday first: as many leading blanks as the weekday of day 1
    // minus one, then the days, then trailing blanks to a full row.
    struct MonthShape
    {
        int leadingBlanks = 0;
        int days = 0;
        int rows = 0;
    };
    static MonthShape monthShape(int year, int month);

    // A check-in status by name ("completed", "partial", "skipped", anything else for
    // none): its colour and its word.
    Q_INVOKABLE static QColor statusColor(const QString &status);
    Q_INVOKABLE static QString statusLabel(const QString &status);
    // The stars of a rating.
    Q_INVOKABLE static QColor starColor() { return QColor(0xFF, 0xB3, 0x00); }

    // "2024年3月5日" of a "yyyy-MM-dd" text; "" for anything else.
    Q_INVOKABLE static QString dayTitle(const QString &iso);
    // "2024年3月5日".
    static QString formatDay(const QDate &day);
    // "yyyy-MM-dd", the form of a check-in's date.
    static QString dateText(const QDate &day);
};

} // namespace tarnu
