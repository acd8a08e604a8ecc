/*
 * Holds the rules together with maps of book names, categories and waiting counts, all set at once
 * by setContent. data builds each card's texts from them on demand. Title, detail, next-due and
 * waiting texts are computed when read, so a language change needs only a dataChanged on those
 * four roles. ruleById and ruleAt hand out copies of the stored rules for the page model's
 * actions.
 */
#include "app/pages/scheduled_accounting/scheduled_rule_list_model.h"

#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>

namespace tarnu {

namespace {

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

} // namespace

ScheduledRuleListModel::ScheduledRuleListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_rules.isEmpty())
                emit dataChanged(index(0), index(int(m_rules.size()) - 1),
                                 {TitleRole, DetailRole, NextDueRole, WaitingTextRole});
        });
    }
}

int ScheduledRuleListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rules.size());
}

QHash<int, QByteArray> ScheduledRuleListModel::roleNames() const
{
    return {
        {RuleIdRole, "ruleId"},       {RowKeyRole, "rowKey"},           {IsExpenseRole, "isExpense"},
        {EnabledRole, "ruleEnabled"}, {HasNextDueRole, "hasNextDue"},   {TitleRole, "title"},
        {DetailRole, "detail"},       {NextDueRole, "nextDue"},         {RuleRole, "rule"},
        {WaitingRole, "waiting"},     {WaitingTextRole, "waitingText"},
    };
}

QVariant ScheduledRuleListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ScheduledBillRule &rule = m_rules.at(index.row());
    switch (role) {
    case RuleIdRole:
        // A rule without an id gives an undefined value; the row key and the waiting lookup use 0
        // in its place.
        return rule.id ? QVariant(*rule.id) : QVariant();
    case RowKeyRole:
        return QStringLiteral("scheduled_rule_%1").arg(rule.id.value_or(0));
    case IsExpenseRole:
        return rule.isExpense;
    case EnabledRole:
        return rule.enabled;
    case HasNextDueRole:
        return rule.nextDueAt.has_value();
    case Qt::DisplayRole:
    case TitleRole:
        return titleOf(rule);
    case DetailRole:
        return detailOf(rule);
    case NextDueRole:
        return nextDueOf(rule);
    case RuleRole:
        return QVariant::fromValue(rule);
    case WaitingRole:
        return m_waiting.value(rule.id.value_or(0));
    case WaitingTextRole: {
        const int waiting = m_waiting.value(rule.id.value_or(0));
        // With no waiting runs the text is empty rather than a count of zero.
        return waiting > 0 ? texts().scheduledAccountingPendingCount(waiting) : QString();
    }
    default:
        return {};
    }
}

void ScheduledRuleListModel::setContent(const QList<ScheduledBillRule> &rules, const QHash<qint64, QString> &bookNames,
                                        const QHash<qint64, BillCategory> &categories,
                                        const QHash<qint64, int> &waiting)
{
    // The size is taken before the reset, so countChanged fires only when the number of rules
    // differs.
    const int before = int(m_rules.size());
    beginResetModel();
    m_rules = rules;
    m_bookNames = bookNames;
    m_categories = categories;
    m_waiting = waiting;
    endResetModel();
    if (before != int(m_rules.size()))
        emit countChanged();
}

std::optional<ScheduledBillRule> ScheduledRuleListModel::ruleById(qint64 id) const
{
    for (const auto &rule : m_rules) {
        // Compares the optional id with the given id, so a rule without an id never matches.
        if (rule.id == id)
            return rule;
    }
    return std::nullopt;
}

QVariant ScheduledRuleListModel::ruleAt(int row) const
{
    // A row out of range answers an invalid QVariant.
    if (row < 0 || row >= m_rules.size())
        return {};
    return QVariant::fromValue(m_rules.at(row));
}

QString ScheduledRuleListModel::formatDateTime(qint64 ms)
{
    // Example: 2 March at 08:00 local gives "03-02 08:00", with no year.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).toString(QStringLiteral("MM-dd HH:mm"));
}

QString ScheduledRuleListModel::titleOf(const ScheduledBillRule &rule) const
{
    const auto category = m_categories.constFind(rule.categoryId);
    // A category id missing from the map leaves the name empty, so the title starts with " · "
    // followed by the amount.
    const QString name = category == m_categories.cend() ? QString() : texts().categoryName(category->name);
    return name + QStringLiteral(" · ") + NeumorphicStyles::formatNumber(rule.amount);
}

QString ScheduledRuleListModel::detailOf(const ScheduledBillRule &rule) const
{
    // A book id missing from the map gives an empty name before the separator.
    return m_bookNames.value(rule.accountBookId) + QStringLiteral(" · ") +
           texts().scheduledAccountingRepeatLabel(ScheduledBillRepeatModeX::storedName(rule.repeatMode));
}

QString ScheduledRuleListModel::nextDueOf(const ScheduledBillRule &rule) const
{
    const AppLocalizations &catalogue = texts();
    // A rule without a next due time shows the disabled label in place of a time.
    const QString when = rule.nextDueAt ? formatDateTime(*rule.nextDueAt) : catalogue.scheduledAccountingRuleDisabled();
    return catalogue.scheduledAccountingNextDue() + QStringLiteral(": ") + when;
}

} // namespace tarnu
