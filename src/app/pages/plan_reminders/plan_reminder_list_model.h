#pragma once

#include "core/models/plan_reminder_rule.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

class AppLocalizations;

// The cards of the plan reminders screen, one per rule in the order the service gives:
// the plan name with its kind (or "deleted" in red), the repeat mode with the time, the
// next due time, and the switch, which is on only for an enabled rule whose plan still
// exists. Texts follow the language in force.
class PlanReminderListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by NotificationPageModel")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        RuleIdRole = Qt::UserRole + 1,
        RowKeyRole, // "plan_reminder_<id>"
        PlanNameRole,
        BadgeTextRole,
        BadgeToneRole, // "primary", "accent" (savings) or "error" (plan gone)
        RepeatIconRole,
        DetailRole,  // "<repeat mode> · HH:mm"
        NextDueRole, // "<next due>: yyyy-MM-dd HH:mm" or the no-next-time text
        SwitchOnRole,
        TargetExistsRole,
        RuleRole, // the PlanReminderRule, for the editor
    };
    Q_ENUM(Role)

    explicit PlanReminderListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One load's result, replacing the rows.
    void setSummaries(const QList<PlanReminderRuleSummary> &summaries);
    const QList<PlanReminderRuleSummary> &summaries() const { return m_summaries; }
    std::optional<PlanReminderRuleSummary> summaryById(qint64 ruleId) const;
    // Redraws a row from what is stored (a switch the user moved that was refused).
    void restoreRow(qint64 ruleId);

    // HH:mm, each part with two digits.
    static QString formatTime(int hour, int minute);
    // yyyy-MM-dd HH:mm in local time.
    static QString formatDateTime(qint64 ms);
    // The icon of a repeat mode: an alarm for once, a day for daily, a repeat otherwise.
    static QString repeatIcon(ScheduledBillRepeatMode mode);

signals:
    void countChanged();

private:
    AppLocalizations texts() const;

    QList<PlanReminderRuleSummary> m_summaries;
};

} // namespace tarnu
