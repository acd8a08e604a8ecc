#pragma once

#include <QAbstractListModel>
#include <QList>

namespace tarnu {

// A list model whose rows are replaced by a new list through row moves, inserts,
// removals and changes matched by each row's key, never a reset: an open swipe row,
// the current item and the scroll position survive a reload.
template<typename Row> class KeyedListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    const QList<Row> &rows() const { return m_rows; }

    // Makes the model show `next` in its order.
    void replaceRows(const QList<Row> &next)
    {
        QList<qint64> nextKeys;
        nextKeys.reserve(next.size());
        for (const Row &row : next)
            nextKeys.append(keyOf(row));

        // Rows that are gone.
        for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
            if (!nextKeys.contains(keyOf(m_rows.at(i)))) {
                beginRemoveRows(QModelIndex(), int(i), int(i));
                m_rows.removeAt(i);
                endRemoveRows();
            }
        }
        // Then, position by position, the row that belongs there: kept, moved up or new.
        for (qsizetype i = 0; i < next.size(); ++i) {
            const qint64 key = nextKeys.at(i);
            if (i < m_rows.size() && keyOf(m_rows.at(i)) == key) {
                updateRow(i, next.at(i));
                continue;
            }
            qsizetype from = -1;
            for (qsizetype j = i + 1; j < m_rows.size(); ++j) {
                if (keyOf(m_rows.at(j)) == key) {
                    from = j;
                    break;
                }
            }
            if (from >= 0) {
                beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(i));
                m_rows.move(from, i);
                endMoveRows();
                updateRow(i, next.at(i));
            } else {
                beginInsertRows(QModelIndex(), int(i), int(i));
                m_rows.insert(i, next.at(i));
                endInsertRows();
            }
        }
    }

protected:
    virtual qint64 keyOf(const Row &row) const = 0;

private:
    void updateRow(qsizetype i, const Row &row)
    {
        if (m_rows.at(i) == row)
            return;
        m_rows[i] = row;
        const QModelIndex index = this->index(int(i));
        emit dataChanged(index, index);
    }

    QList<Row> m_rows;
};

} // namespace tarnu
