/*
 * Paints a rounded rectangle filled with a gradient from its top-left corner to its bottom-right
 * one. Each setter skips unchanged values, then emits `changed` and asks for a repaint.
 */
#include "stats_gradient_rect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tarnu {

StatsGradientRect::StatsGradientRect(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void StatsGradientRect::setRadius(qreal radius)
{
    // A fuzzy comparison avoids repainting when a binding produces the same radius.
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    emit changed();
    update();
}

// Only the `setColor0`, `setColor1` and `setColor2` wrappers call this, with index 0, 1 or 2.
void StatsGradientRect::setColor(int index, const QColor &color)
{
    if (color == m_colors[index])
        return;
    m_colors[index] = color;
    emit changed();
    update();
}

void StatsGradientRect::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRectF rect(QPointF(0, 0), size());
    // The diagonal follows the item's size, so the angle of the colour bands changes with its
    // aspect ratio.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, m_colors[0]);
    gradient.setColorAt(0.5, m_colors[1]);
    gradient.setColorAt(1, m_colors[2]);
    QPainterPath shape;
    shape.addRoundedRect(rect, m_radius, m_radius);
    painter->fillPath(shape, gradient);
}

} // namespace tarnu
