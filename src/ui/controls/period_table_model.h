#pragma once

#include "core/models/plan_record.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The rows of a compound-interest schedule as the period tables show them. Amounts are
// formatted only for the rows a view asks for, so a long schedule opens at once. With
// `checkable` the model is the plan table's: it keeps its own ordered set of ticked
// periods, changes it at once on a tick and reports a copy; the set is replaced only
// when `completedPeriods` is assigned.
class PeriodTableModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // A list of PeriodRecord, or of maps with the same members.
    Q_PROPERTY(QVariant records READ recordsValue WRITE setRecordsValue NOTIFY recordsChanged)
    Q_PROPERTY(int count READ count NOTIFY recordsChanged)
    Q_PROPERTY(bool showSigns READ showSigns WRITE setShowSigns NOTIFY showSignsChanged)
    Q_PROPERTY(bool checkable READ checkable WRITE setCheckable NOTIFY checkableChanged)
    Q_PROPERTY(
        QVariantList completedPeriods READ completedPeriods WRITE setCompletedPeriods NOTIFY completedPeriodsChanged)
    // The width the table is given and the text scale it draws at; `layout` follows them.
    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY layoutChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY layoutChanged)
    Q_PROPERTY(QVariantMap layout READ layout NOTIFY layoutChanged)

public:
    enum Role {
        PeriodRole = Qt::UserRole + 1,
        StartBalanceRole,
        ContributionRole,
        ContributionBoldRole,
        InterestRole,
        InterestBoldRole,
        CumulativeInterestRole,
        TotalPrincipalRole,
        EndBalanceRole,
        DoneRole,
    };
    Q_ENUM(Role)

    explicit PeriodTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QList<PeriodRecord> records() const { return m_records; }
    void setRecords(const QList<PeriodRecord> &records);
    QVariant recordsValue() const { return QVariant::fromValue(m_records); }
    void setRecordsValue(const QVariant &value);
    int count() const { return int(m_records.size()); }
    bool showSigns() const { return m_showSigns; }
    void setShowSigns(bool on);
    bool checkable() const { return m_checkable; }
    void setCheckable(bool on);
    // The table's own copy, in the order of the ticks.
    QVariantList completedPeriods() const;
    QList<qint64> completedList() const { return m_completed; }
    void setCompletedPeriods(const QVariantList &periods);
    void setCompletedList(const QList<qint64> &periods);

    // A tick or untick of a row's period: the set changes at once and a copy is
    // reported through completedChanged.
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void togglePeriod(qint64 period);

    double availableWidth() const { return m_availableWidth; }
    void setAvailableWidth(double width);
    double textScale() const { return m_textScale; }
    void setTextScale(double scale);
    // layoutFor(availableWidth, checkable, widestTexts(), textScale).
    QVariantMap layout() const;

    // Column widths and sizes for the width the table is given: flexible (bool),
    // columns (widths, the done column first when checkable), contentWidth,
    // sidePadding, headerFont, cellFont, badge, badgeWidth, cellPaddingV,
    // headerPaddingV, paddingH.
    static QVariantMap layoutFor(double width, bool checkable);
    // The same, with every column widened to its widest text (`widest`: one per
    // column from the period on) at the text scale. Columns give up their room
    // beyond their text before the table scrolls; when the texts need more than the
    // width, the table scrolls sideways at no less than the narrow layout's widths.
    static QVariantMap layoutFor(double width, bool checkable, const QStringList &widest, double textScale);
    // The widest text of each column from the period on, for the current rows.
    QStringList widestTexts() const { return m_widest; }
    // The fixed-pitch family of the cells: Roboto Mono when installed, else the
    // system's fixed font, else a CJK monospace face.
    Q_INVOKABLE static QString monoFamily();

    // The texts of the signed columns, and whether they are bold.
    struct SignedText
    {
        QString text;
        bool bold = false;
    };
    static SignedText contributionText(double contribution, bool showSigns, bool planTable);
    static SignedText interestText(double interest, bool showSigns, bool planTable);

signals:
    void recordsChanged();
    void showSignsChanged();
    void checkableChanged();
    void completedPeriodsChanged();
    // After a tick: a new list copying the ticked periods.
    void completedChanged(const QVariantList &periods);
    void layoutChanged();

private:
    void rebuildIndex();
    void emitDoneChanged(qint64 period);
    void updateWidestTexts();
    bool signsOn() const { return m_checkable || m_showSigns; }

    QList<PeriodRecord> m_records;
    QHash<qint64, int> m_rowOfPeriod;
    QList<qint64> m_completed;
    bool m_showSigns = false;
    bool m_checkable = false;
    QStringList m_widest;
    double m_availableWidth = 0;
    double m_textScale = 1;
};

} // namespace tarnu
