#pragma once

#include "domain/training/training_plan_service.h"

#include <QColor>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnu {

// The check-in calendar of one plan: a month's check-ins as a grid with the month's
// completion rate, today's check-in stored or cleared, and a read-only card for a
// past day. `changed` is the screen's result.
class TrainingSessionPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The month shown could not be read: the error state with retry in its place.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadingChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    // The plan shown (a TrainingPlan), as last read.
    Q_PROPERTY(QVariant plan READ plan NOTIFY planChanged)
    Q_PROPERTY(QString name READ name NOTIFY planChanged)
    Q_PROPERTY(QColor color READ color NOTIFY planChanged)
    Q_PROPERTY(QString frequencyLabel READ frequencyLabel NOTIFY planChanged)
    Q_PROPERTY(QString targetText READ targetText NOTIFY planChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY monthChanged)
    // One map per cell: {day (0 for a blank), iso, today, future, status ("completed",
    // "partial", "skipped", "none", or "" without a dot)}.
    Q_PROPERTY(QVariantList cells READ cells NOTIFY sessionsChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY sessionsChanged)
    Q_PROPERTY(int daysInMonth READ daysInMonth NOTIFY sessionsChanged)
    Q_PROPERTY(double rate READ rate NOTIFY sessionsChanged)
    Q_PROPERTY(QString rateText READ rateText NOTIFY sessionsChanged)
    Q_PROPERTY(bool pastDayShown READ pastDayShown NOTIFY pastDayChanged)
    Q_PROPERTY(QString pastDayTitle READ pastDayTitle NOTIFY pastDayChanged)
    Q_PROPERTY(QString pastStatus READ pastStatus NOTIFY pastDayChanged)
    Q_PROPERTY(QString pastDuration READ pastDuration NOTIFY pastDayChanged)
    // Stars to draw (0 shows "无"), never more than five.
    Q_PROPERTY(int pastStars READ pastStars NOTIFY pastDayChanged)
    Q_PROPERTY(QString pastNote READ pastNote NOTIFY pastDayChanged)

public:
    explicit TrainingSessionPageModel(QObject *parent = nullptr);

    // The plan to show (a TrainingPlan); the current month loads from the event loop.
    Q_INVOKABLE void start(const QVariant &plan);

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool changed() const { return m_changed; }
    QVariant plan() const { return QVariant::fromValue(m_plan); }
    QString name() const { return m_plan.name; }
    QColor color() const;
    QString frequencyLabel() const { return m_plan.frequencyLabel(); }
    // "<N>分钟" or "无".
    QString targetText() const;
    QString monthTitle() const;
    bool canGoNext() const;
    QVariantList cells() const;
    int doneCount() const;
    int daysInMonth() const { return m_month.daysInMonth(); }
    double rate() const;
    QString rateText() const;
    bool pastDayShown() const { return m_pastDay.isValid(); }
    QString pastDayTitle() const;
    QString pastStatus() const;
    QString pastDuration() const;
    int pastStars() const;
    QString pastNote() const;

    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // Back to the current month; a shown past day stays.
    Q_INVOKABLE void currentMonth();
    // A tap on a day ("yyyy-MM-dd"): "today" (open the sheet), "past" (its card is
    // shown) or "" (a later day: nothing).
    Q_INVOKABLE QString tapDay(const QString &iso);
    Q_INVOKABLE void closePastDay();
    // The stored check-in of a day of the month shown (a TrainingSession), or null.
    Q_INVOKABLE QVariant sessionOf(const QString &iso) const;
    // Today as "yyyy-MM-dd", by the injected clock.
    Q_INVOKABLE static QString todayIso();
    // The sheet's action for the day it was opened for: "completed", "partial",
    // "skipped" (minutes and rating null or numbers, note text) or "delete". True
    // when it was carried out; a failure leaves everything as it was.
    Q_INVOKABLE bool applyAction(const QString &dayIso, const QString &action, const QVariant &minutes,
                                 const QVariant &rating, const QString &note);
    // Reads the month shown again (after the sheet closed with an action).
    Q_INVOKABLE void loadSessions();
    // The editor stored the plan: read it again.
    Q_INVOKABLE void reloadPlan();

    static QDate today();

signals:
    void loadingChanged();
    void changedChanged();
    void planChanged();
    void monthChanged();
    void sessionsChanged();
    void pastDayChanged();

private:
    void setLoading(bool loading);
    void markChanged();
    std::optional<TrainingSession> pastSession() const;

    TrainingPlanService m_service;
    TrainingPlan m_plan;
    QDate m_month; // day 1 of the month shown
    QHash<QString, TrainingSession> m_sessions;
    QDate m_pastDay;
    std::optional<TrainingSession> m_pastSession;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_changed = false;
};

// The check-in sheet for today: a status (tap again to clear), minutes in steps of 5
// and a rating, both dropped for "skipped", and a note.
class TrainingSessionSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasStored READ hasStored NOTIFY startedChanged)
    Q_PROPERTY(QString initialNote READ initialNote NOTIFY startedChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(qint64 minutes READ minutes NOTIFY stateChanged)
    Q_PROPERTY(qint64 rating READ rating NOTIFY stateChanged)
    Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY stateChanged)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY stateChanged)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY stateChanged)

public:
    explicit TrainingSessionSheetModel(QObject *parent = nullptr);

    // Today's stored check-in (a TrainingSession), or anything else for none.
    Q_INVOKABLE void start(const QVariant &session);

    bool hasStored() const { return m_hasStored; }
    QString initialNote() const { return m_initialNote; }
    QString status() const { return m_status; }
    // 0 when none.
    qint64 minutes() const { return m_minutes.value_or(0); }
    qint64 rating() const { return m_rating.value_or(0); }
    bool showsDetails() const { return !m_status.isEmpty() && m_status != QLatin1String("skipped"); }
    bool canDecrease() const { return m_minutes.value_or(0) > 0; }
    bool canConfirm() const { return !m_status.isEmpty(); }

    Q_INVOKABLE void tapStatus(const QString &status);
    Q_INVOKABLE void increase();
    Q_INVOKABLE void decrease();
    Q_INVOKABLE void setRating(int stars);
    // What "确认" hands over: minutes and rating, or null for none and for "skipped".
    Q_INVOKABLE QVariant confirmedMinutes() const;
    Q_INVOKABLE QVariant confirmedRating() const;

signals:
    void startedChanged();
    void stateChanged();

private:
    bool m_hasStored = false;
    QString m_initialNote;
    QString m_status;
    std::optional<qint64> m_minutes;
    std::optional<qint64> m_rating;
};

} // namespace tarnu
