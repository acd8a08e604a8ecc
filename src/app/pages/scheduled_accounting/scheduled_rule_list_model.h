#pragma once

#include "core/models/accounting_record.h"
#include "core/models/scheduled_bill_rule.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The cards of the recurring-bill list, one per rule in the order read: the category's
// display name with the amount, the book with the repeat mode, and the next due time.
// Texts follow the language in force.
class ScheduledRuleListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ScheduledAccountingPageModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        RuleIdRole = Qt::UserRole + 1,
        RowKeyRole, // "scheduled_rule_<id>"
        IsExpenseRole,
        EnabledRole, // the stored flag
        HasNextDueRole,
        TitleRole,       // "<category> · <amount>"
        DetailRole,      // "<book> · <repeat mode>"
        NextDueRole,     // "<next due label>: <MM-dd HH:mm>" or the disabled text
        RuleRole,        // the ScheduledBillRule
        WaitingRole,     // runs waiting for confirmation
        WaitingTextRole, // "<n> to confirm", or empty when none waits
    };
    Q_ENUM(Role)

    explicit ScheduledRuleListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Replaces everything at once (one load's result).
    void setContent(const QList<ScheduledBillRule> &rules, const QHash<qint64, QString> &bookNames,
                    const QHash<qint64, BillCategory> &categories, const QHash<qint64, int> &waiting = {});
    const QList<ScheduledBillRule> &rules() const { return m_rules; }
    std::optional<ScheduledBillRule> ruleById(qint64 id) const;
    // The rule of a row for the editor, or an invalid value.
    Q_INVOKABLE QVariant ruleAt(int row) const;

    // Month-day hour:minute in local time, no year ("03-07 08:05").
    static QString formatDateTime(qint64 ms);

signals:
    void countChanged();

private:
    QString titleOf(const ScheduledBillRule &rule) const;
    QString detailOf(const ScheduledBillRule &rule) const;
    QString nextDueOf(const ScheduledBillRule &rule) const;

    QList<ScheduledBillRule> m_rules;
    QHash<qint64, QString> m_bookNames;
    QHash<qint64, BillCategory> m_categories;
    QHash<qint64, int> m_waiting;
};

} // namespace tarnu
