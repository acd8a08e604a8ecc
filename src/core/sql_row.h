#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <initializer_list>
#include <utility>

namespace tarnu {

// One row as SQLite yields it: columns in statement order, each value keeping
// its storage class (qint64, double, QString, QByteArray, or a null QVariant).
// Also serves as the ordered column-to-value map given to insert and update, and
// as the row map records convert from and to.
class SqlRow
{
public:
    SqlRow() = default;
    SqlRow(std::initializer_list<std::pair<QString, QVariant>> entries);
    // A row from distinct column names and one value each; the rows of one statement
    // share the one list of names.
    SqlRow(const QStringList &distinctColumns, QVariantList values)
        : m_columns(distinctColumns)
        , m_values(std::move(values))
    {}

    // Sets a column, replacing an existing value in place.
    void insert(const QString &column, const QVariant &value);
    bool remove(const QString &column);

    bool contains(const QString &column) const { return m_columns.contains(column); }
    // The value of a column; a null QVariant when the column is absent or NULL.
    QVariant value(const QString &column) const;
    QVariant operator[](const QString &column) const { return value(column); }

    const QStringList &columns() const { return m_columns; }
    const QVariantList &values() const { return m_values; }
    // The values, handed over: the row keeps its columns and no values.
    QVariantList takeValues() { return std::exchange(m_values, QVariantList()); }
    qsizetype size() const { return m_columns.size(); }
    bool isEmpty() const { return m_columns.isEmpty(); }

    bool operator==(const SqlRow &other) const;

private:
    QStringList m_columns;
    QVariantList m_values;
};

using SqlRows = QList<SqlRow>;

} // namespace tarnu
