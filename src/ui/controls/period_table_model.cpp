/*
 * Serves period records to a QML list as formatted strings per role, keeps the completed periods
 * for the checkable plan table, and computes the table's column layout. setRecords resets the
 * model, rebuilds the period-to-row index and recomputes the widest text of each column. layout()
 * passes the current width, mode, widest texts and text scale to layoutFor. That function starts
 * from a width-based base layout and widens columns to fit the measured texts. Changes to width,
 * scale, mode or widest texts are announced through layoutChanged, so the view asks for the layout
 * again.
 */
#include "ui/controls/period_table_model.h"

#include "ui/styles/neumorphic_styles.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tarnu {

namespace {

// Missing keys read 0, so a partial map gives a row with those fields zeroed.
PeriodRecord recordFromMap(const QVariantMap &map)
{
    PeriodRecord row;
    row.period = map.value(QStringLiteral("period")).toLongLong();
    row.startBalance = map.value(QStringLiteral("startBalance")).toDouble();
    row.contribution = map.value(QStringLiteral("contribution")).toDouble();
    row.interest = map.value(QStringLiteral("interest")).toDouble();
    row.endBalance = map.value(QStringLiteral("endBalance")).toDouble();
    row.totalPrincipal = map.value(QStringLiteral("totalPrincipal")).toDouble();
    return row;
}

QVariantList toVariantList(const QList<double> &values)
{
    QVariantList list;
    list.reserve(values.size());
    for (const double v : values)
        list.append(v);
    return list;
}

QList<double> toDoubleList(const QVariant &value)
{
    QList<double> list;
    const QVariantList values = value.toList();
    list.reserve(values.size());
    for (const auto &v : values)
        list.append(v.toDouble());
    return list;
}

QString longer(const QString &a, const QString &b)
{
    return b.size() > a.size() ? b : a;
}

} // namespace

PeriodTableModel::PeriodTableModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int PeriodTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant PeriodTableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects rows outside the records and indices with a parent, and the answer is an
    // empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PeriodRecord &row = m_records.at(index.row());
    switch (role) {
    case PeriodRole:
        return QString::number(row.period);
    case StartBalanceRole:
        return NeumorphicStyles::formatNumberFull(row.startBalance);
    case ContributionRole:
        return contributionText(row.contribution, signsOn(), m_checkable).text;
    case ContributionBoldRole:
        return contributionText(row.contribution, signsOn(), m_checkable).bold;
    case InterestRole:
        return interestText(row.interest, signsOn(), m_checkable).text;
    case InterestBoldRole:
        return interestText(row.interest, signsOn(), m_checkable).bold;
    case CumulativeInterestRole:
        // Cumulative interest is derived per row: an end balance of 1100 on a total principal of
        // 1000 shows 100.
        return NeumorphicStyles::formatNumberFull(row.endBalance - row.totalPrincipal);
    case TotalPrincipalRole:
        return NeumorphicStyles::formatNumberFull(row.totalPrincipal);
    case EndBalanceRole:
        return NeumorphicStyles::formatNumberFull(row.endBalance);
    case DoneRole:
        // Done is false in the ordinary table, even for periods in the completed list.
        return m_checkable && m_completed.contains(row.period);
    default:
        return {};
    }
}

QHash<int, QByteArray> PeriodTableModel::roleNames() const
{
    return {{PeriodRole, "period"},
            {StartBalanceRole, "startBalance"},
            {ContributionRole, "contribution"},
            {ContributionBoldRole, "contributionBold"},
            {InterestRole, "interest"},
            {InterestBoldRole, "interestBold"},
            {CumulativeInterestRole, "cumulativeInterest"},
            {TotalPrincipalRole, "totalPrincipal"},
            {EndBalanceRole, "endBalance"},
            {DoneRole, "done"}};
}

void PeriodTableModel::setRecords(const QList<PeriodRecord> &records)
{
    // Identical records leave the model untouched, so the view keeps its rows and no signal fires.
    if (records == m_records)
        return;
    beginResetModel();
    m_records = records;
    // Rebuilt between the begin and the end of the reset, so the index matches the rows before any
    // view reads them.
    rebuildIndex();
    endResetModel();
    // Measured after the reset from the new records; it emits layoutChanged only when the widest
    // texts differ.
    updateWidestTexts();
    emit recordsChanged();
}

void PeriodTableModel::setRecordsValue(const QVariant &value)
{
    // Takes a QList<PeriodRecord> directly, or else a list whose entries are gadgets or maps; a
    // value that is not a list gives no rows and so empties the table.
    if (value.metaType() == QMetaType::fromType<QList<PeriodRecord>>()) {
        setRecords(value.value<QList<PeriodRecord>>());
        return;
    }
    QList<PeriodRecord> rows;
    const QVariantList list = value.toList();
    rows.reserve(list.size());
    for (const auto &entry : list) {
        if (entry.metaType() == QMetaType::fromType<PeriodRecord>())
            rows.append(entry.value<PeriodRecord>());
        else
            rows.append(recordFromMap(entry.toMap()));
    }
    setRecords(rows);
}

void PeriodTableModel::rebuildIndex()
{
    m_rowOfPeriod.clear();
    m_rowOfPeriod.reserve(m_records.size());
    // QHash::insert replaces, so if two rows share a period, the later row is the one found.
    for (int row = 0; row < m_records.size(); ++row)
        m_rowOfPeriod.insert(m_records.at(row).period, row);
}

void PeriodTableModel::setShowSigns(bool on)
{
    if (on == m_showSigns)
        return;
    m_showSigns = on;
    // No role list is given: signs change the text and boldness of the contribution and interest
    // cells in every row.
    if (!m_records.isEmpty())
        emit dataChanged(index(0), index(int(m_records.size()) - 1));
    updateWidestTexts();
    emit showSignsChanged();
}

void PeriodTableModel::setCheckable(bool on)
{
    if (on == m_checkable)
        return;
    m_checkable = on;
    // Checkable mode changes the signs, the done flag and the column set, so both the data and the
    // layout are announced.
    if (!m_records.isEmpty())
        emit dataChanged(index(0), index(int(m_records.size()) - 1));
    updateWidestTexts();
    // Emitted even when the widest texts stay the same, because the column count and base widths
    // differ between modes.
    emit layoutChanged();
    emit checkableChanged();
}

QVariantList PeriodTableModel::completedPeriods() const
{
    QVariantList list;
    list.reserve(m_completed.size());
    for (const qint64 period : m_completed)
        list.append(period);
    return list;
}

void PeriodTableModel::setCompletedPeriods(const QVariantList &periods)
{
    QList<qint64> list;
    list.reserve(periods.size());
    for (const auto &value : periods) {
        // Each value is read as a number; repeats are dropped, and first occurrences keep their
        // order.
        const qint64 period = value.toLongLong();
        if (!list.contains(period))
            list.append(period);
    }
    setCompletedList(list);
}

void PeriodTableModel::setCompletedList(const QList<qint64> &periods)
{
    // A new set from the screen replaces the table's copy.
    m_completed = periods;
    // Rows are repainted only in checkable mode, the only mode where done can be true.
    if (m_checkable && !m_records.isEmpty())
        emit dataChanged(index(0), index(int(m_records.size()) - 1), {DoneRole});
    // completedChanged fires only from togglePeriod, so a set handed down by the screen is not
    // echoed back to it.
    emit completedPeriodsChanged();
}

void PeriodTableModel::toggleRow(int row)
{
    if (row < 0 || row >= m_records.size())
        return;
    togglePeriod(m_records.at(row).period);
}

void PeriodTableModel::togglePeriod(qint64 period)
{
    // removeOne reports whether the period was there: a present period is removed, an absent one
    // appended.
    if (!m_completed.removeOne(period))
        m_completed.append(period);
    // A period with no row in the table still changes the list, but no row is repainted.
    emitDoneChanged(period);
    emit completedPeriodsChanged();
    emit completedChanged(completedPeriods());
}

void PeriodTableModel::emitDoneChanged(qint64 period)
{
    const auto it = m_rowOfPeriod.constFind(period);
    if (it == m_rowOfPeriod.cend())
        return;
    emit dataChanged(index(*it), index(*it), {DoneRole});
}

PeriodTableModel::SignedText PeriodTableModel::contributionText(double contribution, bool showSigns, bool planTable)
{
    const QString amount = NeumorphicStyles::formatNumberFull(contribution);
    if (!showSigns && !planTable)
        return {amount, false};
    // With signs on, a zero contribution shows "-" and is not bold.
    if (contribution == 0)
        return {QStringLiteral("-"), false};
    // Positive amounts get a "+" prefix and are set bold.
    if (contribution > 0)
        return {QStringLiteral("+") + amount, true};
    // A negative contribution: the plan table signs every non-zero amount.
    return {planTable ? QStringLiteral("+") + amount : amount, false};
}

PeriodTableModel::SignedText PeriodTableModel::interestText(double interest, bool showSigns, bool planTable)
{
    const QString amount = NeumorphicStyles::formatNumberFull(interest);
    if (!showSigns && !planTable)
        return {amount, false};
    // With signs or the plan table, every interest value, zero included, gets a "+" prefix and is
    // bold.
    return {QStringLiteral("+") + amount, true};
}

void PeriodTableModel::updateWidestTexts()
{
    // The cells are fixed-pitch, so a column's widest text is its longest, and that
    // belongs to its smallest or its largest value: two texts a column, not one a row.
    QStringList widest;
    if (!m_records.isEmpty()) {
        const bool signs = signsOn();
        qint64 firstPeriod = m_records.first().period;
        qint64 lastPeriod = firstPeriod;
        // One slot per value column, in display order after the period column: start,
        // contribution, interest, cumulative interest, principal, end.
        std::array<double, 6> low;
        std::array<double, 6> high;
        low.fill(std::numeric_limits<double>::infinity());
        high.fill(-std::numeric_limits<double>::infinity());
        for (const PeriodRecord &row : std::as_const(m_records)) {
            firstPeriod = std::min(firstPeriod, row.period);
            lastPeriod = std::max(lastPeriod, row.period);
            const std::array<double, 6> values{row.startBalance,   row.contribution,
                                               row.interest,       row.endBalance - row.totalPrincipal,
                                               row.totalPrincipal, row.endBalance};
            for (size_t i = 0; i < values.size(); ++i) {
                low[i] = std::min(low[i], values[i]);
                high[i] = std::max(high[i], values[i]);
            }
        }
        const auto textOf = [&](size_t column, double value) {
            // Contribution and interest go through the same sign rules as the cells, so the
            // measured text matches what is drawn.
            if (column == 1)
                return contributionText(value, signs, m_checkable).text;
            if (column == 2)
                return interestText(value, signs, m_checkable).text;
            return NeumorphicStyles::formatNumberFull(value);
        };
        // Entry 0 is the period number, and entries 1 to 6 follow in the order of low and high:
        // seven texts in all, the count layoutFor requires.
        widest.append(longer(QString::number(firstPeriod), QString::number(lastPeriod)));
        for (size_t i = 0; i < low.size(); ++i)
            widest.append(longer(textOf(i, low[i]), textOf(i, high[i])));
    }
    // With no records the list is empty, and layoutFor then keeps the base layout.
    if (widest == m_widest)
        return;
    m_widest = widest;
    emit layoutChanged();
}

void PeriodTableModel::setAvailableWidth(double width)
{
    if (width == m_availableWidth)
        return;
    m_availableWidth = width;
    emit layoutChanged();
}

void PeriodTableModel::setTextScale(double scale)
{
    if (scale == m_textScale)
        return;
    m_textScale = scale;
    emit layoutChanged();
}

QVariantMap PeriodTableModel::layout() const
{
    return layoutFor(m_availableWidth, m_checkable, m_widest, m_textScale);
}

QVariantMap PeriodTableModel::layoutFor(double width, bool checkable, const QStringList &widest, double textScale)
{
    QVariantMap layout = layoutFor(width, checkable);
    const double badge = layout.value(QStringLiteral("badge")).toDouble();
    // badgeWidth defaults to the base badge size, so the early returns below still carry it.
    layout[QStringLiteral("badgeWidth")] = badge;
    // Without seven widest texts, or with a scale that is not above 0, the width-based layout
    // stands unmeasured.
    if (widest.size() != 7 || !(textScale > 0))
        return layout;

    QFont font(monoFamily());
    // The cell font size times the scale, rounded and at least 1 pixel: 13 at scale 1.2 gives
    // 15.6, so 16. Texts are measured in bold.
    font.setPixelSize(std::max(1, qRound(layout.value(QStringLiteral("cellFont")).toDouble() * textScale)));
    font.setBold(true);
    const QFontMetricsF metrics(font);
    // A pixel or two for the scene graph's own glyph placement.
    const auto textWidth = [&](const QString &text) { return std::ceil(metrics.horizontalAdvance(text)) + 2; };
    const double paddingH = layout.value(QStringLiteral("paddingH")).toDouble();
    // A long period number widens its badge rather than spilling out of it.
    const double badgeWidth = std::max(badge, textWidth(widest.first()) + 8);
    layout[QStringLiteral("badgeWidth")] = badgeWidth;

    // In checkable mode column 0 holds the check box and keeps its base width; the badge column
    // and the value columns shift one place right.
    const int first = checkable ? 1 : 0;
    const QList<double> columns = toDoubleList(layout.value(QStringLiteral("columns")));
    QList<double> needed = columns;
    needed[first] = badgeWidth + 8;
    for (int i = 1; i < widest.size(); ++i)
        needed[first + i] = textWidth(widest.at(i)) + 2 * paddingH;

    QList<double> widths;
    double total = 0;
    double slack = 0;
    for (int i = 0; i < columns.size(); ++i) {
        // Columns only grow here; slack sums what each column has beyond what its text needs.
        widths.append(std::max(columns.at(i), needed.at(i)));
        total += widths.last();
        slack += widths.last() - needed.at(i);
    }
    // No column had to grow, so the base layout is returned as it is.
    if (widths == columns)
        return layout;

    bool flexible = layout.value(QStringLiteral("flexible")).toBool();
    const double room = width - 2 * layout.value(QStringLiteral("sidePadding")).toDouble();
    // Fixed layout where the texts fit but the grown total just overflows. For a room of 716 and a
    // total of 736, the excess of 20 is taken from the columns in proportion to their spare width,
    // so columns with 40 and 60 spare out of 100 give up 8 and 12.
    if (!flexible && total > room && total - slack <= room) {
        // A few pixels short: columns with room beyond their text give it up rather
        // than the table scrolling by a sliver.
        const double excess = total - room;
        for (int i = 0; i < widths.size(); ++i)
            widths[i] -= excess * (widths.at(i) - needed.at(i)) / slack;
        total = room;
    } else if (flexible) {
        // Columns with room beyond their text give it up in proportion; when that is
        // not enough, every column takes what its text needs and the table scrolls.
        const double excess = total - width;
        if (excess <= slack) {
            for (int i = 0; i < widths.size(); ++i)
                widths[i] -= excess * (widths.at(i) - needed.at(i)) / slack;
            total = width;
        } else {
            // The narrow layout's widths, widened to the texts, with its end padding.
            const QVariantMap narrow = layoutFor(0, checkable);
            const QList<double> fixed = toDoubleList(narrow.value(QStringLiteral("columns")));
            total = 0;
            for (int i = 0; i < widths.size(); ++i) {
                widths[i] = std::max(fixed.at(i), needed.at(i));
                total += widths.at(i);
            }
            layout[QStringLiteral("sidePadding")] = narrow.value(QStringLiteral("sidePadding"));
            // Reported as not flexible, with contentWidth the sum of the widened columns.
            flexible = false;
        }
    }
    layout[QStringLiteral("flexible")] = flexible;
    layout[QStringLiteral("columns")] = toVariantList(widths);
    layout[QStringLiteral("contentWidth")] = total;
    return layout;
}

QVariantMap PeriodTableModel::layoutFor(double width, bool checkable)
{
    QVariantMap layout;
    QList<double> columns;
    bool flexible = false;
    double sidePadding = 0;
    double contentWidth = 0;
    if (!checkable) {
        // Below 760 pixels the ordinary table uses fixed columns; from 760 the columns share the
        // width by weight. The weights sum to 12.3, so at 760 the period column gets 760 × 1.0 /
        // 12.3 ≈ 61.8.
        flexible = width >= 760;
        if (flexible) {
            const std::array<double, 7> shares{1.0, 1.9, 1.8, 1.8, 1.9, 1.9, 2.0};
            double sum = 0;
            for (const double s : shares)
                sum += s;
            for (const double s : shares)
                columns.append(width * s / sum);
            contentWidth = width;
        } else {
            // 56 + 6 × 110 = 716, the contentWidth below.
            columns = {56, 110, 110, 110, 110, 110, 110};
            sidePadding = 12;
            contentWidth = 716;
        }
        // Font and padding tiers depend on width alone: large from 460, middle from 390 to below
        // 460, small below that.
        const bool large = width >= 460;
        const bool middle = !large && width >= 390;
        layout[QStringLiteral("headerFont")] = large ? 13.5 : middle ? 12.5 : 11.5;
        layout[QStringLiteral("cellFont")] = large ? 13.0 : middle ? 12.0 : 11.0;
        layout[QStringLiteral("badge")] = large ? 28 : middle ? 26 : 24;
        layout[QStringLiteral("cellPaddingV")] = large ? 11 : middle ? 9 : 8;
        layout[QStringLiteral("headerPaddingV")] = large || middle ? 12 : 10;
        layout[QStringLiteral("paddingH")] = flexible ? 10 : 8;
    } else {
        // The plan table needs 800 to flex; its check-box column stays 48 and the rest is split by
        // weights that sum to 11.6.
        flexible = width >= 800;
        if (flexible) {
            const std::array<double, 7> shares{0.9, 1.8, 1.7, 1.7, 1.8, 1.8, 1.9};
            double sum = 0;
            for (const double s : shares)
                sum += s;
            const double rest = std::max(0.0, width - 48);
            columns.append(48);
            for (const double s : shares)
                columns.append(rest * s / sum);
            contentWidth = width;
        } else {
            // 48 + 52 + 6 × 106 = 736, the contentWidth below.
            columns = {48, 52, 106, 106, 106, 106, 106, 106};
            sidePadding = 8;
            contentWidth = 736;
        }
        const bool large = width >= 500;
        const bool middle = !large && width >= 430;
        layout[QStringLiteral("headerFont")] = large ? 13.0 : middle ? 12.0 : 11.0;
        layout[QStringLiteral("cellFont")] = large ? 12.5 : middle ? 11.5 : 10.5;
        layout[QStringLiteral("badge")] = large ? 26 : middle ? 24 : 22;
        layout[QStringLiteral("cellPaddingV")] = large ? 10 : middle ? 8 : 7;
        layout[QStringLiteral("headerPaddingV")] = large || middle ? 11 : 9;
        layout[QStringLiteral("paddingH")] = flexible ? 8 : 6;
    }
    layout[QStringLiteral("flexible")] = flexible;
    layout[QStringLiteral("columns")] = toVariantList(columns);
    layout[QStringLiteral("contentWidth")] = contentWidth;
    layout[QStringLiteral("sidePadding")] = sidePadding;
    return layout;
}

QString PeriodTableModel::monoFamily()
{
    // Chosen once on the first call and kept for the process, so a font installed later is not
    // picked up.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString &name : {QStringLiteral("Roboto Mono"), QStringLiteral("RobotoMono")}) {
            if (families.contains(name))
                return name;
        }
        // Asking for a family that is missing gets a proportional face silently.
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system fixed font counts only if it reports fixed pitch and its resolved family is
        // really installed.
        if (QFontInfo(fixed).fixedPitch() && families.contains(QFontInfo(fixed).family()))
            return QFontInfo(fixed).family();
        // Only a face that really is fixed-pitch keeps the columns' digits aligned.
        for (const QString &name : {QStringLiteral("Noto Sans Mono"), QStringLiteral("DejaVu Sans Mono"),
                                    QStringLiteral("Noto Sans Mono CJK SC")}) {
            if (families.contains(name) && QFontInfo(QFont(name)).fixedPitch())
                return name;
        }
        // Last resort: the system fixed font's family, even when none of the tests passed.
        return fixed.family();
    }();
    return family;
}

} // namespace tarnu
