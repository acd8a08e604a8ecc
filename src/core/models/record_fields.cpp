/*
 * Turns row map values into fields through two families of readers. Lenient readers return none
 * for anything unusable. Strict readers throw RecordTypeError carrying the record, the column, the
 * expected type and the found one. Each type test checks null first, so an absent or NULL value is
 * never an integer, a number or text. Narrowing to int and truncating a double are range-checked
 * before any cast.
 */
#include "core/models/record_fields.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace tarnu::RecordFields {

namespace {

QString typeName(const QVariant &value)
{
    if (isNull(value))
        return QStringLiteral("null");
    return QString::fromLatin1(value.metaType().name());
}

[[noreturn]] void fail(const char *record, const char *column, const char *expected, const QVariant &value)
{
    // For example "Reminder: column hour must be an integer, not QString".
    throw RecordTypeError(
        QStringLiteral("%1: column %2 must be %3, not %4")
            .arg(QLatin1String(record), QLatin1String(column), QLatin1String(expected), typeName(value)));
}

} // namespace

bool isInteger(const QVariant &value)
{
    if (isNull(value))
        return false;
    // Bool is not listed, so a boolean is neither an integer nor, below, a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Only what fits a qint64 is an integer of ours.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    if (isInteger(value))
        return true;
    return !isNull(value) && (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float);
}

bool isText(const QVariant &value)
{
    return !isNull(value) && value.typeId() == QMetaType::QString;
}

bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

std::optional<qint64> truncatedDouble(double value)
{
    // 2^63 is exactly representable; every double below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    // 9.99 gives 9 and -9.99 gives -9; NaN, infinities and -1e19 give none.
    if (!std::isfinite(value) || value >= limit || value < -limit)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(value));
}

std::optional<qint64> lenientInt(const QVariant &value)
{
    // Integers are taken before the double path so that large values are not rounded through a
    // double.
    if (isInteger(value))
        return value.toLongLong();
    if (isNumber(value))
        return truncatedDouble(value.toDouble());
    if (isText(value)) {
        bool ok = false;
        // Whitespace is trimmed and base 10 is fixed: " 42 " gives 42, while "42.5" and "0x10"
        // fail and give none.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

std::optional<int> lenientInt32(const QVariant &value)
{
    const auto wide = lenientInt(value);
    // 3000000000 gives none rather than a wrapped int.
    if (!wide || *wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*wide);
}

std::optional<double> lenientDouble(const QVariant &value)
{
    double result = 0;
    if (isNumber(value)) {
        result = value.toDouble();
    } else if (isText(value)) {
        bool ok = false;
        // The C locale makes "1.5" parse whatever the system locale, and makes "1,5" fail.
        result = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rejects NaN and infinity whether they came from a number or from a parsed text.
    if (!std::isfinite(result))
        return std::nullopt;
    return result;
}

qint64 requireInt(const QVariant &value, const char *record, const char *column)
{
    if (!isInteger(value))
        fail(record, column, "an integer", value);
    return value.toLongLong();
}

std::optional<qint64> optionalInt(const QVariant &value, const char *record, const char *column)
{
    if (isNull(value))
        return std::nullopt;
    return requireInt(value, record, column);
}

std::optional<int> optionalInt32(const QVariant &value, const char *record, const char *column)
{
    const auto wide = optionalInt(value, record, column);
    if (!wide)
        return std::nullopt;
    if (*wide < std::numeric_limits<int>::min() || *wide > std::numeric_limits<int>::max())
        fail(record, column, "an integer within the range of int", value);
    return int(*wide);
}

QString requireText(const QVariant &value, const char *record, const char *column)
{
    if (!isText(value))
        fail(record, column, "text", value);
    return value.toString();
}

std::optional<QString> optionalText(const QVariant &value, const char *record, const char *column)
{
    if (isNull(value))
        return std::nullopt;
    return requireText(value, record, column);
}

double requireNumber(const QVariant &value, const char *record, const char *column)
{
    if (!isNumber(value))
        fail(record, column, "a number", value);
    return value.toDouble();
}

} // namespace tarnu::RecordFields
