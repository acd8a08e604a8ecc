/*
 * Strict readers for the columns namespace check the storage class of a QVariant and return it.
 * Otherwise they throw RecordFormatError naming the column, the expected class and the found type.
 * The OrNull forms return none for null before checking. equalsNumberOne and truncatedInteger read
 * leniently and never throw.
 */
#include "core/models/record_columns.h"

#include <limits>

namespace tarnu::columns {

namespace {

[[noreturn]] void typeError(const char *column, const char *expected, const QVariant &value)
{
    // Absent and NULL values both report as "null"; any other value reports its Qt type name, such
    // as "double".
    const QString found = isNull(value) ? QStringLiteral("null") : QString::fromLatin1(value.metaType().name());
    throw RecordFormatError(QStringLiteral("column %1: expected %2, found %3")
                                .arg(QLatin1String(column), QLatin1String(expected), found)
                                .toStdString());
}

} // namespace

bool isInteger(const QVariant &value)
{
    // An invalid QVariant reports no listed type, and Bool is not listed, so both are false.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above the qint64 maximum, such as 2^63, are rejected so that toLongLong
        // never wraps.
        return value.toULongLong() <= quint64(std::numeric_limits<qint64>::max());
    default:
        return false;
    }
}

bool isNumber(const QVariant &value)
{
    return isInteger(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

qint64 requireInteger(const QVariant &value, const char *column)
{
    if (!isInteger(value))
        typeError(column, "an integer", value);
    return value.toLongLong();
}

std::optional<qint64> integerOrNull(const QVariant &value, const char *column)
{
    if (isNull(value))
        return std::nullopt;
    return requireInteger(value, column);
}

QString requireText(const QVariant &value, const char *column)
{
    if (!isText(value))
        typeError(column, "a text", value);
    return value.toString();
}

std::optional<QString> textOrNull(const QVariant &value, const char *column)
{
    if (isNull(value))
        return std::nullopt;
    return requireText(value, column);
}

double requireNumber(const QVariant &value, const char *column)
{
    if (!isNumber(value))
        typeError(column, "a number", value);
    return value.toDouble();
}

bool flagIsOne(const QVariant &value, const char *column)
{
    // Throws on text or reals; NULL and 2 are both false.
    const auto stored = integerOrNull(value, column);
    return stored && *stored == 1;
}

bool equalsNumberOne(const QVariant &value)
{
    // 1.0 counts as one, but the text "1" and a bool true do not.
    if (isInteger(value))
        return value.toLongLong() == 1;
    if (isNumber(value))
        return value.toDouble() == 1.0;
    return false;
}

std::optional<qint64> truncatedInteger(const QVariant &value)
{
    if (isInteger(value))
        return value.toLongLong();
    if (!isNumber(value))
        return std::nullopt;
    // Truncation comes first: 3.9 gives 3 and -3.9 gives -3, while 1e19 and NaN give none.
    const double real = std::trunc(value.toDouble());
    // 2^63 is exactly representable; every finite real below it and at or above -2^63 fits.
    if (!std::isfinite(real) || real >= 9223372036854775808.0 || real < -9223372036854775808.0)
        return std::nullopt;
    return qint64(real);
}

} // namespace tarnu::columns
