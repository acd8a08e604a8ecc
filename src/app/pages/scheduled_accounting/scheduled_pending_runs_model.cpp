/*
 * This file holds two classes: a list of one rule's waiting due times, and the screen model that
 * fills that list. reload reads the rule from the store, resolves its book and category through
 * the engine for the title and detail, and takes the waiting due times from the engine. Every
 * listener calls reload: bookkeeping, rule and waiting-run events, and language changes.
 * Confirmations go from runConfirm or runConfirmAll through the engine to finishConfirmation,
 * which reloads, renews the rule's notice and drops busy. While busy is up, any further
 * confirmation returns 0 without booking.
 */
#include "app/pages/scheduled_accounting/scheduled_pending_runs_model.h"

#include "app/pages/scheduled_accounting/scheduled_accounting_confirmation_text.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/scheduled/change_counters.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDateTime>
#include <QPointer>

namespace tarnu {

namespace {

const AppLocalizations &texts()
{
    return TextCatalogue::currentOrNone();
}

} // namespace

ScheduledPendingRunListModel::ScheduledPendingRunListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        // Only the weekday name in dueText depends on the language, so a language change refreshes
        // that single role on all rows, without a reset.
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_dueTimes.isEmpty())
                emit dataChanged(index(0), index(int(m_dueTimes.size()) - 1), {DueTextRole});
        });
    }
}

int ScheduledPendingRunListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_dueTimes.size());
}

QHash<int, QByteArray> ScheduledPendingRunListModel::roleNames() const
{
    return {{DueAtRole, "dueAt"}, {RowKeyRole, "rowKey"}, {DueTextRole, "dueText"}};
}

QVariant ScheduledPendingRunListModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that belong to no row of this model or that have a parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const qint64 dueAt = m_dueTimes.at(index.row());
    switch (role) {
    case DueAtRole:
        return dueAt;
    case RowKeyRole:
        // Keyed by the due time, so a row keeps its key across reloads for as long as the run
        // waits.
        return QStringLiteral("pending_run_%1").arg(dueAt);
    case Qt::DisplayRole:
    case DueTextRole:
        return formatDueTime(dueAt);
    default:
        return {};
    }
}

void ScheduledPendingRunListModel::setDueTimes(const QList<qint64> &dueTimes)
{
    // An equal list skips the reset, so the frequent reloads from listeners leave the view as it
    // is.
    if (dueTimes == m_dueTimes)
        return;
    const bool countChanges = dueTimes.size() != m_dueTimes.size();
    beginResetModel();
    m_dueTimes = dueTimes;
    endResetModel();
    // countChanged fires only when the size differs; replacing [a, b] with [c, d] resets the rows
    // but does not emit it.
    if (countChanges)
        emit countChanged();
}

QString ScheduledPendingRunListModel::formatDueTime(qint64 ms)
{
    // Example: 2 March 2026 at 08:00 local gives "2026-03-02 08:00 · " followed by the name of
    // weekday 1, Monday.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" · ") +
           texts().weekdayName(time.date().dayOfWeek());
}

ScheduledAccountingPendingPageModel::ScheduledAccountingPendingPageModel(QObject *parent)
    : QObject(parent)
    , m_engine(std::make_shared<ScheduledAccountingService>())
    , m_runs(new ScheduledPendingRunListModel(this))
{
    // Confirmations from the notice, bookkeeping elsewhere and rule edits all show here.
    AccountingEvents::changes().addListener(this, [this] { reload(); });
    ScheduledAccountingEvents::ruleChanges().addListener(this, [this] { reload(); });
    ScheduledAccountingEvents::waitingRunChanges().addListener(this, [this] { reload(); });
    // Title and detail hold translated text, so a language change rebuilds them.
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &ScheduledAccountingPendingPageModel::reload);
}

ScheduledAccountingPendingPageModel::~ScheduledAccountingPendingPageModel() = default;

void ScheduledAccountingPendingPageModel::setRuleId(qint64 ruleId)
{
    // Setting the same id again does nothing; a new id reloads at once.
    if (ruleId == m_ruleId)
        return;
    m_ruleId = ruleId;
    emit ruleIdChanged();
    reload();
}

QString ScheduledAccountingPendingPageModel::countText() const
{
    return texts().scheduledAccountingPendingCount(m_runs->rowCount());
}

void ScheduledAccountingPendingPageModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void ScheduledAccountingPendingPageModel::reload()
{
    // An id of 0 or less reads no rule. If the rule is missing or the engine can't resolve its
    // target, title and detail are cleared, while m_isExpense keeps its last value.
    const auto rule = m_ruleId > 0 ? ScheduledBillRuleDao::getById(m_ruleId) : std::nullopt;
    const auto target = rule ? m_engine->resolveTarget(*rule) : std::nullopt;
    const AppLocalizations &catalogue = texts();
    if (rule && target) {
        m_ruleTitle = catalogue.categoryName(target->categoryName) + QStringLiteral(" · ") +
                      NeumorphicStyles::formatNumber(rule->amount);
        m_ruleDetail = target->bookName + QStringLiteral(" · ") +
                       catalogue.scheduledAccountingRepeatLabel(ScheduledBillRepeatModeX::storedName(rule->repeatMode));
        m_isExpense = rule->isExpense;
    } else {
        m_ruleTitle.clear();
        m_ruleDetail.clear();
    }
    // The same reading as the rule's notice: nothing for a rule that can no longer book.
    m_runs->setDueTimes(m_ruleId > 0 ? m_engine->waitingDueTimes(m_ruleId) : QList<qint64>());
    // Emitted on every reload, because title, detail, kind and countText may change even when
    // setDueTimes skipped its reset.
    emit contentChanged();
}

void ScheduledAccountingPendingPageModel::confirm(qint64 dueAt)
{
    fireAndForget(runConfirm(dueAt), "[ScheduledAccountingPending] confirm");
}

void ScheduledAccountingPendingPageModel::confirmAll()
{
    fireAndForget(runConfirmAll(), "[ScheduledAccountingPending] confirm all");
}

QCoro::Task<int> ScheduledAccountingPendingPageModel::runConfirm(qint64 dueAt)
{
    // Returns 0 without booking while busy, when no rule is set, or when dueAt is not among the
    // shown runs, so a tap on a run already booked books nothing.
    if (m_busy || m_ruleId <= 0 || !m_runs->dueTimes().contains(dueAt))
        co_return 0;
    setBusy(true);
    int booked = 0;
    // If the engine throws, busy drops before the exception travels on, so the screen does not
    // stay locked.
    try {
        // The engine answers whether a bill was booked; that answer counts as 1 or 0.
        booked = m_engine->confirmPendingRun(m_ruleId, dueAt) ? 1 : 0;
    } catch (...) {
        setBusy(false);
        throw;
    }
    co_return co_await finishConfirmation(booked);
}

QCoro::Task<int> ScheduledAccountingPendingPageModel::runConfirmAll()
{
    if (m_busy || m_ruleId <= 0 || m_runs->rowCount() == 0)
        co_return 0;
    setBusy(true);
    int booked = 0;
    try {
        booked = m_engine->confirmWaitingRuns(m_ruleId);
    } catch (...) {
        setBusy(false);
        throw;
    }
    co_return co_await finishConfirmation(booked);
}

QCoro::Task<int> ScheduledAccountingPendingPageModel::finishConfirmation(int booked)
{
    QPointer<ScheduledAccountingPendingPageModel> self(this);
    const auto engine = m_engine;
    // Engine and rule id are copied before the await, so the notice is renewed for the confirmed
    // rule even if the model is destroyed or its id changes in the meantime.
    const qint64 ruleId = m_ruleId;
    // Reloads first, so the list shows what is left before the await on the notice.
    reload();
    ScheduledAccountingNoticeTexts noticeTexts = currentScheduledAccountingNoticeTexts();
    try {
        // The desktop's notice now counts what is left, or goes.
        co_await engine->announceRule(ruleId, std::move(noticeTexts));
    } catch (...) {
        if (self)
            self->setBusy(false);
        throw;
    }
    if (!self)
        co_return booked;
    setBusy(false);
    // A confirmation that booked nothing shows no message.
    if (booked > 0)
        emit message(texts().scheduledAccountingConfirmedCount(booked));
    co_return booked;
}

} // namespace tarnu
