#pragma once

#include "core/models/plan_figures.h"
#include "core/models/plan_record.h"
#include "infrastructure/async/read_thread.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// One card of the compound plan list: the stored plan without its schedule (the
// detail reads the plan whole) and the money its done prefix has reached.
struct CompoundPlanCard
{
    PlanRecord plan;
    PlanFigures figures;
};

// The compound-interest plans as cards, pinned first, then newest first. Loads read,
// parse and compute on the worker read path; only the newest answer is applied, by
// plan id (inserts, removals, moves, changed rows), so an open swipe row and the
// scroll position survive a reload.
class CompoundPlanListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KeyRole,
        NameRole,
        PinnedRole,
        CompletedRole,
        ProgressTextRole,
        ProgressRole,
        CompletionTextRole,
        CreatedTextRole,
        TargetTextRole,
        InitialTextRole,
        ContributionLabelRole,
        ContributionTextRole,
        RateLabelRole,
        RateTextRole,
        InvestedTextRole,
        EarnedTextRole,
        BalanceTextRole,
        RecordRole,
    };
    Q_ENUM(Role)

    explicit CompoundPlanListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    int count() const { return int(m_cards.size()); }
    const QList<CompoundPlanCard> &cards() const { return m_cards; }

    // The worker's part of a load: the active plans with their figures.
    static QList<CompoundPlanCard> readCards();
    // Applies a load's answer by plan id and clears the loading flag.
    void applyCards(const QList<CompoundPlanCard> &cards);

    // Starts a load; the spinner shows only until the first one has answered.
    Q_INVOKABLE void load();
    // Flips the stored pin, reloads and tells the state the card showed.
    Q_INVOKABLE void togglePin(qint64 id, bool wasPinned);
    // Moves the plan to the recycle bin, tells every plan screen and reloads.
    Q_INVOKABLE void deletePlan(qint64 id);

signals:
    void loadingChanged();
    void countChanged();
    // A short message with its duration.
    void message(const QString &text, int durationMs);

private:
    QCoro::Task<> loadTask();

    QList<CompoundPlanCard> m_cards;
    bool m_loading = true;
    LoadSequence m_loads;
};

} // namespace tarnu
