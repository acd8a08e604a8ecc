/*
 * Keeps a row as two parallel lists, with column names and values at matching indices. Each member
 * here finds a column by a linear indexOf search. insert replaces a value in place or appends a
 * new column, so columns stay distinct and keep their first-insertion order.
 */
#include "core/sql_row.h"

namespace tarnu {

SqlRow::SqlRow(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    m_columns.reserve(qsizetype(entries.size()));
    m_values.reserve(qsizetype(entries.size()));
    // A repeated name in the list keeps its first position but takes the later value.
    for (const auto &[column, value] : entries)
        insert(column, value);
}

void SqlRow::insert(const QString &column, const QVariant &value)
{
    const auto index = m_columns.indexOf(column);
    if (index >= 0) {
        m_values[index] = value;
        return;
    }
    m_columns.append(column);
    m_values.append(value);
}

bool SqlRow::remove(const QString &column)
{
    const auto index = m_columns.indexOf(column);
    if (index < 0)
        return false;
    // Removing from both lists at the same index keeps names and values aligned.
    m_columns.removeAt(index);
    m_values.removeAt(index);
    return true;
}

QVariant SqlRow::value(const QString &column) const
{
    const auto index = m_columns.indexOf(column);
    return index >= 0 ? m_values.at(index) : QVariant();
}

bool SqlRow::operator==(const SqlRow &other) const
{
    // Column order matters: rows that have the same columns in a different order are unequal.
    if (m_columns != other.m_columns)
        return false;
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        const auto &a = m_values.at(i);
        const auto &b = other.m_values.at(i);
        // Null-ness and type id must both agree before values are compared, so qint64 1 and double
        // 1.0 differ, and two nulls of the same type are equal.
        if (a.isNull() != b.isNull() || a.typeId() != b.typeId() || (!a.isNull() && a != b))
            return false;
    }
    return true;
}

} // namespace tarnu
