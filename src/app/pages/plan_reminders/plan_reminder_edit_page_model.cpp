/*
 * Backs the reminder editor with two classes: a list model of the plans a reminder can target, and
 * a page model holding the form (target, repeat mode, time, weekdays, once date). The page model
 * loads targets on a read thread from the event loop, so a rule the screen sets right after
 * construction is in place to seed the form. Saving validates the form, asks for permissions for
 * new rules only, builds a rule and stores it, then reports through saved or message. The saving
 * and loading flags keep a save from starting during another save or a load.
 */
#include "app/pages/plan_reminders/plan_reminder_edit_page_model.h"

#include "app/permission_flows/notification_permission_flow.h"
#include "app/permission_flows/screen_prompt_context.h"
#include "core/clock.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "database/database_helper.h"
#include "infrastructure/async/fire_and_forget.h"
#include "infrastructure/async/read_thread.h"
#include "infrastructure/plan_reminder/plan_reminder_service.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/text_catalogue.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace tarnu {

namespace {

// Any other enum value gives an empty string.
QString kindText(const AppLocalizations &texts, PlanReminderTargetType type)
{
    switch (type) {
    case PlanReminderTargetType::compound:
        return texts.compoundPlan();
    case PlanReminderTargetType::savings:
        return texts.savingsPlan();
    case PlanReminderTargetType::training:
        return texts.trainingPlan();
    }
    return QString();
}

// The local date of the clock's current time, used as the earliest date a once reminder can take.
QDate today()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
}

} // namespace

PlanReminderTargetListModel::PlanReminderTargetListModel(QObject *parent)
    : QAbstractListModel(parent)
{
    if (auto *catalogue = TextCatalogue::instance()) {
        // On a language change every row's label and kind roles are marked changed so views
        // rebuild the translated label; an empty list is skipped because it has no valid range.
        connect(catalogue, &TextCatalogue::changed, this, [this] {
            if (!m_targets.isEmpty())
                emit dataChanged(index(0), index(int(m_targets.size()) - 1), {LabelRole, KindRole});
        });
    }
}

int PlanReminderTargetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_targets.size());
}

QVariant PlanReminderTargetListModel::data(const QModelIndex &index, int role) const
{
    // Rejects out-of-range rows and any index with a parent, as the list is flat.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlanReminderTarget &target = m_targets.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        // The kind part is translated at read time, which is why a catalogue change only needs
        // dataChanged.
        return target.name + QStringLiteral(" · ") + kindText(TextCatalogue::currentOrNone(), target.type);
    case NameRole:
        return target.name;
    case KindRole:
        return PlanReminderTargetTypeX::name(target.type);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlanReminderTargetListModel::roleNames() const
{
    return {{LabelRole, "label"}, {NameRole, "name"}, {KindRole, "kind"}};
}

void PlanReminderTargetListModel::setTargets(const QList<PlanReminderTarget> &targets)
{
    // The model is always reset, but countChanged fires only when the number of targets differs.
    const bool countChanges = targets.size() != m_targets.size();
    beginResetModel();
    m_targets = targets;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

PlanReminderEditPageModel::PlanReminderEditPageModel(QObject *parent)
    : QObject(parent)
    , m_targets(new PlanReminderTargetListModel(this))
    , m_explanation(new ScreenQuestion(this))
    , m_onceDate(today())
{
    connect(m_explanation, &ScreenQuestion::requested, this,
            &PlanReminderEditPageModel::notificationExplanationRequested);
    // From the event loop: the screen has handed over its rule and shows the spinner.
    QTimer::singleShot(0, this, [this] { fireAndForget(load(), "[PlanReminderEdit] load"); });
}

PlanReminderEditPageModel::~PlanReminderEditPageModel() = default;

AppLocalizations PlanReminderEditPageModel::texts()
{
    return TextCatalogue::currentOrNone();
}

QVariant PlanReminderEditPageModel::rule() const
{
    return m_initial ? QVariant::fromValue(*m_initial) : QVariant();
}

void PlanReminderEditPageModel::setRule(const QVariant &rule)
{
    // A value that is not a rule clears a held rule; a rule always replaces the held one and
    // emits, even if equal.
    if (!rule.canConvert<PlanReminderRule>()) {
        if (m_initial) {
            m_initial.reset();
            emit ruleChanged();
        }
        return;
    }
    m_initial = rule.value<PlanReminderRule>();
    emit ruleChanged();
}

void PlanReminderEditPageModel::setTargetIndex(int index)
{
    // Out-of-range indexes are ignored, so a target can be chosen only after targets are loaded.
    if (index == m_targetIndex || index < 0 || index >= m_targets->rowCount())
        return;
    m_targetIndex = index;
    emit formChanged();
}

void PlanReminderEditPageModel::setRepeatIndex(int index)
{
    // The index maps directly onto the repeat mode values up to customWeekly; anything beyond is
    // ignored.
    if (index < 0 || index > int(ScheduledBillRepeatMode::customWeekly) || index == int(m_mode))
        return;
    // Only the mode changes: the weekdays and the date stay for a switch back.
    m_mode = ScheduledBillRepeatMode(index);
    emit formChanged();
}

QString PlanReminderEditPageModel::timeText() const
{
    // Zero-padded to two digits: hour 7, minute 5 gives "07:05".
    return QStringLiteral("%1:%2").arg(m_hour, 2, 10, QLatin1Char('0')).arg(m_minute, 2, 10, QLatin1Char('0'));
}

bool PlanReminderEditPageModel::weekdaySelected(int weekday) const
{
    // Weekday n is bit n-1: mask 5 (bits 0 and 2) selects weekdays 1 and 3.
    return weekday >= 1 && weekday <= 7 && (m_weekdayMask & (1 << (weekday - 1))) != 0;
}

void PlanReminderEditPageModel::setWeekday(int weekday, bool selected)
{
    if (weekday < 1 || weekday > 7)
        return;
    const int bit = 1 << (weekday - 1);
    // Example: mask 5 with setWeekday(2, true) becomes 7; with setWeekday(1, false) it becomes 4.
    const int mask = selected ? (m_weekdayMask | bit) : (m_weekdayMask & ~bit);
    if (mask == m_weekdayMask)
        return;
    m_weekdayMask = mask;
    emit formChanged();
}

void PlanReminderEditPageModel::setTime(int hour, int minute)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || (hour == m_hour && minute == m_minute))
        return;
    m_hour = hour;
    m_minute = minute;
    emit formChanged();
}

void PlanReminderEditPageModel::setOnceDate(const QString &iso)
{
    // Only an exact yyyy-MM-dd string is taken; anything else leaves the date as it was.
    const QDate date = QDate::fromString(iso, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || date == m_onceDate)
        return;
    m_onceDate = date;
    emit formChanged();
}

QVariantMap PlanReminderEditPageModel::datePickerOptions() const
{
    const QDate first = today();
    // A once date in the past opens the picker at today; the last pickable date is 31 December
    // twenty years on.
    const QDate initial = m_onceDate < first ? first : m_onceDate;
    return {{QStringLiteral("firstDate"), first.toString(Qt::ISODate)},
            {QStringLiteral("lastDate"), QDate(first.year() + 20, 12, 31).toString(Qt::ISODate)},
            {QStringLiteral("initialDate"), initial.toString(Qt::ISODate)}};
}

qint64 PlanReminderEditPageModel::onceAtMs(const QDate &date, int hour, int minute)
{
    // The date and time are read as local time.
    return QDateTime(date, QTime(hour, minute)).toMSecsSinceEpoch();
}

QCoro::Task<> PlanReminderEditPageModel::load()
{
    QPointer<PlanReminderEditPageModel> self(this);
    QList<PlanReminderTarget> loaded;
    bool failed = false;
    try {
        loaded = co_await onReadThread([] {
            // Each kind's failure only leaves that kind out; a database that cannot be
            // opened at all is a failed load, not a user without plans.
            DatabaseHelper::database();
            return PlanReminderService().getTargets();
        });
    } catch (...) {
        qCWarning(lcApp).noquote() << QStringLiteral("[PlanReminderEdit] targets failed: ") +
                                          errorText(std::current_exception());
        failed = true;
    }
    if (!self)
        co_return;
    // A failed load keeps the previous targets and form and waits for retry().
    if (failed) {
        m_loading = false;
        m_loadFailed = true;
        emit loadingChanged();
        co_return;
    }

    QList<PlanReminderTarget> offered;
    // A new rule starts on the first target; with no targets nothing is chosen.
    int chosen = loaded.isEmpty() ? -1 : 0;
    if (m_initial) {
        const PlanReminderRule &rule = *m_initial;
        m_mode = rule.repeatMode;
        // Through the minutes of the day: a stored hour of 24 or more is the next day's.
        const int minutes = ((rule.hour * 60 + rule.minute) % 1440 + 1440) % 1440;
        m_hour = minutes / 60;
        m_minute = minutes % 60;
        const qint64 mask = rule.weekdaysMask.value_or(defaultWeekdayMask);
        // A mask outside 1..127 (no weekday set, or bits beyond the seven weekdays) falls back to
        // the default.
        m_weekdayMask = mask >= 1 && mask <= 127 ? int(mask) : defaultWeekdayMask;
        // A rule without a once time keeps today as the once date.
        if (rule.onceAtMs)
            m_onceDate = QDateTime::fromMSecsSinceEpoch(*rule.onceAtMs).date();
        chosen = -1;
        for (int i = 0; i < loaded.size(); ++i) {
            // Both kind and id must match, so the same id in another kind is not taken.
            if (loaded.at(i).type == rule.targetType && loaded.at(i).id == rule.planId) {
                chosen = i;
                break;
            }
        }
        if (chosen < 0) {
            // The plan is gone: its stored name leads the list and can be saved unchanged.
            offered.append({rule.targetType, rule.planId, rule.planName});
            chosen = 0;
        }
    }
    offered.append(loaded);
    m_targets->setTargets(offered);
    // An edited rule always yields at least one entry, so its index is never -1.
    m_targetIndex = offered.isEmpty() ? -1 : chosen;
    m_loading = false;
    m_loadFailed = false;
    emit formChanged();
    emit loadingChanged();
}

void PlanReminderEditPageModel::retry()
{
    // Retry works only in the failed state, not while a load is running.
    if (m_loading || !m_loadFailed)
        return;
    m_loading = true;
    emit loadingChanged();
    fireAndForget(load(), "[PlanReminderEdit] load");
}

void PlanReminderEditPageModel::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void PlanReminderEditPageModel::save()
{
    fireAndForget(runSave(), "[PlanReminderEdit] save");
}

void PlanReminderEditPageModel::answerNotificationExplanation(const QVariant &answer)
{
    m_explanation->answer(answer);
}

QCoro::Task<> PlanReminderEditPageModel::runSave()
{
    // A second save while one runs, or a save during a load, is ignored.
    if (m_saving || m_loading)
        co_return;
    const AppLocalizations catalogue = texts();
    if (m_targetIndex < 0 || m_targetIndex >= m_targets->rowCount()) {
        emit message(catalogue.planReminderSelectPlan());
        co_return;
    }
    if (m_mode == ScheduledBillRepeatMode::customWeekly && m_weekdayMask == 0) {
        emit message(catalogue.scheduledAccountingSelectWeekday());
        co_return;
    }
    const qint64 onceAt = onceAtMs(m_onceDate, m_hour, m_minute);
    // The once time must be later than now; a time equal to now is also refused.
    if (m_mode == ScheduledBillRepeatMode::once && Clock::nowMs() >= onceAt) {
        emit message(catalogue.scheduledAccountingSelectFutureTime());
        co_return;
    }

    QPointer<PlanReminderEditPageModel> self(this);
    setSaving(true);
    const qint64 now = Clock::nowMs();
    // An edited rule keeps its switch state and skips the permission prompts; a new rule starts on
    // and is saved off with a notice if notifications are refused.
    bool enabled = m_initial ? m_initial->enabled : true;
    QString notice;
    if (!m_initial) {
        ScreenPromptContext context(this, m_explanation);
        const NotificationPermissionOutcome permission =
            co_await NotificationPermissionFlow::check(context, NotificationPermissionPromptReason::userAction);
        if (!self)
            co_return;
        if (permission == NotificationPermissionOutcome::refused) {
            notice = texts().notifyPermissionDenied();
            enabled = false;
        } else {
            // No notification service is no refusal: the rule stays switched on, as asked.
            if (permission == NotificationPermissionOutcome::unavailable)
                notice = texts().notifyServiceUnavailable();
            // The auto-start step runs only when permission was not refused.
            co_await AutoStartPermissionFlow::ensure(context, AutoStartPromptReason::userAction);
            if (!self)
                co_return;
        }
    }

    const PlanReminderTarget target = m_targets->targets().at(m_targetIndex);
    PlanReminderRule rule;
    // An edited rule keeps its id and creation time; a new rule has no id.
    rule.id = m_initial ? m_initial->id : std::nullopt;
    rule.targetType = target.type;
    rule.planId = target.id;
    rule.planName = target.name;
    rule.repeatMode = m_mode;
    rule.hour = m_hour;
    rule.minute = m_minute;
    // Each mode stores only what it uses, whatever the user picked in another mode.
    if (m_mode == ScheduledBillRepeatMode::once)
        rule.onceAtMs = onceAt;
    if (m_mode == ScheduledBillRepeatMode::customWeekly)
        rule.weekdaysMask = m_weekdayMask;
    rule.enabled = enabled;
    rule.createdAt = m_initial ? m_initial->createdAt : now;
    rule.updatedAt = now;
    // The next trigger is computed from the rule as filled above, so every field must be set
    // before this line.
    rule = rule.copyWith(std::nullopt, rule.nextTriggerMsAfter());

    try {
        PlanReminderService().saveRule(rule);
    } catch (...) {
        // Not stored: the button works again and every choice stays for another try.
        qCWarning(lcApp).noquote() << QStringLiteral("[PlanReminderEdit] save failed: ") +
                                          errorText(std::current_exception());
        // On failure the saving flag is cleared so the button works again.
        setSaving(false);
        emit message(texts().actionFailed());
        co_return;
    }
    // The notice is empty unless a permission outcome above set one.
    emit saved(notice);
}

} // namespace tarnu
