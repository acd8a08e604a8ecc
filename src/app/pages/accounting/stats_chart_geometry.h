#pragma once

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace tarnu {

// Where the statistics line chart puts things on an area of a given size: the
// vertical scale from the values, each point, which x labels are drawn and the
// dashes of the middle line. Pure.
class StatsChartGeometry
{
public:
    static constexpr qreal sideInset = 12;
    static constexpr qreal topLine = 10;
    static constexpr qreal bottomRoom = 14;
    static constexpr qreal dashLength = 4;
    static constexpr qreal gapLength = 4;
    static constexpr qreal valueTextRise = 14;
    static constexpr qreal filledDotRadius = 4;
    static constexpr qreal lineWidth = 1.6;

    enum class DotKind { filled, hollow };

    struct Scale
    {
        double maxY = 1;
        double minY = 0;
        bool operator==(const Scale &other) const = default;
    };

    // Top at 1.2 x the largest value (1 when none is above 0); bottom at 0.9 x the
    // smallest when that is above half the largest, else 0.
    static Scale scaleOf(const QList<double> &values);

    StatsChartGeometry(const QSizeF &size, int count, Scale scale);

    qreal plotWidth() const { return m_size.width() - 2 * sideInset; }
    qreal baseline() const { return m_size.height() - bottomRoom; }
    qreal plotHeight() const { return baseline() - topLine; }
    qreal middleY() const { return (baseline() + topLine) / 2; }

    qreal pointX(int index) const;
    // The value's height, limited to the plot.
    qreal pointY(double value) const;
    QPointF point(int index, double value) const { return {pointX(index), pointY(value)}; }
    static DotKind dotKind(double value) { return value > 0 ? DotKind::filled : DotKind::hollow; }

    // Where value texts may go: across the plot's width, from the top edge down to the
    // baseline.
    QRectF labelArea() const { return {sideInset, 0, plotWidth(), baseline()}; }
    // One rectangle per value, empty where no text is drawn. A positive value's text
    // (`widths[i]` wide, `textHeight` high) goes above its point, its top `valueTextRise`
    // px above it, centred (shifted inward to stay inside the label area) or ending or
    // starting at the point; else below it the same ways; else beside it, or off a corner
    // of its dot. It is left out when no place is clear of the line, of the other dots, of
    // `reserved` and of the texts already placed: larger values are placed first.
    QList<QRectF> valueTextRects(const QList<double> &values, const QList<qreal> &widths, qreal textHeight,
                                 const QRectF &reserved) const;

    // The indices whose labels are drawn: all up to 7 points; first, middle and last up
    // to 16; else 0, 9, 19 and the last. Out of range or repeated indices are dropped.
    static QList<int> labelIndices(int count);
    // 4 px dashes and 4 px gaps from x0 to x1 at height y, starting with a dash, the last cut at x1.
    static QList<QLineF> dashes(qreal x0, qreal x1, qreal y);

private:
    QSizeF m_size;
    int m_count;
    Scale m_scale;
};

} // namespace tarnu
