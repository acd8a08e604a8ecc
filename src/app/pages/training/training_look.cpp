/*
 * Static helpers behind the TrainingLook singleton, with no state of their own except the
 * function-local regular expressions, which are compiled once on first use. The icon table feeds
 * both the picker list and the lookup that maps a stored icon name to the one drawn. Colour text
 * is parsed into an ARGB QColor, with fallbackColor when parsing fails. Percentages, typed target
 * minutes and the Monday-first month grid are worked out from plain numbers, and the status and
 * date helpers map names and dates to display text.
 */
#include "training_look.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <limits>

namespace tarnu {

namespace {

// One picker icon: `name` is the glyph name that is stored and compared, and `label` is the text
// shown beside it.
struct IconEntry
{
    const char *name;
    const char *label;
};

// The regular font has every one of these names; it stands in for the rounded style.
constexpr IconEntry iconTable[] = {
    {"fitness_center", "健身"}, {"directions_run", "跑步"}, {"self_improvement", "冥想"}, {"psychology", "注意力"},
    {"piano", "钢琴"},          {"music_note", "音乐"},     {"menu_book", "阅读"},        {"translate", "语言"},
    {"edit_note", "写作"},      {"palette", "绘画"},        {"nightlight_round", "睡眠"}, {"favorite", "健康"},
};

} // namespace

// A new list is built on each call, in table order. Names are converted as Latin-1 and labels as
// UTF-8, since the labels are not ASCII.
QVariantList TrainingLook::icons()
{
    QVariantList list;
    for (const auto &entry : iconTable)
        list.append(QVariantMap{{QStringLiteral("name"), QString::fromLatin1(entry.name)},
                                {QStringLiteral("label"), QString::fromUtf8(entry.label)}});
    return list;
}

// Exact, case-sensitive scan of the twelve names. "Piano", the empty text and any unknown name all
// give fitness_center.
QString TrainingLook::iconOf(const QString &name)
{
    for (const auto &entry : iconTable) {
        if (name == QLatin1String(entry.name))
            return name;
    }
    return QStringLiteral("fitness_center");
}

QStringList TrainingLook::palette()
{
    return {QStringLiteral("#4A90D9"), QStringLiteral("#E85D75"), QStringLiteral("#50C878"), QStringLiteral("#FF8C42"),
            QStringLiteral("#9B59B6"), QStringLiteral("#F1C40F"), QStringLiteral("#1ABC9C"), QStringLiteral("#E67E22")};
}

// Examples: "#4A90D9" becomes "0xFF4A90D9" and gets full alpha. "#80FF0000" becomes
// "0xFF80FF0000", which the final mask cuts back to 0x80FF0000, so an eight-digit colour keeps its
// own alpha. "12#3" becomes "120xFF3", matches neither pattern and gives the fallback.
QColor TrainingLook::colorOf(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^0[xX]([0-9a-fA-F]+)$"));
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    QString number = text;
    const qsizetype hash = number.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        number.replace(hash, 1, QStringLiteral("0xFF"));
    bool ok = false;
    qint64 value = 0;
    if (const auto match = hex.match(number); match.hasMatch())
        value = match.captured(1).toLongLong(&ok, 16);
    else if (decimal.match(number).hasMatch())
        value = number.toLongLong(&ok, 10); // never octal: "010" is ten
    // `ok` stays false when neither pattern matched, or when toLongLong overflowed (for example 17
    // or more significant hex digits).
    if (!ok)
        return QColor::fromRgba(fallbackColor);
    // Only the low 32 bits are kept. For example, decimal "4278190335" is 0xFF0000FF: opaque, blue
    // 255, red and green 0.
    return QColor::fromRgba(QRgb(quint64(value) & 0xFFFFFFFFu));
}

qint64 TrainingLook::percent(qint64 done, qint64 target)
{
    // A zero or negative done count also gives 0, so the result is never negative.
    if (target <= 0 || done <= 0)
        return 0;
    // (200 * done + target) / (2 * target), without overflowing for imported counts.
    constexpr qint64 safe = std::numeric_limits<qint64>::max() / 400;
    if (done <= safe && target <= safe)
        return (200 * done + target) / (2 * target);
    // Only huge counts reach this path. Both numbers are positive here, so adding 0.5 before
    // truncating rounds halves up.
    const long double exact = 100.0L * static_cast<long double>(done) / static_cast<long double>(target);
    return static_cast<qint64>(exact + 0.5L);
}

std::optional<qint64> TrainingLook::parseTargetMinutes(const QString &text)
{
    // The sign is allowed so that "+5" parses as 5. "-5" passes the pattern but fails the `value <
    // 1` test.
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!whole.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // `!ok` covers values past qint64.
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

TrainingLook::MonthShape TrainingLook::monthShape(int year, int month)
{
    const QDate first(year, month, 1);
    MonthShape shape;
    // An invalid month, such as 13, returns the all-zero shape, so no cells are drawn.
    if (!first.isValid())
        return shape;
    // dayOfWeek is 1 for Monday through 7 for Sunday, so there are 0 to 6 leading blanks.
    shape.leadingBlanks = first.dayOfWeek() - 1;
    shape.days = first.daysInMonth();
    // Ceiling division by 7. A 31-day month starting on a Sunday gives (6 + 31 + 6) / 7 = 6 rows;
    // a 28-day month starting on a Monday gives 34 / 7 = 4 rows.
    shape.rows = (shape.leadingBlanks + shape.days + 6) / 7;
    return shape;
}

QColor TrainingLook::statusColor(const QString &status)
{
    if (status == QLatin1String("completed"))
        return QColor(0x22, 0xC5, 0x5E);
    if (status == QLatin1String("partial"))
        return QColor(0x3B, 0x82, 0xF6);
    if (status == QLatin1String("skipped"))
        return QColor(0xF5, 0x9E, 0x0B);
    // Any other name, including "none" and the empty text, gets this last colour; statusLabel
    // below falls through in the same way.
    return QColor(0xEF, 0x44, 0x44);
}

QString TrainingLook::statusLabel(const QString &status)
{
    if (status == QLatin1String("completed"))
        return QStringLiteral("已完成");
    if (status == QLatin1String("partial"))
        return QStringLiteral("部分完成");
    if (status == QLatin1String("skipped"))
        return QStringLiteral("跳过");
    return QStringLiteral("未打卡");
}

QString TrainingLook::dayTitle(const QString &iso)
{
    // Text that is not an ISO date, or not a valid one, gives the empty text.
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    return day.isValid() ? formatDay(day) : QString();
}

QString TrainingLook::formatDay(const QDate &day)
{
    // The numbers are not zero-padded: month 3, day 5 gives "3月5日".
    return QStringLiteral("%1年%2月%3日").arg(day.year()).arg(day.month()).arg(day.day());
}

QString TrainingLook::dateText(const QDate &day)
{
    // Zero-padded, so each day has exactly one text form; the session page uses this form as its
    // map key.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tarnu
