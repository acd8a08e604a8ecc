#include "stats_chart_geometry.h"

#include <algorithm>
#include <cmath>

namespace tarnu {

StatsChartGeometry::Scale StatsChartGeometry::scaleOf(const QList<double> &values)
{
    double largest = 1;
    double smallest = 0;
    if (!values.isEmpty()) {
        const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
        largest = *high;
        smallest = *low;
    }
    Scale scale;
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
    if (m_count < 2)
        return sideInset + plotWidth() / 2;
    return sideInset + index * plotWidth() / (m_count - 1);
}

qreal StatsChartGeometry::pointY(double value) const
{
    const double span = m_scale.maxY - m_scale.minY;
    double t = (value - m_scale.minY) / (span > 0 ? span : 1);
    if (!std::isfinite(t))
        t = 0;
    t = std::clamp(t, 0.0, 1.0);
    return baseline() - t * plotHeight();
}

QList<int> StatsChartGeometry::labelIndices(int count)
{
    QList<int> wanted;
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
        if (index >= 0 && index < count && !indices.contains(index))
            indices.append(index);
    }
    return indices;
}

QList<QLineF> StatsChartGeometry::dashes(qreal x0, qreal x1, qreal y)
{
    QList<QLineF> segments;
    for (qreal x = x0; x < x1; x += dashLength + gapLength)
        segments.append(QLineF(x, y, std::min(x + dashLength, x1), y));
    return segments;
}

} // namespace tarnu
