#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The items of one drop-down of the rule editor: an id and a label. Category labels
// are their display names in the language in force (a user category's own name).
class ChoiceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ScheduledAccountingEditModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole };
    Q_ENUM(Role)

    struct Choice
    {
        qint64 id = 0;
        QString name;
    };

    // With translateNames, labels are category display names.
    explicit ChoiceListModel(bool translateNames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChoices(const QList<Choice> &choices);
    const QList<Choice> &choices() const { return m_choices; }
    // The row of the id, or -1.
    int indexOfId(qint64 id) const;
    Q_INVOKABLE QString labelAt(int row) const;

signals:
    void countChanged();

private:
    QString labelOf(const Choice &choice) const;

    bool m_translateNames;
    QList<Choice> m_choices;
};

} // namespace tarnu
