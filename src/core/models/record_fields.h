#pragma once

#include "core/models/record_type_error.h"
#include "core/sql_row.h"

#include <QHashFunctions>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <optional>

// Readers and helpers shared by the record types: how a value of a row map (SQLite
// storage classes, or the looser types of an imported document) becomes a field.
namespace tarnu::RecordFields {

// An integer storage type (a boolean is not an integer).
bool isInteger(const QVariant &value);
// An integer or a floating-point number (a boolean is not a number).
bool isNumber(const QVariant &value);
bool isText(const QVariant &value);
// Absent from the map, or SQL NULL.
bool isNull(const QVariant &value);

// A double truncated towards zero, or none when it is NaN, infinite or outside the
// range of qint64 (casting such a value is undefined behaviour).
std::optional<qint64> truncatedDouble(double value);

// Lenient integer: an integer unchanged, another number truncated towards zero, a
// decimal text parsed whole; anything else (booleans included) none.
std::optional<qint64> lenientInt(const QVariant &value);
// The same, none also when the value does not fit an int.
std::optional<int> lenientInt32(const QVariant &value);
// Lenient real: a finite number, or a text that parses as a finite number.
std::optional<double> lenientDouble(const QVariant &value);

// Strict readers: the column must hold the type (the Opt forms also accept null or
// absence); anything else throws RecordTypeError naming the record and the column.
qint64 requireInt(const QVariant &value, const char *record, const char *column);
std::optional<qint64> optionalInt(const QVariant &value, const char *record, const char *column);
// An integer that must also fit an int.
std::optional<int> optionalInt32(const QVariant &value, const char *record, const char *column);
QString requireText(const QVariant &value, const char *record, const char *column);
std::optional<QString> optionalText(const QVariant &value, const char *record, const char *column);
double requireNumber(const QVariant &value, const char *record, const char *column);

// A column value for a field without value: SQL NULL.
template<typename T> QVariant toVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Finds a record's columns in row maps by name. The rows of one statement share one
// list of column names, so a long read resolves the names once for all its rows:
// the last list seen is kept (which also keeps its address from being reused) and
// recognised by identity. One instance per record type and thread.
template<std::size_t N> class ColumnLookup
{
public:
    explicit ColumnLookup(const std::array<QLatin1String, N> &names)
        : m_names(names)
    {}

    // The values of the named columns, in the order of the names; a null value where
    // the row has no such column.
    class Values
    {
    public:
        const QVariant &operator[](std::size_t k) const
        {
            static const QVariant absent;
            const qsizetype position = m_positions[k];
            return position < 0 ? absent : m_row.values().at(position);
        }

    private:
        friend class ColumnLookup;
        Values(const SqlRow &row, const std::array<qsizetype, N> &positions)
            : m_row(row)
            , m_positions(positions)
        {}
        const SqlRow &m_row;
        const std::array<qsizetype, N> &m_positions;
    };

    Values of(const SqlRow &row)
    {
        const QStringList &columns = row.columns();
        if (columns.isEmpty() || columns.constData() != m_columns.constData() || columns.size() != m_columns.size()) {
            m_columns = columns;
            for (std::size_t k = 0; k < N; ++k) {
                m_positions[k] = -1;
                for (qsizetype i = 0; i < columns.size(); ++i) {
                    if (columns.at(i) == m_names[k]) {
                        m_positions[k] = i;
                        break;
                    }
                }
            }
        }
        return Values(row, m_positions);
    }

private:
    std::array<QLatin1String, N> m_names;
    QStringList m_columns;
    std::array<qsizetype, N> m_positions{};
};

template<typename T> size_t hashOptional(const std::optional<T> &value, size_t seed = 0)
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace tarnu::RecordFields
