/*
 * Serves the reminder cards to QML from a list of rule summaries that setSummaries replaces whole,
 * each role computed on demand in data() from the row's rule and whether its plan still exists.
 * Localized texts are fetched at read time, so a language change only needs every row marked
 * changed, which the constructor arranges. summaryById and restoreRow find rows by rule id with a
 * linear scan.
 */
#include "app/pages/plan_reminders/plan_reminder_list_model.h"

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/text_catalogue.h"

#include <QDateTime>

namespace tarnu {

PlanReminderListModel::PlanReminderListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            // An empty list has no valid range, since index(0) to index(-1) would both be invalid,
            // so nothing is emitted then.
            if (!m_summaries.isEmpty())
                emit dataChanged(index(0), index(int(m_summaries.size()) - 1));
        });
    }
}

// Fetched on every call rather than cached, which is what lets a dataChanged after a language
// switch pick up the new texts.
AppLocalizations PlanReminderListModel::texts() const
{
    return TextCatalogue::currentOrNone();
}

int PlanReminderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_summaries.size());
}

QString PlanReminderListModel::formatTime(int hour, int minute)
{
    // Each part is zero-padded to two digits: hour 8 and minute 5 give "08:05".
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString PlanReminderListModel::formatDateTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString PlanReminderListModel::repeatIcon(ScheduledBillRepeatMode mode)
{
    // The three weekly kinds break out to the shared repeat icon, as does any value outside the
    // enumerators.
    switch (mode) {
    case ScheduledBillRepeatMode::once:
        return QStringLiteral("alarm");
    case ScheduledBillRepeatMode::daily:
        return QStringLiteral("today");
    case ScheduledBillRepeatMode::singleRestWorkdays:
    case ScheduledBillRepeatMode::doubleRestWorkdays:
    case ScheduledBillRepeatMode::customWeekly:
        break;
    }
    return QStringLiteral("event_repeat");
}

QVariant PlanReminderListModel::data(const QModelIndex &index, int role) const
{
    // Rejects rows out of range and child indexes, so at() below only ever sees a valid row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlanReminderRuleSummary &summary = m_summaries.at(index.row());
    const PlanReminderRule &rule = summary.rule;
    switch (role) {
    case RuleIdRole:
        // A rule without an id gives an undefined ruleId, while rowKey falls back to -1, giving
        // "plan_reminder_-1".
        return rule.id ? QVariant(*rule.id) : QVariant();
    case RowKeyRole:
        return QStringLiteral("plan_reminder_%1").arg(rule.id.value_or(-1));
    case Qt::DisplayRole:
    case PlanNameRole:
        return rule.planName;
    case BadgeTextRole: {
        const AppLocalizations t = texts();
        // A missing plan takes the badge over, whatever kind targetType holds.
        if (!summary.targetExists)
            return t.planReminderUnavailable();
        switch (rule.targetType) {
        case PlanReminderTargetType::compound:
            return t.compoundPlan();
        case PlanReminderTargetType::savings:
            return t.savingsPlan();
        case PlanReminderTargetType::training:
            return t.trainingPlan();
        }
        // Only reached for a targetType outside the three cases: the badge is then empty.
        return QString();
    }
    case BadgeToneRole:
        if (!summary.targetExists)
            return QStringLiteral("error");
        return rule.targetType == PlanReminderTargetType::savings ? QStringLiteral("accent")
                                                                  : QStringLiteral("primary");
    case RepeatIconRole:
        return repeatIcon(rule.repeatMode);
    case DetailRole:
        // The stored name of the repeat mode selects the label, followed by the zero-padded time,
        // for example "<daily label> · 08:00".
        return texts().scheduledAccountingRepeatLabel(ScheduledBillRepeatModeX::storedName(rule.repeatMode)) +
               QStringLiteral(" · ") + formatTime(rule.hour, rule.minute);
    case NextDueRole: {
        const AppLocalizations t = texts();
        if (!rule.nextDueAt)
            return t.planReminderNoNextTime();
        return t.scheduledAccountingNextDue() + QStringLiteral(": ") + formatDateTime(*rule.nextDueAt);
    }
    case SwitchOnRole:
        // A rule whose plan is gone shows its switch off even when its stored enabled flag is set.
        return summary.targetExists && rule.enabled;
    case TargetExistsRole:
        return summary.targetExists;
    case RuleRole:
        return QVariant::fromValue(rule);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlanReminderListModel::roleNames() const
{
    return {{RuleIdRole, "ruleId"},
            {RowKeyRole, "rowKey"},
            {PlanNameRole, "planName"},
            {BadgeTextRole, "badgeText"},
            {BadgeToneRole, "badgeTone"},
            {RepeatIconRole, "repeatIcon"},
            {DetailRole, "detail"},
            {NextDueRole, "nextDue"},
            {SwitchOnRole, "switchOn"},
            {TargetExistsRole, "targetExists"},
            {RuleRole, "rule"}};
}

void PlanReminderListModel::setSummaries(const QList<PlanReminderRuleSummary> &summaries)
{
    // Compared before the reset, because m_summaries is overwritten next; views always get the
    // reset, countChanged only when the size differs.
    const bool countChanges = summaries.size() != m_summaries.size();
    beginResetModel();
    m_summaries = summaries;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

std::optional<PlanReminderRuleSummary> PlanReminderListModel::summaryById(qint64 ruleId) const
{
    for (const auto &summary : m_summaries) {
        // The stored id is optional: a rule without an id never equals a real id, so it is never
        // returned.
        if (summary.rule.id == ruleId)
            return summary;
    }
    return std::nullopt;
}

void PlanReminderListModel::restoreRow(qint64 ruleId)
{
    for (int row = 0; row < m_summaries.size(); ++row) {
        // Every matching row is signalled, not only the first; the data is unchanged, so the view
        // just rereads the switch from the stored rule.
        if (m_summaries.at(row).rule.id == ruleId)
            emit dataChanged(index(row), index(row), {SwitchOnRole});
    }
}

} // namespace tarnu
