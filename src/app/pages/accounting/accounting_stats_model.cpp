/*
 * Drives the statistics page. AccountingStatsModel keeps the selection: a book filter, a week,
 * month or year range, an anchor day, and expense or income. Each change emits selectionChanged
 * and calls load. runLoad copies the selection into a Request, runs read on a read worker and,
 * while it is still the newest load and the object exists, stores the totals, the aligned series
 * and the category ranking, then emits figuresChanged. The chart, axis and calendar getters use
 * the loaded range and anchor, not the selected ones, so they match the figures on screen while a
 * load is pending. StatsRankingModel serves the categories with their shares of the total and
 * colours cycled from a fixed palette.
 */
#include "accounting_stats_model.h"

#include "accounting_period.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/utils/category_icons.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/async/fire_and_forget.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/styles/neumorphic_styles.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

// The same values AccountingColors returns for expense and income.
const QColor expenseRed(0xF4, 0x43, 0x36);
const QColor incomeGreen(0x22, 0xC5, 0x5E);

QColor withAlpha(QColor color, qreal alpha)
{
    // Sets the alpha outright, unlike AccountingColors' helper, which scales the colour's own
    // alpha.
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// StatsRankingModel

const QList<QColor> &StatsRankingModel::palette()
{
    static const QList<QColor> colors{QColor(0xFF, 0xD6, 0x0A), QColor(0x41, 0x69, 0xE1), QColor(0xF9, 0x73, 0x16),
                                      QColor(0x22, 0xC5, 0x5E), QColor(0xA8, 0x55, 0xF7), QColor(0xEF, 0x44, 0x44),
                                      QColor(0x14, 0xB8, 0xA6), QColor(0x0E, 0xA5, 0xE9)};
    return colors;
}

int StatsRankingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant StatsRankingModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AccountingStatsEntry &row = m_rows.at(index.row());
    // Share of the rows' sum. A zero or negative sum gives every row a share of 0 instead of
    // dividing by it.
    const double share = m_sum > 0 ? row.amount / m_sum : 0;
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return row.key;
    case AmountRole:
        return row.amount;
    case ShareRole:
        return share;
    case ShareTextRole:
        // One decimal place: a share of 0.1234 gives "12.3%".
        return QString::number(share * 100, 'f', 1) + QLatin1Char('%');
    case ColorRole:
        // Colours follow the row position and wrap around, so the row after the last palette entry
        // takes the first colour again.
        return palette().at(index.row() % palette().size());
    case IconRole:
        return getCategoryIconData(row.key).glyphName;
    default:
        return {};
    }
}

QHash<int, QByteArray> StatsRankingModel::roleNames() const
{
    return {{NameRole, "name"},           {AmountRole, "amount"}, {ShareRole, "share"},
            {ShareTextRole, "shareText"}, {ColorRole, "tint"},    {IconRole, "icon"}};
}

void StatsRankingModel::setRows(AccountingStats rows)
{
    // The sum is rebuilt inside the reset, so data already sees the new total when views re-read
    // the new rows.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    m_sum = 0;
    for (const AccountingStatsEntry &row : m_rows)
        m_sum += row.amount;
    endResetModel();
    if (countChanges)
        emit countChanged();
}

// AccountingStatsModel

AccountingStatsModel::AccountingStatsModel(QObject *parent)
    : QObject(parent)
    , m_ranking(new StatsRankingModel(this))
    , m_anchor(periods().today())
{
    // The loaded anchor equals the selected one before any load completes.
    m_loadedAnchor = m_anchor;
    // The month names of the year axis follow the language.
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &AccountingStatsModel::figuresChanged);
}

QStringList AccountingStatsModel::labels() const
{
    // Only the year axis is built here, from the stored dates, as short standalone month names in
    // the current language. That is why a language change emits figuresChanged. Other ranges use
    // the series' own labels.
    if (m_loadedRange != StatsRangeType::year)
        return m_series.labels;
    const AppLanguage language = TextCatalogue::current().language();
    QStringList labels;
    labels.reserve(m_series.dates.size());
    for (const QDate &date : m_series.dates)
        labels.append(monthAxisLabel(date.month(), language));
    return labels;
}

QString AccountingStatsModel::monthAxisLabel(int month, AppLanguage language)
{
    return AppLanguageX::locale(language).standaloneMonthName(month, QLocale::ShortFormat);
}

StatsPeriods AccountingStatsModel::periods() const
{
    return StatsPeriods(Clock::nowMs());
}

std::optional<qint64> AccountingStatsModel::bookIdFrom(const QVariant &value)
{
    // Only numeric variants count. Strings, null and other types give nullopt, which read treats
    // as all books.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Checked before the cast: a huge or non-finite double has no integer.
        if (!std::isfinite(number) || number < 1 || number > 9.0e15 || std::trunc(number) != number)
            return std::nullopt;
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

void AccountingStatsModel::setAccountBookId(const QVariant &id)
{
    if (id == m_accountBookId)
        return;
    m_accountBookId = id;
    // Drops the cached id list so the next read resolves the books again. No load starts here.
    m_bookIds.reset();
    emit accountBookIdChanged();
}

void AccountingStatsModel::setRangeType(const QString &type)
{
    const std::optional<StatsRangeType> range = StatsPeriods::rangeFromName(type);
    if (!range || *range == m_range)
        return;
    m_range = *range;
    // Switching the range moves the anchor back to today.
    m_anchor = periods().today();
    emit selectionChanged();
    load();
}

void AccountingStatsModel::setKind(const QString &kind)
{
    const bool expense = kind == QLatin1String("expense");
    // Any string other than "expense" or "income" is ignored, as is the kind already shown.
    if ((!expense && kind != QLatin1String("income")) || expense == m_isExpense)
        return;
    m_isExpense = expense;
    emit selectionChanged();
    load();
}

QString AccountingStatsModel::periodText() const
{
    switch (m_range) {
    case StatsRangeType::week:
        return StatsPeriods::weekText(m_anchor);
    case StatsRangeType::month:
        return AccountingPeriod::monthTitle(m_anchor.year(), m_anchor.month());
    case StatsRangeType::year:
        return QString::number(m_anchor.year());
    }
    return {};
}

bool AccountingStatsModel::thisWeek() const
{
    return m_range == StatsRangeType::week && periods().isCurrentWeek(m_anchor);
}

bool AccountingStatsModel::canStepBack() const
{
    return periods().canStepBack(m_anchor);
}

bool AccountingStatsModel::canStepForward() const
{
    return periods().canStepForward(m_anchor);
}

QStringList AccountingStatsModel::pickerYears() const
{
    QStringList years;
    // Years from firstPickerYear up to and including the current year. The list is empty if the
    // clock is earlier than that year.
    for (int year = firstPickerYear; year <= periods().today().year(); ++year)
        years.append(QString::number(year));
    return years;
}

QString AccountingStatsModel::compareHintKey() const
{
    switch (m_loadedRange) {
    case StatsRangeType::week:
        return QStringLiteral("accountingCompareWeek");
    case StatsRangeType::month:
        return QStringLiteral("accountingCompareMonth");
    case StatsRangeType::year:
        return QStringLiteral("accountingCompareYear");
    }
    return {};
}

AccountingStatsModel::Comparison AccountingStatsModel::comparisonOf(double total, double compareTotal, bool isExpense)
{
    const double difference = total - compareTotal;
    Comparison comparison;
    comparison.amount = std::abs(difference);
    // Differences under 1e-6 count as no change. The function returns before arrow and tone are
    // set, so they keep their default values.
    if (comparison.amount < 1e-6)
        return comparison;
    const bool rose = difference > 0;
    comparison.arrow = rose ? QStringLiteral("↑") : QStringLiteral("↓");
    // A rise is bad for expenses and good for income. Example: an expense of 120 against 100 gives
    // ↑, red and 20; the same numbers for income give ↑, green and 20.
    comparison.tone = (rose == isExpense) ? Tone::red : Tone::green;
    return comparison;
}

QString AccountingStatsModel::comparisonArrow() const
{
    return comparisonOf(m_total, m_compareTotal, m_isExpense).arrow;
}

QString AccountingStatsModel::comparisonTone() const
{
    switch (comparisonOf(m_total, m_compareTotal, m_isExpense).tone) {
    case Tone::red:
        return QStringLiteral("red");
    case Tone::green:
        return QStringLiteral("green");
    case Tone::neutral:
        return QStringLiteral("neutral");
    }
    return {};
}

double AccountingStatsModel::comparisonAmount() const
{
    return comparisonOf(m_total, m_compareTotal, m_isExpense).amount;
}

double AccountingStatsModel::average() const
{
    if (m_series.values.isEmpty())
        return 0;
    double sum = 0;
    for (const double value : m_series.values)
        sum += value;
    // Mean over every point of the series, days with 0 included.
    return sum / double(m_series.values.size());
}

QVariantList AccountingStatsModel::calendarCells() const
{
    if (m_loadedRange != StatsRangeType::month || !m_loadedAnchor.isValid())
        return {};
    const QDate first(m_loadedAnchor.year(), m_loadedAnchor.month(), 1);
    const QDate today = periods().today();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::nowMs(), Qt::LocalTime);
    // One slot per day of the loaded month, each 0 until the series fills it.
    QList<double> amounts(first.daysInMonth(), 0.0);
    const qsizetype known = std::min(m_series.dates.size(), m_series.values.size());
    for (qsizetype i = 0; i < known; ++i) {
        const QDate &date = m_series.dates.at(i);
        // Only series points that fall in the loaded month are placed; any other point is dropped.
        if (date.year() == first.year() && date.month() == first.month())
            amounts[date.day() - 1] = m_series.values.at(i);
    }
    QVariantList cells;
    // Leading blank cells, counted by calendarBlanks, shift day 1 under its weekday column.
    for (int i = 0; i < calendarBlanks(first); ++i)
        cells.append(QVariantMap{{QStringLiteral("blank"), true}});
    const bool currentMonthNumber = first.month() == today.month();
    for (int day = 1; day <= first.daysInMonth(); ++day) {
        const QDate date = first.addDays(day - 1);
        // showDash is off for days that start after now, when the loaded month has the same month
        // number as today.
        const bool future = date.startOfDay() > now && currentMonthNumber;
        cells.append(QVariantMap{{QStringLiteral("blank"), false},
                                 {QStringLiteral("day"), day},
                                 {QStringLiteral("today"), date == today},
                                 {QStringLiteral("amount"), amounts.at(day - 1)},
                                 {QStringLiteral("showDash"), !future}});
    }
    return cells;
}

QVariantList AccountingStatsModel::weekColumns() const
{
    if (m_loadedRange != StatsRangeType::week)
        return {};
    const QDate today = periods().today();
    QVariantList columns;
    for (int i = 0; i < 7; ++i) {
        // Columns beyond the series take today's date and zero values.
        const QDate date = i < m_series.dates.size() ? m_series.dates.at(i) : today;
        columns.append(QVariantMap{
            {QStringLiteral("weekday"), i + 1},
            {QStringLiteral("last"), i < m_series.compareValues.size() ? m_series.compareValues.at(i) : 0.0},
            {QStringLiteral("current"), i < m_series.values.size() ? m_series.values.at(i) : 0.0},
            {QStringLiteral("today"), date == today},
            {QStringLiteral("date"), date.toString(QStringLiteral("MM.dd"))},
        });
    }
    return columns;
}

double AccountingStatsModel::weekMax() const
{
    // Starting at 0 means an empty series gives 0 and negative values never set the maximum.
    double largest = 0;
    for (const double value : m_series.values)
        largest = std::max(largest, value);
    for (const double value : m_series.compareValues)
        largest = std::max(largest, value);
    return largest;
}

double AccountingStatsModel::relativeLuminance(const QColor &color)
{
    const auto linear = [](double channel) {
        // Converts sRGB channels to linear light and weights them with the standard
        // relative-luminance coefficients, giving 0 for black and 1 for white.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

QVariantList AccountingStatsModel::summaryGradient(bool isExpense, bool dark, const QColor &primary,
                                                   const QColor &surface, const QColor &text)
{
    // Light themes use fixed colour sets. Dark themes blend tints of the primary, kind and text
    // colours over the surface.
    if (!dark) {
        if (isExpense)
            return {QColor(0xC9, 0xE3, 0xFF), QColor(0xFF, 0xE9, 0xD9), QColor(0xD7, 0xF1, 0xE2)};
        return {QColor(0xC8, 0xF0, 0xD4), QColor(0xBE, 0xE4, 0xFF), QColor(0xE9, 0xD6, 0xFF)};
    }
    return {NeumorphicStyles::alphaBlend(withAlpha(primary, 0.22), surface),
            NeumorphicStyles::alphaBlend(withAlpha(isExpense ? expenseRed : incomeGreen, 0.16), surface),
            NeumorphicStyles::alphaBlend(withAlpha(text, 0.04), surface)};
}

double AccountingStatsModel::barHeight(double value, double max, double limit)
{
    // A max that is not positive (NaN included) or a non-finite value gives 0. Otherwise the
    // result is at least 4: a value of 5 against a max of 10 with a limit of 100 gives 50, and
    // 0.01 gives 4.
    if (!(max > 0) || !std::isfinite(value))
        return 0;
    return std::max(4.0, limit * std::clamp(value / max, 0.0, 1.0));
}

QString AccountingStatsModel::weekdayAxisLabel(const QString &shortName)
{
    // A one-character short weekday name gets the prefix 周; longer names pass through unchanged.
    return shortName.size() == 1 ? QStringLiteral("周") + shortName : shortName;
}

void AccountingStatsModel::stepAnchor(int step)
{
    // Stepping works only in the week range and only where the periods allow it; months and years
    // are chosen through pickMonth and pickYear.
    if (m_range != StatsRangeType::week || (step < 0 && !canStepBack()) || (step > 0 && !canStepForward()))
        return;
    const std::optional<QDate> next = periods().step(m_range, m_anchor, step);
    if (!next)
        return;
    m_anchor = *next;
    emit selectionChanged();
    load();
}

void AccountingStatsModel::pickMonth(int value)
{
    // The value is read as yyyyMM: 202403 gives the 1st of month 3 of 2024, while 202413 makes an
    // invalid date and is ignored.
    const QDate first(value / 100, value % 100, 1);
    if (!first.isValid())
        return;
    m_anchor = first;
    emit selectionChanged();
    load();
}

void AccountingStatsModel::pickYear(int year)
{
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return;
    m_anchor = first;
    emit selectionChanged();
    load();
}

void AccountingStatsModel::setState(bool loading, bool failed)
{
    if (loading == m_loading && failed == m_failed)
        return;
    m_loading = loading;
    m_failed = failed;
    emit stateChanged();
}

void AccountingStatsModel::load()
{
    setState(true, false);
    fireAndForget(runLoad(), "[AccountingStats] load");
}

AccountingStatsModel::Request AccountingStatsModel::currentRequest() const
{
    Request request;
    request.bookId = bookIdFrom(m_accountBookId);
    request.bookIds = m_bookIds;
    request.range = m_range;
    request.anchor = m_anchor;
    request.isExpense = m_isExpense;
    return request;
}

AccountingStatsModel::Snapshot AccountingStatsModel::read(const Request &request)
{
    AccountingService accounting;
    Snapshot snapshot;
    snapshot.bookIds = request.bookIds;
    // Ids cached from an earlier load are reused. Otherwise the list is the chosen book alone, or
    // every book when none is chosen.
    if (!snapshot.bookIds) {
        QList<qint64> ids;
        if (request.bookId) {
            ids.append(*request.bookId);
        } else {
            for (const AccountBook &book : accounting.getAccountBooks())
                ids.append(book.id);
        }
        snapshot.bookIds = ids;
    }
    // An empty id list becomes no filter at all, so the queries run unfiltered when there are no
    // books.
    const std::optional<QList<qint64>> filter =
        snapshot.bookIds->isEmpty() ? std::nullopt : std::optional<QList<qint64>>(*snapshot.bookIds);
    const StatsPeriod shown = StatsPeriods::periodOf(request.range, request.anchor);
    const StatsPeriod compare = StatsPeriods::compareOf(request.range, request.anchor);
    // The year range is summed per month; week and month ranges are summed per day.
    const QString granularity = request.range == StatsRangeType::year ? QStringLiteral("month") : QStringLiteral("day");
    const bool expense = request.isExpense;
    snapshot.total = accounting.getTotalAmountByDateRange(filter, shown.startMs(), shown.endMs(), expense);
    snapshot.count = accounting.getBillRecordCountByRange(filter, shown.startMs(), shown.endMs(), expense);
    snapshot.compareTotal = accounting.getTotalAmountByDateRange(filter, compare.startMs(), compare.endMs(), expense);
    snapshot.current = accounting.getStatsByDateRange(filter, shown.startMs(), shown.endMs(), granularity, expense);
    snapshot.compare = accounting.getStatsByDateRange(filter, compare.startMs(), compare.endMs(), granularity, expense);
    snapshot.categories = accounting.getStatsByCategory(filter, shown.startMs(), shown.endMs(), expense);
    return snapshot;
}

QCoro::Task<> AccountingStatsModel::runLoad()
{
    const quint64 ticket = m_loads.start();
    // Built outside the coroutine: g++ 12 mishandles aggregate temporaries in coroutine frames.
    const Request request = currentRequest();
    QPointer<AccountingStatsModel> self(this);
    try {
        // A named function object: g++ 12 destroys a temporary argument of a coroutine twice.
        auto reads = [request] { return read(request); };
        Snapshot snapshot = co_await onReadThread(std::move(reads));
        if (!self || !m_loads.isNewest(ticket))
            co_return;
        // The resolved ids are kept for later loads until setAccountBookId clears them.
        m_bookIds = snapshot.bookIds;
        m_total = snapshot.total;
        m_billCount = snapshot.count;
        m_compareTotal = snapshot.compareTotal;
        m_loadedRange = request.range;
        m_loadedAnchor = request.anchor;
        // Fits the current and comparison points onto the anchor's period, the source of labels,
        // dates, values and compareValues for the getters above.
        m_series = StatsPeriods::align(request.range, request.anchor, snapshot.current, snapshot.compare);
        // Largest first; equal sums keep the service's order.
        std::stable_sort(
            snapshot.categories.begin(), snapshot.categories.end(),
            [](const AccountingStatsEntry &a, const AccountingStatsEntry &b) { return a.amount > b.amount; });
        m_ranking->setRows(std::move(snapshot.categories));
        // figuresChanged comes before the state change, so the figures are already updated when
        // loading turns false.
        emit figuresChanged();
        setState(false, false);
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << "[AccountingStats] load failed:" << error.what();
        if (self && m_loads.isNewest(ticket))
            setState(false, true);
    }
}

} // namespace tarnu
