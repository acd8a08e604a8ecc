/*
 * Turns chart values into pixel positions inside an area with fixed side, top and bottom insets.
 * `scaleOf` picks the vertical range, and a geometry built from the size, point count and scale
 * maps an index and a value to a point. `valueTextRects` greedily places value texts where they
 * collide with nothing. `labelIndices` and `dashes` are static helpers that need no instance.
 * Nothing is cached, so every result depends only on the arguments.
 */
#include "stats_chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

// Whether the segment a-b touches the rectangle.
bool crosses(const QLineF &segment, const QRectF &rect)
{
    // An endpoint inside the rectangle counts as touching. Otherwise a segment crossing the
    // rectangle must cut one of its four edges.
    if (rect.contains(segment.p1()) || rect.contains(segment.p2()))
        return true;
    const QLineF edges[] = {{rect.topLeft(), rect.topRight()},
                            {rect.topRight(), rect.bottomRight()},
                            {rect.bottomRight(), rect.bottomLeft()},
                            {rect.bottomLeft(), rect.topLeft()}};
    for (const QLineF &edge : edges) {
        // `BoundedIntersection` means the crossing lies on both segments, not on their extensions.
        if (segment.intersects(edge, nullptr) == QLineF::BoundedIntersection)
            return true;
    }
    return false;
}

} // namespace

StatsChartGeometry::Scale StatsChartGeometry::scaleOf(const QList<double> &values)
{
    // An empty list keeps 1 and 0, giving a scale of 0..1.
    double largest = 1;
    double smallest = 0;
    if (!values.isEmpty()) {
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        largest = *high;
        smallest = *low;
    }
    Scale scale;
    // For {5, 8, 10}: maxY = 12, and 5 is not above 0.5 × 10, so minY = 0. For {8, 10}: 8 > 5, so
    // minY = 7.2.
    scale.maxY = largest > 0 ? 1.2 * largest : 1;
    scale.minY = smallest > 0.5 * largest ? 0.9 * smallest : 0;
    return scale;
}

StatsChartGeometry::StatsChartGeometry(const QSizeF &size, int count, Scale scale)
    : m_size(size)
    , m_count(count)
    , m_scale(scale)
{}

qreal StatsChartGeometry::pointX(int index) const
{
    // A single point, or none, sits in the middle of the plot.
    if (m_count < 2)
        return sideInset + plotWidth() / 2;
    // For a plot 200 px wide and 5 points, x = 12 + index × 50.
    return sideInset + index * plotWidth() / (m_count - 1);
}

qreal StatsChartGeometry::pointY(double value) const
{
    const double span = m_scale.maxY - m_scale.minY;
    // A zero span is divided by 1 instead, and a NaN value gives t = 0, which puts the point on
    // the baseline.
    double t = (value - m_scale.minY) / (span > 0 ? span : 1);
    if (!std::isfinite(t))
        t = 0;
    // Values above maxY stick to the top line. For minY 0, maxY 12 and value 6, t = 0.5, half the
    // plot height above the baseline.
    t = std::clamp(t, 0.0, 1.0);
    return baseline() - t * plotHeight();
}

QList<QRectF> StatsChartGeometry::valueTextRects(const QList<double> &values, const QList<qreal> &widths,
                                                 qreal textHeight, const QRectF &reserved) const
{
    // Only points that have a value, a width and a slot in the geometry take part.
    const int count = int(std::min<qsizetype>(std::min<qsizetype>(values.size(), widths.size()), m_count));
    QList<QPointF> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i)
        points.append(point(i, values.at(i)));
    // The stroke's half width around the line.
    const qreal margin = lineWidth / 2;
    const QRectF area = labelArea();
    QList<QRectF> placed;
    if (reserved.isValid())
        placed.append(reserved);
    // The result has one slot per value. Slots beyond `count`, and skipped values, stay default
    // (empty) rectangles.
    QList<QRectF> rects(values.size());
    // The largest values first: when the plot is crowded, the peaks keep their texts.
    QList<int> order;
    order.reserve(count);
    for (int i = 0; i < count; ++i)
        order.append(i);
    // The stable sort keeps equal values in index order, so the earlier one is placed first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return values.at(a) > values.at(b); });
    for (const int i : std::as_const(order)) {
        // Zero and negative values get no text.
        if (dotKind(values.at(i)) != DotKind::filled)
            continue;
        const QPointF p = points.at(i);
        const qreal width = widths.at(i);
        // A text larger than the area fits nowhere. This check also keeps `std::clamp`'s bounds
        // ordered in `inside`.
        if (width > area.width() || textHeight > area.height())
            continue;
        const auto inside = [&](qreal x) { return std::clamp(x, area.left(), area.right() - width); };
        // Centred over the point, else ending or starting at it (where a neighbour's line
        // takes one side), above, below, then beside the point (where a steep line or the
        // scale top takes both).
        const qreal lefts[] = {inside(p.x() - width / 2), inside(p.x() - width + 2), inside(p.x() - 2)};
        // Below the point, the text starts 2 px beyond the dot's radius.
        const qreal gap = filledDotRadius + 2;
        QList<QRectF> candidates;
        for (const qreal top : {p.y() - valueTextRise, p.y() + gap}) {
            for (const qreal left : lefts) {
                const QRectF candidate(left, top, width, textHeight);
                // Near the edges, clamping can make several lefts equal, so duplicate rectangles
                // are tested only once.
                if (!candidates.contains(candidate))
                    candidates.append(candidate);
            }
        }
        // These two sit beside the dot, centred on the point's height.
        candidates.append(QRectF(p.x() - gap - width, p.y() - textHeight / 2, width, textHeight));
        candidates.append(QRectF(p.x() + gap, p.y() - textHeight / 2, width, textHeight));
        // Off a corner of the dot, for a peak between steep lines at the plot's edge.
        const qreal corner = filledDotRadius * 0.75;
        for (const qreal top : {p.y() - corner - textHeight, p.y() + corner}) {
            candidates.append(QRectF(p.x() - corner - width, top, width, textHeight));
            candidates.append(QRectF(p.x() + corner, top, width, textHeight));
        }
        for (const QRectF &candidate : std::as_const(candidates)) {
            // Only a candidate fully inside the label area can be used.
            if (!area.contains(candidate))
                continue;
            // The padding of half the stroke width makes the drawn thickness of the line count as
            // a hit, not just its centre line.
            const QRectF padded = candidate.adjusted(-margin, -margin, margin, margin);
            // The reserved rectangle and texts already placed are tested against the unpadded
            // candidate.
            bool clear = std::none_of(placed.cbegin(), placed.cend(),
                                      [&](const QRectF &other) { return other.intersects(candidate); });
            // The point's own dot is skipped, but the line segments meeting at that point are
            // still tested.
            for (int j = 0; clear && j < count; ++j) {
                const QPointF q = points.at(j);
                if (j != i && padded.intersects(QRectF(q.x() - filledDotRadius, q.y() - filledDotRadius,
                                                       2 * filledDotRadius, 2 * filledDotRadius)))
                    clear = false;
                if (j > 0 && crosses(QLineF(points.at(j - 1), q), padded))
                    clear = false;
            }
            // The first clear candidate wins, so the order the candidates were built in is the
            // order of preference.
            if (clear) {
                rects[i] = candidate;
                placed.append(candidate);
                break;
            }
        }
    }
    return rects;
}

QList<int> StatsChartGeometry::labelIndices(int count)
{
    QList<int> wanted;
    // 5 points label all of them, 12 label {0, 6, 11}, and 30 label {0, 9, 19, 29}.
    if (count <= 7) {
        for (int i = 0; i < count; ++i)
            wanted.append(i);
    } else if (count <= 16) {
        wanted = {0, count / 2, count - 1};
    } else {
        wanted = {0, 9, 19, count - 1};
    }
    QList<int> indices;
    for (const int index : wanted) {
        // The filter keeps only indices inside 0..count-1 and drops repeats.
        if (index >= 0 && index < count && !indices.contains(index))
            indices.append(index);
    }
    return indices;
}

QList<QLineF> StatsChartGeometry::dashes(qreal x0, qreal x1, qreal y)
{
    QList<QLineF> segments;
    // From 12 to 30 this gives 12–16, 20–24 and 28–30, the last dash cut at x1.
    for (qreal x = x0; x < x1; x += dashLength + gapLength)
        segments.append(QLineF(x, y, std::min(x + dashLength, x1), y));
    return segments;
}

} // namespace tarnu
