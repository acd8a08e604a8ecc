/*
 * Backs one plan's check-in calendar and its entry sheet. TrainingSessionPageModel keeps the shown
 * month's sessions in a map keyed by "yyyy-MM-dd" text, rebuilds the grid cells and the month
 * figures from that map on each read, and writes through its service. start() takes the plan and
 * schedules the first load. Month moves and applyAction update the map and emit sessionsChanged,
 * and a tapped past day is held as a copied session until closed or until the month moves.
 * TrainingSessionSheetModel holds only the sheet's picks and returns minutes and rating as a null
 * variant or a number, the form applyAction reads.
 */
#include "training_session_page_model.h"

#include "app/pages/common/page_support.h"
#include "app/pages/training/training_look.h"
#include "core/clock.h"

#include <QDateTime>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnu {

namespace {

bool isDone(const TrainingSession &session)
{
    // Completed and partial days count as done; skipped does not.
    return session.status == TrainingSessionStatus::completed || session.status == TrainingSessionStatus::partial;
}

// A whole number handed over from QML, or none for null, undefined and non-numbers.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The 9e15 bound stays under 2^53, so the cast is exact for whole numbers and in range.
    // Fractions are truncated toward zero: 12.7 gives 12.
    if (!ok || !std::isfinite(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace

TrainingSessionPageModel::TrainingSessionPageModel(QObject *parent)
    : QObject(parent)
{
    const QDate now = today();
    // The month is always held as its first day, so comparisons between months are comparisons of
    // first days.
    m_month = QDate(now.year(), now.month(), 1);
}

QDate TrainingSessionPageModel::today()
{
    // Every "today" check goes through Clock::nowMs, read as a local date.
    return QDateTime::fromMSecsSinceEpoch(Clock::nowMs()).date();
}

QString TrainingSessionPageModel::todayIso()
{
    return TrainingLook::dateText(today());
}

void TrainingSessionPageModel::start(const QVariant &plan)
{
    // A variant that is not a plan keeps the previous plan, but the month reset and the load still
    // run.
    if (plan.metaType() == QMetaType::fromType<TrainingPlan>())
        m_plan = plan.value<TrainingPlan>();
    emit planChanged();
    const QDate now = today();
    m_month = QDate(now.year(), now.month(), 1);
    emit monthChanged();
    // From the event loop, so the screen shows its indicator first.
    QTimer::singleShot(0, this, [this] { loadSessions(); });
}

void TrainingSessionPageModel::setLoading(bool loading)
{
    // Also used to clear a failure: when loadFailed is set, even the same loading value clears it
    // and emits.
    if (m_loading == loading && !m_loadFailed)
        return;
    m_loading = loading;
    m_loadFailed = false;
    emit loadingChanged();
}

void TrainingSessionPageModel::markChanged()
{
    // One-way: once set, it stays true for the life of the page and signals only once.
    if (m_changed)
        return;
    m_changed = true;
    emit changedChanged();
}

QColor TrainingSessionPageModel::color() const
{
    return TrainingLook::colorOf(m_plan.color);
}

QString TrainingSessionPageModel::targetText() const
{
    return m_plan.targetDuration ? QStringLiteral("%1分钟").arg(*m_plan.targetDuration) : QStringLiteral("无");
}

QString TrainingSessionPageModel::monthTitle() const
{
    return QStringLiteral("%1年 %2月").arg(m_month.year()).arg(m_month.month());
}

bool TrainingSessionPageModel::canGoNext() const
{
    const QDate now = today();
    // False for the current month, so the calendar never moves into a future month.
    return m_month < QDate(now.year(), now.month(), 1);
}

// Example: a 30-day month starting on a Wednesday gives 2 blanks, 30 days and (2 + 30 + 6) / 7 = 5
// rows, so 3 trailing blanks make 35 cells. Blank cells carry only day 0.
QVariantList TrainingSessionPageModel::cells() const
{
    const auto shape = TrainingLook::monthShape(m_month.year(), m_month.month());
    const QDate now = today();
    QVariantList cells;
    cells.reserve(shape.rows * 7);
    for (int i = 0; i < shape.leadingBlanks; ++i)
        cells.append(QVariantMap{{QStringLiteral("day"), 0}});
    for (int day = 1; day <= shape.days; ++day) {
        const QDate date(m_month.year(), m_month.month(), day);
        const QString iso = TrainingLook::dateText(date);
        QString status;
        // Future days keep an empty status. Past days and today without a session get "none".
        if (date <= now) {
            const auto found = m_sessions.constFind(iso);
            status = found == m_sessions.cend() ? QStringLiteral("none") : found->statusName();
        }
        cells.append(QVariantMap{{QStringLiteral("day"), day},
                                 {QStringLiteral("iso"), iso},
                                 {QStringLiteral("today"), date == now},
                                 {QStringLiteral("future"), date > now},
                                 {QStringLiteral("status"), status}});
    }
    while (cells.size() < shape.rows * 7)
        cells.append(QVariantMap{{QStringLiteral("day"), 0}});
    return cells;
}

int TrainingSessionPageModel::doneCount() const
{
    // The map holds only the loaded month, so this counts that month's done days.
    return int(std::count_if(m_sessions.cbegin(), m_sessions.cend(), isDone));
}

double TrainingSessionPageModel::rate() const
{
    const int days = daysInMonth();
    // Example: 6 done with daysInMonth() of 30 gives 0.2, and rateText shows "20%".
    return days > 0 ? std::clamp(double(doneCount()) / days, 0.0, 1.0) : 0.0;
}

QString TrainingSessionPageModel::rateText() const
{
    return QString::number(TrainingLook::percent(doneCount(), daysInMonth())) + QLatin1Char('%');
}

QString TrainingSessionPageModel::pastDayTitle() const
{
    return m_pastDay.isValid() ? TrainingLook::formatDay(m_pastDay) : QString();
}

QString TrainingSessionPageModel::pastStatus() const
{
    return m_pastSession ? m_pastSession->statusName() : QStringLiteral("none");
}

QString TrainingSessionPageModel::pastDuration() const
{
    if (!m_pastSession || !m_pastSession->duration)
        return QStringLiteral("无");
    return QStringLiteral("%1 分钟").arg(*m_pastSession->duration);
}

int TrainingSessionPageModel::pastStars() const
{
    if (!m_pastSession || !m_pastSession->rating)
        return 0;
    // Another writer may have stored any number: never more stars than the scale has.
    return int(std::clamp<qint64>(*m_pastSession->rating, 0, 5));
}

QString TrainingSessionPageModel::pastNote() const
{
    // An empty stored note reads "无", the same as no note.
    if (!m_pastSession || !m_pastSession->note || m_pastSession->note->isEmpty())
        return QStringLiteral("无");
    return *m_pastSession->note;
}

void TrainingSessionPageModel::previousMonth()
{
    // The past-day detail is closed first, so it never shows a day of a month that is no longer
    // loaded.
    closePastDay();
    m_month = m_month.addMonths(-1);
    emit monthChanged();
    loadSessions();
}

void TrainingSessionPageModel::nextMonth()
{
    if (!canGoNext())
        return;
    closePastDay();
    m_month = m_month.addMonths(1);
    emit monthChanged();
    loadSessions();
}

void TrainingSessionPageModel::currentMonth()
{
    // Reloads even when the current month is already shown.
    const QDate now = today();
    m_month = QDate(now.year(), now.month(), 1);
    emit monthChanged();
    loadSessions();
}

QString TrainingSessionPageModel::tapDay(const QString &iso)
{
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    const QDate now = today();
    // An invalid or future day returns "", and nothing changes.
    if (!day.isValid() || day > now)
        return QString();
    if (day == now)
        return QStringLiteral("today");
    m_pastDay = day;
    const auto found = m_sessions.constFind(iso);
    // A copy, so later map changes do not alter the open detail.
    m_pastSession = found == m_sessions.cend() ? std::nullopt : std::optional<TrainingSession>(*found);
    emit pastDayChanged();
    return QStringLiteral("past");
}

void TrainingSessionPageModel::closePastDay()
{
    if (!m_pastDay.isValid())
        return;
    m_pastDay = QDate();
    m_pastSession.reset();
    emit pastDayChanged();
}

QVariant TrainingSessionPageModel::sessionOf(const QString &iso) const
{
    const auto found = m_sessions.constFind(iso);
    // A null variant when there is no session; otherwise a TrainingSession variant, the type
    // TrainingSessionSheetModel::start recognises.
    return found == m_sessions.cend() ? QVariant() : QVariant::fromValue(*found);
}

bool TrainingSessionPageModel::applyAction(const QString &dayIso, const QString &action, const QVariant &minutes,
                                           const QVariant &rating, const QString &note)
{
    const auto stored = m_sessions.constFind(dayIso);
    const bool hasStored = stored != m_sessions.cend();
    try {
        if (action == QLatin1String("delete")) {
            // Deleting a day without a session succeeds without calling the service, and the
            // changed flag is not raised.
            if (!hasStored)
                return true;
            m_service.deleteSession(m_plan.id, dayIso);
            // The map changes only after the service call succeeds, so a throw leaves the calendar
            // as it was.
            m_sessions.remove(dayIso);
        } else {
            const qint64 now = Clock::nowMs();
            TrainingSession session;
            // An existing session keeps its id and createdAt, so the stored row keeps its identity
            // and creation time.
            session.id = hasStored ? stored->id : 0;
            session.planId = m_plan.id;
            session.sessionDate = dayIso;
            session.status = trainingSessionStatusFromName(action);
            session.duration = wholeNumber(minutes);
            session.rating = wholeNumber(rating);
            // An empty note stays none; the text is stored without trimming.
            if (!note.isEmpty())
                session.note = note;
            session.createdAt = hasStored ? stored->createdAt : now;
            session.updatedAt = now;
            m_service.upsertSession(session);
            m_sessions.insert(dayIso, session);
        }
    } catch (...) {
        // The sheet stays open; the calendar and the flag are as they were.
        reportPageFailure("TrainingSession.applyAction");
        return false;
    }
    markChanged();
    emit sessionsChanged();
    return true;
}

void TrainingSessionPageModel::loadSessions()
{
    // Also clears an earlier failure.
    setLoading(true);
    QList<TrainingSession> sessions;
    std::optional<TrainingPlan> plan;
    try {
        // Both reads are inside the try, so if either throws, neither the sessions nor the plan is
        // applied.
        sessions = m_service.loadSessionsByMonth(m_plan.id, m_month.year(), m_month.month());
        plan = m_service.getPlan(m_plan.id);
    } catch (...) {
        reportPageFailure("TrainingSession.loadSessions");
        // The map belongs to another month by now: the error state with its retry
        // rather than an indicator that never stops.
        m_loading = false;
        m_loadFailed = true;
        emit loadingChanged();
        return;
    }
    // When getPlan returns none, the page keeps the plan copy it has.
    if (plan) {
        m_plan = *plan;
        emit planChanged();
    }
    // The map is replaced whole, dropping the previous month's entries.
    m_sessions.clear();
    for (const TrainingSession &session : sessions)
        m_sessions.insert(session.sessionDate, session);
    emit sessionsChanged();
    setLoading(false);
}

void TrainingSessionPageModel::reloadPlan()
{
    try {
        // A failure is only reported, and the plan stays as it was.
        if (const auto plan = m_service.getPlan(m_plan.id)) {
            m_plan = *plan;
            emit planChanged();
        }
    } catch (...) {
        reportPageFailure("TrainingSession.reloadPlan");
    }
}

TrainingSessionSheetModel::TrainingSessionSheetModel(QObject *parent)
    : QObject(parent)
{}

void TrainingSessionSheetModel::start(const QVariant &session)
{
    if (session.metaType() == QMetaType::fromType<TrainingSession>()) {
        const auto stored = session.value<TrainingSession>();
        m_hasStored = true;
        m_status = stored.statusName();
        m_minutes = stored.duration;
        m_rating = stored.rating;
        m_initialNote = stored.note.value_or(QString());
    } else {
        // A variant that is not a session clears every pick for a new check-in.
        m_hasStored = false;
        m_status.clear();
        m_minutes.reset();
        m_rating.reset();
        m_initialNote.clear();
    }
    emit startedChanged();
    emit stateChanged();
}

void TrainingSessionSheetModel::tapStatus(const QString &status)
{
    // Tapping the selected status again deselects it, leaving the empty status.
    m_status = m_status == status ? QString() : status;
    emit stateChanged();
}

void TrainingSessionSheetModel::increase()
{
    // The overflow guard stops at qint64's maximum minus 5. With no minutes yet, the first tap
    // gives 5.
    if (m_minutes && *m_minutes > std::numeric_limits<qint64>::max() - 5)
        return;
    m_minutes = m_minutes.value_or(0) + 5;
    emit stateChanged();
}

void TrainingSessionSheetModel::decrease()
{
    if (!canDecrease())
        return;
    // Never below 0: 3 minutes becomes 0.
    m_minutes = std::max<qint64>(0, *m_minutes - 5);
    emit stateChanged();
}

void TrainingSessionSheetModel::setRating(int stars)
{
    // Out-of-range stars are ignored; the method offers no way to clear a rating.
    if (stars < 1 || stars > 5)
        return;
    m_rating = stars;
    emit stateChanged();
}

QVariant TrainingSessionSheetModel::confirmedMinutes() const
{
    // A skipped status drops the minutes even when some were picked. The null variant reaches
    // applyAction as none.
    if (m_status == QLatin1String("skipped") || !m_minutes)
        return QVariant();
    return QVariant::fromValue(*m_minutes);
}

QVariant TrainingSessionSheetModel::confirmedRating() const
{
    if (m_status == QLatin1String("skipped") || !m_rating)
        return QVariant();
    return QVariant::fromValue(*m_rating);
}

} // namespace tarnu
