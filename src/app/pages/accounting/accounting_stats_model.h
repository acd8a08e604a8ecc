#pragma once

#include "domain/accounting/accounting_stats_entry.h"
#include "infrastructure/async/read_thread.h"
#include "stats_periods.h"

#include "ui/l10n/app_language.h"

#include <QAbstractListModel>
#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tarnu {

// The category ranking of the statistics screen, largest sum first.
class StatsRankingModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        AmountRole,
        // amount / sum of all, 0 when the sum is not above 0.
        ShareRole,
        // The share in percent with one decimal and "%".
        ShareTextRole,
        ColorRole,
        IconRole,
    };
    Q_ENUM(Role)

    static const QList<QColor> &palette();

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const AccountingStats &rows() const { return m_rows; }
    void setRows(AccountingStats rows);

signals:
    void countChanged();

private:
    AccountingStats m_rows;
    double m_sum = 0;
};

// The statistics screen: for one book or all, a week, month or year of expense or
// income against the period before, with the aligned series of the chart, the day
// reports and the category ranking. The six reads of a load run on a read worker and
// apply in one step; a later load supersedes an earlier one.
class AccountingStatsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The book to count (an integral number from 1), anything else: all books.
    Q_PROPERTY(QVariant accountBookId READ accountBookId WRITE setAccountBookId NOTIFY accountBookIdChanged)
    Q_PROPERTY(QString rangeType READ rangeType WRITE setRangeType NOTIFY selectionChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY selectionChanged)
    Q_PROPERTY(bool isExpense READ isExpense NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    // Period control
    Q_PROPERTY(QString periodText READ periodText NOTIFY selectionChanged)
    Q_PROPERTY(bool thisWeek READ thisWeek NOTIFY selectionChanged)
    Q_PROPERTY(bool canStepBack READ canStepBack NOTIFY selectionChanged)
    Q_PROPERTY(bool canStepForward READ canStepForward NOTIFY selectionChanged)
    Q_PROPERTY(int anchorYear READ anchorYear NOTIFY selectionChanged)
    Q_PROPERTY(int anchorMonth READ anchorMonth NOTIFY selectionChanged)
    // The wheel pickers' years: 2000 to the current year.
    Q_PROPERTY(QStringList pickerYears READ pickerYears CONSTANT)
    // Figures
    Q_PROPERTY(double total READ total NOTIFY figuresChanged)
    Q_PROPERTY(qint64 billCount READ billCount NOTIFY figuresChanged)
    Q_PROPERTY(double compareTotal READ compareTotal NOTIFY figuresChanged)
    Q_PROPERTY(QString compareHintKey READ compareHintKey NOTIFY figuresChanged)
    // "up", "down" or "neutral"; the arrow ("↑", "↓" or empty); "red", "green" or "neutral".
    Q_PROPERTY(QString comparisonArrow READ comparisonArrow NOTIFY figuresChanged)
    Q_PROPERTY(QString comparisonTone READ comparisonTone NOTIFY figuresChanged)
    Q_PROPERTY(double comparisonAmount READ comparisonAmount NOTIFY figuresChanged)
    Q_PROPERTY(double average READ average NOTIFY figuresChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY figuresChanged)
    Q_PROPERTY(QList<double> values READ values NOTIFY figuresChanged)
    Q_PROPERTY(QList<double> compareValues READ compareValues NOTIFY figuresChanged)
    // The month calendar: blanks ({blank: true}) then one cell per day ({day, today,
    // amount, showDash}).
    Q_PROPERTY(QVariantList calendarCells READ calendarCells NOTIFY figuresChanged)
    // The week report: 7 columns ({weekday, last, current, today, date (MM.dd)}).
    Q_PROPERTY(QVariantList weekColumns READ weekColumns NOTIFY figuresChanged)
    Q_PROPERTY(double weekMax READ weekMax NOTIFY figuresChanged)
    Q_PROPERTY(tarnu::StatsRankingModel *ranking READ ranking CONSTANT)

public:
    static constexpr int firstPickerYear = 2000;

    explicit AccountingStatsModel(QObject *parent = nullptr);

    QVariant accountBookId() const { return m_accountBookId; }
    void setAccountBookId(const QVariant &id);
    // An integral number of at least 1 (a JS number arrives as a double), else none.
    static std::optional<qint64> bookIdFrom(const QVariant &value);

    QString rangeType() const { return StatsPeriods::rangeName(m_range); }
    // Another range type starts at the current period; the same one does nothing.
    void setRangeType(const QString &type);
    QString kind() const { return m_isExpense ? QStringLiteral("expense") : QStringLiteral("income"); }
    void setKind(const QString &kind);
    bool isExpense() const { return m_isExpense; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }

    QString periodText() const;
    bool thisWeek() const;
    bool canStepBack() const;
    bool canStepForward() const;
    int anchorYear() const { return m_anchor.year(); }
    int anchorMonth() const { return m_anchor.month(); }
    QStringList pickerYears() const;
    QDate anchor() const { return m_anchor; }

    double total() const { return m_total; }
    qint64 billCount() const { return m_billCount; }
    double compareTotal() const { return m_compareTotal; }
    QString compareHintKey() const;
    QString comparisonArrow() const;
    QString comparisonTone() const;
    double comparisonAmount() const;
    double average() const;
    // The chart's x axis; a year's months are named in the catalogue's language.
    QStringList labels() const;
    // The short name of a month (1 to 12) in a language: "1月", "Jan".
    static QString monthAxisLabel(int month, AppLanguage language);
    QList<double> values() const { return m_series.values; }
    QList<double> compareValues() const { return m_series.compareValues; }
    QVariantList calendarCells() const;
    QVariantList weekColumns() const;
    double weekMax() const;
    StatsRankingModel *ranking() const { return m_ranking; }

    // A week step (-1 or +1); nothing when it would pass the current week.
    Q_INVOKABLE void stepAnchor(int step);
    // The wheels' answers: year * 100 + month, or the year.
    Q_INVOKABLE void pickMonth(int value);
    Q_INVOKABLE void pickYear(int year);
    Q_INVOKABLE void load();

    // Pure rules the cards use.
    enum class Tone { neutral, red, green };
    struct Comparison
    {
        QString arrow;
        Tone tone = Tone::neutral;
        double amount = 0;
    };
    static Comparison comparisonOf(double total, double compareTotal, bool isExpense);
    // WCAG relative luminance of a colour (linearised sRGB).
    Q_INVOKABLE static double relativeLuminance(const QColor &color);
    Q_INVOKABLE static bool isDarkBackground(const QColor &background) { return relativeLuminance(background) < 0.25; }
    // The summary card's three colours, top left to bottom right.
    Q_INVOKABLE static QVariantList summaryGradient(bool isExpense, bool dark, const QColor &primary,
                                                    const QColor &surface, const QColor &text);
    // A week bar's height: limit x value / max (at least 4 px) when max is above 0, else 0.
    Q_INVOKABLE static double barHeight(double value, double max, double limit);
    // A one-character short weekday name gets "周" before it.
    Q_INVOKABLE static QString weekdayAxisLabel(const QString &shortName);
    // Blanks before day 1 of a Sunday-first calendar.
    static int calendarBlanks(const QDate &firstOfMonth) { return firstOfMonth.dayOfWeek() % 7; }

    // What one load reads (any thread).
    struct Snapshot
    {
        std::optional<QList<qint64>> bookIds;
        double total = 0;
        qint64 count = 0;
        double compareTotal = 0;
        AccountingStats current;
        AccountingStats compare;
        AccountingStats categories;
    };
    struct Request
    {
        std::optional<qint64> bookId;
        // Known after the first load: the books to count (empty: all).
        std::optional<QList<qint64>> bookIds;
        StatsRangeType range = StatsRangeType::month;
        QDate anchor;
        bool isExpense = true;
    };
    static Snapshot read(const Request &request);

signals:
    void accountBookIdChanged();
    void selectionChanged();
    void stateChanged();
    void figuresChanged();

private:
    QCoro::Task<> runLoad();
    Request currentRequest() const;
    void setState(bool loading, bool failed);
    StatsPeriods periods() const;

    StatsRankingModel *m_ranking;
    LoadSequence m_loads;
    QVariant m_accountBookId;
    std::optional<QList<qint64>> m_bookIds;
    StatsRangeType m_range = StatsRangeType::month;
    QDate m_anchor;
    bool m_isExpense = true;
    bool m_loading = true;
    bool m_failed = false;
    double m_total = 0;
    qint64 m_billCount = 0;
    double m_compareTotal = 0;
    StatsRangeType m_loadedRange = StatsRangeType::month;
    QDate m_loadedAnchor;
    StatsAlignedSeries m_series;
};

} // namespace tarnu
