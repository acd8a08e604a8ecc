#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <optional>
#include <stdexcept>

namespace tarnu {

// A column map whose values are not of the storage class a record requires
// (a real where an integer belongs, a text where a number belongs, a missing key).
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace columns {

// Column maps come as SqlRow (the database layer's ordered row) or as QVariantMap;
// both offer value(key) and insert(key, value), which is all the records need.
template<typename Map> QVariantList valuesOf(const Map &map, const QStringList &names)
{
    QVariantList values;
    values.reserve(names.size());
    for (const auto &name : names)
        values.append(map.value(name));
    return values;
}

template<typename Map> Map mapOf(const QStringList &names, const QVariantList &values)
{
    Map map;
    for (qsizetype i = 0; i < names.size(); ++i)
        map.insert(names.at(i), values.at(i));
    return map;
}

inline bool isNull(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Integral storage classes only: a bool or a real is not an integer.
bool isInteger(const QVariant &value);
bool isNumber(const QVariant &value);
bool isText(const QVariant &value);

// Strict readers: a value of another storage class throws RecordFormatError
// naming the column.
qint64 requireInteger(const QVariant &value, const char *column);
std::optional<qint64> integerOrNull(const QVariant &value, const char *column);
QString requireText(const QVariant &value, const char *column);
std::optional<QString> textOrNull(const QVariant &value, const char *column);
// An integer or a real, taken as a real.
double requireNumber(const QVariant &value, const char *column);
// A flag column that must hold an integer or NULL; true exactly for 1.
bool flagIsOne(const QVariant &value, const char *column);
// A flag read leniently: true exactly when the value is the number 1, whatever its type.
bool equalsNumberOne(const QVariant &value);

// Lenient integer for values that may come from imported rows: integers as they
// are, finite reals inside the 64-bit range truncated towards zero, anything else
// none. Never casts NaN, infinity or an out-of-range real.
std::optional<qint64> truncatedInteger(const QVariant &value);

inline QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

inline QVariant nullable(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

inline QVariant flag(bool value)
{
    return QVariant(qint64(value ? 1 : 0));
}

template<typename T> size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace columns
} // namespace tarnu
