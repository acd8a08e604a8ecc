#include "infrastructure/scheduled/scheduled_accounting_service.h"

#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao/scheduled_bill_rule_dao.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/notification/notification_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "infrastructure/scheduled/scheduled_accounting_launch_channel.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace tarnu {

namespace {

const QString kRunsTable = QStringLiteral("scheduled_bill_runs");
const QString kRunWhere = QStringLiteral("rule_id = ? AND due_at = ?");

constexpr int kSqliteConstraint = 19; // SQLITE_CONSTRAINT, the primary code of every constraint failure

QDateTime localTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

ScheduledBillRunState runStateIn(AppDatabase &db, qint64 ruleId, qint64 dueAt)
{
    const SqlRows rows = db.query(
        kRunsTable,
        {.columns = {QStringLiteral("bill_record_id")}, .where = kRunWhere, .whereArgs = {ruleId, dueAt}, .limit = 1});
    if (rows.isEmpty()) {
        return ScheduledBillRunState::absent;
    }
    return rows.first().value(QStringLiteral("bill_record_id")).isNull() ? ScheduledBillRunState::pending
                                                                         : ScheduledBillRunState::booked;
}

void insertPendingRun(AppDatabase &db, qint64 ruleId, qint64 dueAt)
{
    db.insert(kRunsTable, {
                              {QStringLiteral("rule_id"), ruleId},
                              {QStringLiteral("due_at"), dueAt},
                              {QStringLiteral("bill_record_id"), QVariant()},
                              {QStringLiteral("created_at"), Clock::nowMs()},
                          });
}

std::optional<ScheduledBillTarget> targetIn(const std::optional<AccountBook> &book,
                                            const QList<BillCategory> &categories, const ScheduledBillRule &rule)
{
    if (!book || book->isDeleted) {
        return std::nullopt;
    }
    const auto category = std::find_if(categories.cbegin(), categories.cend(),
                                       [&](const BillCategory &c) { return c.id == rule.categoryId; });
    if (category == categories.cend()) {
        return std::nullopt;
    }
    return ScheduledBillTarget{book->name, category->name, category->icon};
}

std::optional<ScheduledBillTarget> resolveTargetWith(IAccountingService &accounting, const ScheduledBillRule &rule)
{
    const auto book = accounting.getAccountBook(rule.accountBookId);
    if (!book || book->isDeleted) {
        return std::nullopt;
    }
    return targetIn(book, accounting.getAllCategories(rule.isExpense), rule);
}

// The books and the categories of each kind as a pass reads them: once per pass, and
// again after every wait on the desktop (the user may have changed them meanwhile).
class TargetCache
{
public:
    explicit TargetCache(IAccountingService &accounting)
        : m_accounting(accounting)
    {}

    std::optional<ScheduledBillTarget> resolve(const ScheduledBillRule &rule)
    {
        auto book = m_books.find(rule.accountBookId);
        if (book == m_books.end()) {
            book = m_books.emplace(rule.accountBookId, m_accounting.getAccountBook(rule.accountBookId)).first;
        }
        if (!book->second || book->second->isDeleted) {
            return std::nullopt;
        }
        std::optional<QList<BillCategory>> &categories = rule.isExpense ? m_expense : m_income;
        if (!categories) {
            categories = m_accounting.getAllCategories(rule.isExpense);
        }
        return targetIn(book->second, *categories, rule);
    }

    void clear()
    {
        m_books.clear();
        m_expense.reset();
        m_income.reset();
    }

private:
    IAccountingService &m_accounting;
    std::map<qint64, std::optional<AccountBook>> m_books;
    std::optional<QList<BillCategory>> m_expense;
    std::optional<QList<BillCategory>> m_income;
};

// Rule write-backs that wait on nothing, stored together in one transaction before the
// pass next waits and when it ends: one commit instead of one per rule.
class PendingWrites
{
public:
    void add(const ScheduledBillRule &rule) { m_rules.append(rule); }
    void flush()
    {
        if (m_rules.isEmpty()) {
            return;
        }
        const QList<ScheduledBillRule> rules = std::exchange(m_rules, {});
        DatabaseHelper::database().transaction([&](AppDatabase &) {
            for (const ScheduledBillRule &rule : rules) {
                ScheduledBillRuleDao::update(rule);
            }
        });
    }

private:
    QList<ScheduledBillRule> m_rules;
};

ScheduledBillRule disabled(const ScheduledBillRule &rule)
{
    return rule.copyWith({.enabled = false, .clearNextDueAt = true});
}

std::function<ScheduledAccountingNoticeTexts()> &noticeTextSource()
{
    static std::function<ScheduledAccountingNoticeTexts()> source;
    return source;
}

// The builders given, or else the process-wide ones.
ScheduledAccountingNoticeTexts completedTexts(ScheduledAccountingNoticeTexts texts)
{
    if ((!texts.confirmation || !texts.summary) && noticeTextSource()) {
        const ScheduledAccountingNoticeTexts fallback = noticeTextSource()();
        if (!texts.confirmation)
            texts.confirmation = fallback.confirmation;
        if (!texts.summary)
            texts.summary = fallback.summary;
    }
    return texts;
}

// What one pass works with; copied into the pass so that the service object may go while
// the pass waits on the desktop.
struct PassContext
{
    std::shared_ptr<IAccountingService> accounting;
    QPointer<NotificationService> notifications;
    bool processWideNotifications = false;
    ScheduledAccountingNoticeTexts texts;

    NotificationService *notificationService() const
    {
        return processWideNotifications ? &NotificationService::instance() : notifications.data();
    }
};

// Writes the pending runs of a rule's due times in one transaction (a catch-up after
// a long absence writes hundreds at once: one commit each cost a disk flush apiece)
// and answers whether any of them still waits for its confirmation.
bool queuePendingRuns(qint64 ruleId, const QList<qint64> &dues)
{
    return DatabaseHelper::database().transaction([&](AppDatabase &tx) {
        bool waiting = false;
        for (const qint64 dueAt : dues) {
            const ScheduledBillRunState state = runStateIn(tx, ruleId, dueAt);
            if (state == ScheduledBillRunState::absent)
                insertPendingRun(tx, ruleId, dueAt);
            if (state != ScheduledBillRunState::booked)
                waiting = true;
        }
        return waiting;
    });
}

QList<qint64> pendingDueTimes(qint64 ruleId)
{
    QList<qint64> dues;
    const SqlRows rows =
        DatabaseHelper::database().query(kRunsTable, {.columns = {QStringLiteral("due_at")},
                                                      .where = QStringLiteral("rule_id = ? AND bill_record_id IS NULL"),
                                                      .whereArgs = {ruleId},
                                                      .orderBy = QStringLiteral("due_at")});
    dues.reserve(rows.size());
    for (const SqlRow &row : rows)
        dues.append(row.value(QStringLiteral("due_at")).toLongLong());
    return dues;
}

// The rule's notice for its waiting runs: the confirmation of the one run, or the count.
ScheduledAccountingNotice noticeFor(const ScheduledAccountingNoticeTexts &texts, const ScheduledBillRule &rule,
                                    const ScheduledBillTarget &target, const QList<qint64> &dues)
{
    ScheduledAccountingNotice notice{.ruleId = *rule.id, .waiting = int(dues.size())};
    if (dues.size() == 1) {
        const ScheduledAccountingConfirmationText text =
            texts.confirmation ? texts.confirmation(rule, target.bookName, target.categoryName)
                               : ScheduledAccountingService::defaultConfirmationText(target.bookName,
                                                                                     target.categoryName, rule.amount);
        notice.dueAt = dues.constFirst();
        notice.title = text.title;
        notice.body = text.body;
        notice.actionLabel = text.confirmLabel;
        return notice;
    }
    const ScheduledAccountingSummaryText text =
        texts.summary ? texts.summary(rule, target.bookName, target.categoryName, notice.waiting)
                      : ScheduledAccountingService::defaultSummaryText(target.bookName, target.categoryName,
                                                                       rule.amount, notice.waiting);
    notice.title = text.title;
    notice.body = text.body;
    notice.actionLabel = text.actionLabel;
    return notice;
}

// Shows the rule's notice as its runs stand now, or closes it when none can be booked.
// Whether a notice was shown. With unlessShown an identical notice this process shows
// already stays as it is.
// (The context by reference: the caller's outlives the call, and GCC 12 mishandles
// temporaries made inside a co_await expression.)
QCoro::Task<bool> announceRuleWith(const PassContext &context, qint64 ruleId, bool unlessShown)
{
    QPointer<NotificationService> notifications = context.notificationService();
    if (!notifications) {
        co_return false;
    }
    // The notice's "confirm" action is the way back to booking a single run.
    ScheduledAccountingLaunchChannel::instance().attach(*notifications);
    // Read afresh: the user may change rules and books, or confirm, while a pass waits.
    const auto rule = ScheduledBillRuleDao::getById(ruleId);
    const auto target = rule ? resolveTargetWith(*context.accounting, *rule) : std::nullopt;
    const QList<qint64> dues = target ? pendingDueTimes(ruleId) : QList<qint64>();
    if (dues.isEmpty()) {
        co_await notifications->cancelScheduledAccountingNotice(ruleId);
        co_return false;
    }
    ScheduledAccountingNotice notice = noticeFor(context.texts, *rule, *target, dues);
    co_await notifications->showScheduledAccountingNotice(std::move(notice), unlessShown);
    co_return true;
}

// Announces every rule with runs waiting, one notice each: the confirmation is the only way
// to book a run, so a notice the desktop dropped, or one shown by an earlier process, must
// come back. Rules with new runs show theirs anew; an unchanged notice shown now is left
// alone. Notices of rules with nothing left to book (deleted, or their book or category
// gone) are closed. The number of renewed rules announced.
QCoro::Task<int> announceWaitingRuns(const PassContext &context, const std::set<qint64> &renewed)
{
    QPointer<NotificationService> notifications = context.notificationService();
    if (!notifications) {
        co_return 0;
    }
    std::set<qint64> rules;
    for (const SqlRow &row : DatabaseHelper::database().rawQuery(
             QStringLiteral("SELECT DISTINCT rule_id FROM scheduled_bill_runs WHERE bill_record_id IS NULL"))) {
        rules.insert(row.value(QStringLiteral("rule_id")).toLongLong());
    }
    for (const qint64 ruleId : notifications->scheduledAccountingNoticeRules()) {
        rules.insert(ruleId);
    }
    int count = 0;
    for (const qint64 ruleId : rules) {
        const bool isRenewed = renewed.contains(ruleId);
        if (co_await announceRuleWith(context, ruleId, !isRenewed) && isRenewed) {
            ++count;
        }
        if (!notifications) {
            co_return count;
        }
    }
    co_return count;
}

// Stores what a pass did to a rule, unless the rule changed while the pass waited on the
// desktop: a save, a switch or a delete made meanwhile wins over the pass.
void storeUnlessChanged(const ScheduledBillRule &asRead, const ScheduledBillRule &updated)
{
    const auto current = ScheduledBillRuleDao::getById(*asRead.id);
    if (!current || current->toMap() != asRead.toMap()) {
        return;
    }
    ScheduledBillRuleDao::update(updated);
}

QCoro::Task<int> runPass(PassContext context)
{
    const qint64 now = Clock::nowMs();
    const QDateTime nowTime = localTime(now);
    const QList<ScheduledBillRule> rules = ScheduledBillRuleDao::getEnabled();
    TargetCache targets(*context.accounting);
    PendingWrites writes;
    bool waited = false;
    std::set<qint64> renewed;
    for (const ScheduledBillRule &listed : rules) {
        if (!listed.id) {
            continue;
        }
        ScheduledBillRule rule = listed;
        if (waited) {
            // The list was read before this pass waited on the desktop: take the rule as it
            // is now, so that a change made meanwhile is neither undone nor ignored.
            const auto current = ScheduledBillRuleDao::getById(*listed.id);
            if (!current || !current->enabled) {
                continue;
            }
            rule = *current;
        }

        const auto target = targets.resolve(rule);
        if (!target) {
            writes.add(disabled(rule));
            continue;
        }

        if (!rule.nextDueAt) {
            if (const auto next = rule.nextTriggerMsAfter(nowTime)) {
                writes.add(rule.copyWith({.nextDueAt = next}));
            } else if (rule.repeatMode != ScheduledBillRepeatMode::once) {
                writes.add(rule.copyWith({.clearNextDueAt = true}));
            } else {
                writes.add(disabled(rule));
            }
            continue;
        }

        std::optional<qint64> due = rule.nextDueAt;
        std::optional<qint64> generated = rule.lastGeneratedAt;
        bool enabled = true;
        QList<qint64> dues;
        while (due && *due <= now && dues.size() < ScheduledAccountingService::maxRoundsPerPass) {
            dues.append(*due);
            generated = due;
            if (rule.repeatMode == ScheduledBillRepeatMode::once) {
                due.reset();
                enabled = false;
                break;
            }
            due = rule.nextTriggerMsAfter(localTime(*due + 1));
        }
        const qsizetype rounds = dues.size();
        if (rounds > 0) {
            // What is decided so far is stored before the pass waits on the desktop.
            writes.flush();
            waited = true;
            if (queuePendingRuns(*rule.id, dues)) {
                renewed.insert(*rule.id);
            }
            targets.clear();
        }

        const ScheduledBillRule updated = rule.copyWith({
            .enabled = enabled,
            .lastGeneratedAt = generated,
            .nextDueAt = due,
            .clearNextDueAt = !due.has_value(),
        });
        if (rounds > 0) {
            storeUnlessChanged(rule, updated);
        } else {
            writes.add(updated);
        }
    }
    writes.flush();
    if (!renewed.empty()) {
        ScheduledAccountingEvents::waitingRunChanges().increment();
    }
    co_return co_await announceWaitingRuns(context, renewed);
}

// Books the run of (rule, due) in one transaction; false when it was booked before.
bool createBillForDue(const ScheduledBillRule &rule, qint64 dueAt, const ScheduledBillTarget &target)
{
    if (!rule.id) {
        return false;
    }
    const qint64 ruleId = *rule.id;
    return DatabaseHelper::database().transaction([&](AppDatabase &tx) {
        const ScheduledBillRunState state = runStateIn(tx, ruleId, dueAt);
        if (state == ScheduledBillRunState::booked) {
            return false;
        }
        if (state == ScheduledBillRunState::absent) {
            try {
                insertPendingRun(tx, ruleId, dueAt);
            } catch (const DatabaseError &error) {
                // Only a row written meanwhile by another writer is expected here; any other
                // failure is a real one and must not read as "already booked".
                if ((error.code() & 0xff) != kSqliteConstraint) {
                    throw;
                }
                if (runStateIn(tx, ruleId, dueAt) != ScheduledBillRunState::pending) {
                    return false;
                }
            }
        }
        const qint64 billId = tx.insert(QStringLiteral("bill_records"),
                                        {
                                            {QStringLiteral("account_book_id"), rule.accountBookId},
                                            {QStringLiteral("category_id"), rule.categoryId},
                                            {QStringLiteral("category_name"), target.categoryName},
                                            {QStringLiteral("category_icon"), target.categoryIcon},
                                            {QStringLiteral("amount"), rule.amount},
                                            {QStringLiteral("is_expense"), rule.isExpense ? 1 : 0},
                                            {QStringLiteral("note"), rule.note ? QVariant(*rule.note) : QVariant()},
                                            {QStringLiteral("created_at"), dueAt},
                                            {QStringLiteral("is_deleted"), 0},
                                            {QStringLiteral("deleted_at"), QVariant()},
                                        });
        tx.update(QStringLiteral("account_books"), {{QStringLiteral("updated_at"), Clock::nowMs()}},
                  QStringLiteral("id = ? AND is_deleted = ?"), {rule.accountBookId, 0});
        tx.update(kRunsTable, {{QStringLiteral("bill_record_id"), billId}}, kRunWhere, {ruleId, dueAt});
        return true;
    });
}

// Moves the rule past a due time confirmed ahead of the passes; a due time a pass already
// moved past leaves it alone.
void advanceAfterConfirmed(const ScheduledBillRule &rule, qint64 dueAt)
{
    if (!rule.nextDueAt || dueAt < *rule.nextDueAt) {
        return;
    }
    if (rule.repeatMode == ScheduledBillRepeatMode::once) {
        ScheduledBillRuleDao::update(
            rule.copyWith({.enabled = false, .lastGeneratedAt = dueAt, .clearNextDueAt = true}));
        return;
    }
    const auto next = rule.nextTriggerMsAfter(localTime(dueAt + 1));
    ScheduledBillRuleDao::update(
        rule.copyWith({.lastGeneratedAt = dueAt, .nextDueAt = next, .clearNextDueAt = !next.has_value()}));
}

} // namespace

ScheduledAccountingService::ScheduledAccountingService(std::shared_ptr<IAccountingService> accounting,
                                                       NotificationService *notifications)
    : m_accounting(accounting ? std::move(accounting) : std::make_shared<AccountingService>())
    , m_notifications(notifications)
    , m_processWideNotifications(notifications == nullptr)
{}

qint64 ScheduledAccountingService::normalizedWeekdaysMask(ScheduledBillRepeatMode mode,
                                                          const std::optional<qint64> &weekdaysMask)
{
    switch (mode) {
    case ScheduledBillRepeatMode::once:
    case ScheduledBillRepeatMode::daily:
        return 0;
    case ScheduledBillRepeatMode::singleRestWorkdays:
        return 63;
    case ScheduledBillRepeatMode::doubleRestWorkdays:
        return 31;
    case ScheduledBillRepeatMode::customWeekly:
        // Seven weekday bits; a negative mask names no weekday at all.
        return std::clamp<qint64>(weekdaysMask.value_or(0), 0, 127);
    }
    return 0;
}

ScheduledAccountingConfirmationText
ScheduledAccountingService::defaultConfirmationText(const QString &bookName, const QString &categoryName, double amount)
{
    return {
        .title = QStringLiteral("定时记账到期"),
        .body =
            bookName + QStringLiteral(" · ") + categoryName + QStringLiteral(" · ") + QString::number(amount, 'f', 2),
        .confirmLabel = QStringLiteral("确认"),
        .cancelLabel = QStringLiteral("取消"),
    };
}

ScheduledAccountingSummaryText ScheduledAccountingService::defaultSummaryText(const QString &bookName,
                                                                              const QString &categoryName,
                                                                              double amount, int waiting)
{
    return {
        .title = QStringLiteral("定时记账到期"),
        .body = QStringLiteral("「%1」%2 %3 元: %4 笔待确认")
                    .arg(bookName, categoryName, QString::number(amount, 'f', 2), QString::number(waiting)),
        .actionLabel = QStringLiteral("查看"),
    };
}

ScheduledBillRule ScheduledAccountingService::saveRule(const ScheduledBillRule &rule)
{
    const qint64 now = Clock::nowMs();
    ScheduledBillRule normalized = rule;
    normalized.weekdaysMask = normalizedWeekdaysMask(rule.repeatMode, rule.weekdaysMask);
    // Computed on the mask that is stored, so the first due time falls on the rule's days.
    const std::optional<qint64> nextDue =
        rule.enabled ? normalized.nextTriggerMsAfter(localTime(now)) : std::optional<qint64>();
    const ScheduledBillRule stored = normalized.copyWith({
        .nextDueAt = nextDue,
        .clearNextDueAt = !nextDue.has_value(),
        .updatedAt = now,
    });
    if (!stored.id) {
        const ScheduledBillRule inserted = ScheduledBillRuleDao::insert(stored);
        ScheduledAccountingEvents::notifyRulesChanged();
        return inserted;
    }
    ScheduledBillRuleDao::update(stored);
    ScheduledAccountingEvents::notifyRulesChanged();
    return stored;
}

void ScheduledAccountingService::updateEnabled(const ScheduledBillRule &rule, bool enabled)
{
    const qint64 now = Clock::nowMs();
    const std::optional<qint64> nextDue = enabled ? rule.nextTriggerMsAfter(localTime(now)) : std::optional<qint64>();
    ScheduledBillRuleDao::update(rule.copyWith({
        .enabled = enabled,
        .nextDueAt = nextDue,
        .clearNextDueAt = !nextDue.has_value(),
        .updatedAt = now,
    }));
    ScheduledAccountingEvents::notifyRulesChanged();
}

void ScheduledAccountingService::deleteRule(qint64 id)
{
    ScheduledBillRuleDao::deleteById(id);
    ScheduledAccountingEvents::notifyRulesChanged();
}

int ScheduledAccountingService::deleteRulesByBookId(qint64 accountBookId)
{
    const int deleted = ScheduledBillRuleDao::deleteByBookId(accountBookId);
    if (deleted > 0) {
        ScheduledAccountingEvents::notifyRulesChanged();
    }
    return deleted;
}

void ScheduledAccountingService::deleteAccountBookWithRules(qint64 accountBookId)
{
    // The rule lists that hear of it read on this connection, or after the frame, so
    // never before the commit.
    DatabaseHelper::database().transaction([&](AppDatabase &) {
        m_accounting->deleteAccountBook(accountBookId);
        deleteRulesByBookId(accountBookId);
    });
}

QCoro::Task<int>
ScheduledAccountingService::processDueRules(ScheduledAccountingConfirmationTextBuilder confirmationTextBuilder,
                                            ScheduledAccountingSummaryTextBuilder summaryTextBuilder)
{
    return runPass(PassContext{
        .accounting = m_accounting,
        .notifications = m_notifications,
        .processWideNotifications = m_processWideNotifications,
        .texts = completedTexts({std::move(confirmationTextBuilder), std::move(summaryTextBuilder)}),
    });
}

QList<qint64> ScheduledAccountingService::waitingDueTimes(qint64 ruleId) const
{
    const auto rule = ScheduledBillRuleDao::getById(ruleId);
    if (!rule || !resolveTarget(*rule)) {
        return {};
    }
    return pendingDueTimes(ruleId);
}

int ScheduledAccountingService::confirmWaitingRuns(qint64 ruleId)
{
    const auto rule = ScheduledBillRuleDao::getById(ruleId);
    if (!rule) {
        return 0;
    }
    const auto target = resolveTarget(*rule);
    if (!target) {
        return 0;
    }
    // One commit for all of them: hundreds may wait after a long absence.
    const int booked = DatabaseHelper::database().transaction([&](AppDatabase &) {
        int count = 0;
        std::optional<qint64> latest;
        for (const qint64 dueAt : pendingDueTimes(ruleId)) {
            if (createBillForDue(*rule, dueAt, *target)) {
                ++count;
                latest = dueAt;
            }
        }
        if (latest) {
            advanceAfterConfirmed(*rule, *latest);
        }
        return count;
    });
    if (booked > 0) {
        AccountingEvents::notifyChanged();
    }
    return booked;
}

QCoro::Task<> ScheduledAccountingService::announceRule(qint64 ruleId, ScheduledAccountingNoticeTexts texts)
{
    const PassContext context{
        .accounting = m_accounting,
        .notifications = m_notifications,
        .processWideNotifications = m_processWideNotifications,
        .texts = completedTexts(std::move(texts)),
    };
    co_await announceRuleWith(context, ruleId, false);
}

void ScheduledAccountingService::setNoticeTextSource(std::function<ScheduledAccountingNoticeTexts()> source)
{
    noticeTextSource() = std::move(source);
}

bool ScheduledAccountingService::confirmPendingRun(qint64 ruleId, qint64 dueAt)
{
    const auto rule = ScheduledBillRuleDao::getById(ruleId);
    if (!rule) {
        return false;
    }
    const auto target = resolveTarget(*rule);
    if (!target) {
        return false;
    }
    if (!createBillForDue(*rule, dueAt, *target)) {
        return false;
    }
    advanceAfterConfirmed(*rule, dueAt);
    AccountingEvents::notifyChanged();
    return true;
}

std::optional<ScheduledBillTarget> ScheduledAccountingService::resolveTarget(const ScheduledBillRule &rule) const
{
    return resolveTargetWith(*m_accounting, rule);
}

ScheduledBillRunState ScheduledAccountingService::runState(qint64 ruleId, qint64 dueAt)
{
    return runStateIn(DatabaseHelper::database(), ruleId, dueAt);
}

} // namespace tarnu
