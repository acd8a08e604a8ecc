#include "stats_line_chart.h"

#include "stats_chart_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarnu {

StatsLineChart::StatsLineChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    m_style.fontFamily = QFont().family();
}

void StatsLineChart::setLabels(const QStringList &labels)
{
    if (labels == m_labels)
        return;
    m_labels = labels;
    emit chartChanged();
    update();
}

void StatsLineChart::setValues(const QList<double> &values)
{
    if (values == m_values)
        return;
    m_values = values;
    emit chartChanged();
    update();
}

void StatsLineChart::setColor(QColor &field, const QColor &color)
{
    if (color == field)
        return;
    field = color;
    emit chartChanged();
    update();
}

void StatsLineChart::setLineColor(const QColor &color)
{
    setColor(m_style.line, color);
}
void StatsLineChart::setLabelColor(const QColor &color)
{
    setColor(m_style.label, color);
}
void StatsLineChart::setGridColor(const QColor &color)
{
    setColor(m_style.grid, color);
}
void StatsLineChart::setDotFillColor(const QColor &color)
{
    setColor(m_style.dotFill, color);
}
void StatsLineChart::setHollowDotColor(const QColor &color)
{
    setColor(m_style.hollowDot, color);
}

void StatsLineChart::paint(QPainter *painter)
{
    draw(painter, size(), m_labels, m_values, m_style);
}

void StatsLineChart::draw(QPainter *painter, const QSizeF &size, const QStringList &labels, const QList<double> &values,
                          const Style &style)
{
    using G = StatsChartGeometry;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const G::Scale scale = G::scaleOf(values);
    const int count = int(labels.size());
    const G geometry(size, count, scale);
    const qreal right = size.width() - G::sideInset;

    const auto fontOf = [&](qreal pixels, bool semibold) {
        QFont font(style.fontFamily);
        font.setPixelSize(qRound(pixels));
        if (semibold)
            font.setWeight(QFont::DemiBold);
        return font;
    };

    // The top of the scale, right-aligned.
    {
        const QFont font = fontOf(10, false);
        painter->setFont(font);
        painter->setPen(style.label);
        const QString text = QString::number(scale.maxY, 'f', 2);
        const QFontMetricsF metrics(font);
        painter->drawText(QPointF(size.width() - 4 - metrics.horizontalAdvance(text), 4 + metrics.ascent()), text);
    }

    // Grid: top and base lines, the middle dashed (drawn as segments: a QPen's dash
    // pattern counts in pen widths).
    QPen gridPen(style.grid, 0.8);
    gridPen.setCapStyle(Qt::FlatCap);
    painter->setPen(gridPen);
    painter->drawLine(QLineF(G::sideInset, G::topLine, right, G::topLine));
    painter->drawLine(QLineF(G::sideInset, geometry.baseline(), right, geometry.baseline()));
    painter->drawLines(G::dashes(G::sideInset, right, geometry.middleY()));

    const int pointCount = int(std::min(labels.size(), values.size()));
    if (pointCount > 0) {
        QPainterPath line;
        QPainterPath area;
        area.moveTo(geometry.pointX(0), geometry.baseline());
        for (int i = 0; i < pointCount; ++i) {
            const QPointF p = geometry.point(i, values.at(i));
            if (i == 0)
                line.moveTo(p);
            else
                line.lineTo(p);
            area.lineTo(p);
        }
        area.lineTo(geometry.pointX(pointCount - 1), geometry.baseline());
        area.closeSubpath();
        QLinearGradient gradient(QPointF(0, G::topLine), QPointF(0, geometry.baseline()));
        QColor top = style.line;
        top.setAlphaF(0.25);
        QColor bottom = style.line;
        bottom.setAlphaF(0);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter->fillPath(area, gradient);
        painter->strokePath(line, QPen(style.line, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

        // Every dot of a kind looks the same: draw each kind once and stamp it, rather
        // than rasterising an antialiased circle per point (most of the paint's cost).
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const auto sprite = [&](bool filled) {
            const qreal radius = filled ? 4 : 2.5;
            const qreal extent = std::ceil(radius + 1);
            QImage image(QSize(int(std::ceil(2 * extent * ratio)), int(std::ceil(2 * extent * ratio))),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter dot(&image);
            dot.setRenderHint(QPainter::Antialiasing, true);
            const QPointF centre(extent, extent);
            dot.setPen(Qt::NoPen);
            dot.setBrush(style.dotFill);
            dot.drawEllipse(centre, radius, radius);
            if (filled) {
                dot.setBrush(style.line);
                dot.drawEllipse(centre, radius, radius);
            } else {
                dot.setBrush(Qt::NoBrush);
                dot.setPen(QPen(style.hollowDot, 1.2));
                dot.drawEllipse(centre, radius, radius);
            }
            return image;
        };
        const QImage filledDot = sprite(true);
        const QImage hollowDot = sprite(false);
        const QFont valueFont = fontOf(9, true);
        const QFontMetricsF valueMetrics(valueFont);
        painter->setFont(valueFont);
        painter->setPen(style.line);
        for (int i = 0; i < pointCount; ++i) {
            const double value = values.at(i);
            const QPointF p = geometry.point(i, value);
            const bool filled = G::dotKind(value) == G::DotKind::filled;
            const QImage &dot = filled ? filledDot : hollowDot;
            const QSizeF dotSize = QSizeF(dot.size()) / ratio;
            painter->drawImage(QPointF(p.x() - dotSize.width() / 2, p.y() - dotSize.height() / 2), dot);
            if (filled) {
                const QString text = QString::number(value, 'f', 2);
                painter->drawText(
                    QPointF(p.x() - valueMetrics.horizontalAdvance(text) / 2, p.y() - 14 + valueMetrics.ascent()),
                    text);
            }
        }
    }

    const QFont labelFont = fontOf(9, false);
    const QFontMetricsF labelMetrics(labelFont);
    painter->setFont(labelFont);
    painter->setPen(style.label);
    for (const int index : G::labelIndices(count)) {
        const QString &text = labels.at(index);
        painter->drawText(QPointF(geometry.pointX(index) - labelMetrics.horizontalAdvance(text) / 2,
                                  geometry.baseline() + 4 + labelMetrics.ascent()),
                          text);
    }
}

} // namespace tarnu
