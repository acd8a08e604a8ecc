#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The plans hub: how many savings, compound-interest and training plans are active.
// The counts reload when the plans tab becomes visible, when either plan counter
// changes, after a screen the hub opened has closed, and on a pull-to-refresh.
class PlanHubModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(qint64 compoundCount READ compoundCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 savingsCount READ savingsCount NOTIFY countsChanged)
    Q_PROPERTY(qint64 trainingCount READ trainingCount NOTIFY countsChanged)
    // The counts as the cards show them: "--" until the first load has ended.
    Q_PROPERTY(QString compoundText READ compoundText NOTIFY countsChanged)
    Q_PROPERTY(QString savingsText READ savingsText NOTIFY countsChanged)
    Q_PROPERTY(QString trainingText READ trainingText NOTIFY countsChanged)

public:
    static constexpr double cellPitch = 298; // the largest cell (280) and one gap (18)
    static constexpr double gap = 18;

    explicit PlanHubModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    qint64 compoundCount() const { return m_compound; }
    qint64 savingsCount() const { return m_savings; }
    qint64 trainingCount() const { return m_training; }
    QString compoundText() const { return countText(m_compound); }
    QString savingsText() const { return countText(m_savings); }
    QString trainingText() const { return countText(m_training); }

    // "--" before the first completed load, else the count text of `count`.
    Q_INVOKABLE QString countText(qint64 count) const;
    // Reads the three counts and sets them in one update. A failed read keeps the
    // shown counts (and "--" until a read succeeds); the error goes to the log.
    Q_INVOKABLE void load();

    // The grid inside the 24 px margins: columns = max(1, ceil(w / 298)), cells share
    // what is left after the 18 px gaps.
    Q_INVOKABLE static int columnsFor(double width);
    Q_INVOKABLE static double cellWidthFor(double width);

signals:
    void loadingChanged();
    void countsChanged();

private:
    qint64 m_compound = 0;
    qint64 m_savings = 0;
    qint64 m_training = 0;
    bool m_loading = true;
};

} // namespace tarnu
