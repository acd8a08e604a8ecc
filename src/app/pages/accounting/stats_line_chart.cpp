/*
 * Draws the statistics line chart into an image off the GUI thread and shows it as a scene-graph
 * texture. Every change to the inputs, size, window or pixel ratio goes through `schedulePaint`,
 * which copies what it needs into a `QtConcurrent` task running `render` and `draw`. `paintEnded`
 * stores the image as `m_layer`, and `updatePaintNode` uploads it. Only one paint runs at a time:
 * a change made during a paint sets `m_repaint`, and that paint's result is thrown away for a
 * fresh one. `draw` and `textPlaces` take all positions from `StatsChartGeometry`.
 */
#include "stats_line_chart.h"

#include "stats_chart_geometry.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tarnu {

namespace {

QFont chartFont(const QString &family, qreal pixels, bool semibold)
{
    QFont font(family);
    // Pixel sizes are rounded to whole pixels.
    font.setPixelSize(qRound(pixels));
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

StatsLineChart::StatsLineChart(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // The default font's family is used until a style sets one.
    m_style.fontFamily = QFont().family();
    // `finished` is delivered on the item's thread, so `paintEnded` can touch the item's state.
    connect(&m_painting, &QFutureWatcher<QImage>::finished, this, &StatsLineChart::paintEnded);
}

StatsLineChart::~StatsLineChart()
{
    // A paint still running holds copies only; its image is dropped.
    m_painting.disconnect(this);
}

// `chartChanged` fires at once. The new picture only follows with `layerPainted`.
void StatsLineChart::chartEdited()
{
    emit chartChanged();
    schedulePaint();
}

void StatsLineChart::setLabels(const QStringList &labels)
{
    if (labels == m_labels)
        return;
    m_labels = labels;
    chartEdited();
}

void StatsLineChart::setValues(const QList<double> &values)
{
    if (values == m_values)
        return;
    m_values = values;
    chartEdited();
}

// One helper serves every colour setter by taking a reference to the style field it changes.
void StatsLineChart::setColor(QColor &field, const QColor &color)
{
    if (color == field)
        return;
    field = color;
    chartEdited();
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

void StatsLineChart::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A pure move needs no repaint, since the image is drawn in item coordinates.
    if (newGeometry.size() != oldGeometry.size())
        schedulePaint();
}

void StatsLineChart::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A scene change can supply the window that `schedulePaint` needs. A change in pixel ratio
    // needs an image with a new pixel size.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        schedulePaint();
}

void StatsLineChart::schedulePaint()
{
    // While a paint runs, only the flag is set. `paintEnded` starts the next paint.
    if (m_painting.isRunning()) {
        m_repaint = true;
        return;
    }
    // Without a window or with an empty size nothing is painted. A later scene or geometry change
    // calls back in.
    m_repaint = false;
    const QSizeF area = size();
    if (!window() || area.isEmpty())
        return;
    // The ratio is read here, on the GUI thread, and passed into the task by value.
    const qreal ratio = window()->effectiveDevicePixelRatio();
    // A named function object holding copies: the item may go before the paint ends.
    auto paint = [area, ratio, labels = m_labels, values = m_values, style = m_style] {
        return render(area, ratio, labels, values, style);
    };
    // A new future replaces the watched one, and its `finished` leads to `paintEnded`.
    m_painting.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), std::move(paint)));
}

void StatsLineChart::paintEnded()
{
    // The old layer stays on screen until a paint made from current data ends.
    if (m_repaint) {
        // The figures changed meanwhile: this layer is already out of date.
        schedulePaint();
        return;
    }
    m_layer = m_painting.result();
    m_layerChanged = true;
    update();
    // `layerPainted` comes after `update()` has queued the new texture.
    emit layerPainted();
}

QSGNode *StatsLineChart::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    // The only node this method ever returns is an image node, so the cast holds for any node
    // passed back in.
    auto *image = static_cast<QSGImageNode *>(node);
    // Before the first layer exists the item has no content, and any earlier node is deleted.
    if (m_layer.isNull()) {
        delete image;
        return nullptr;
    }
    if (!image) {
        image = window()->createImageNode();
        // The node takes ownership of the textures it is given.
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
        // A fresh node needs the current layer uploaded even when no new paint came in.
        m_layerChanged = true;
    }
    if (m_layerChanged) {
        image->setTexture(window()->createTextureFromImage(m_layer));
        m_layerChanged = false;
    }
    // At its own size: a layer painted before a resize is not stretched meanwhile.
    image->setRect(QRectF(QPointF(0, 0), QSizeF(m_layer.size()) / m_layer.devicePixelRatio()));
    return image;
}

QImage StatsLineChart::render(const QSizeF &size, qreal ratio, const QStringList &labels, const QList<double> &values,
                              const Style &style)
{
    // Sizes are rounded up: 200.5 × 100 logical px at ratio 2 becomes 401 × 200.
    const QSize pixels(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A transparent fill lets whatever lies behind the item show between the lines.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(&painter, size, labels, values, style);
    return image;
}

StatsLineChart::TextPlaces StatsLineChart::textPlaces(const QSizeF &size, const QStringList &labels,
                                                      const QList<double> &values, const Style &style)
{
    using G = StatsChartGeometry;
    // The scale and geometry are rebuilt here exactly as `draw` builds them, so the text
    // rectangles match the drawn points.
    const G::Scale scale = G::scaleOf(values);
    const G geometry(size, int(labels.size()), scale);
    TextPlaces places;
    const QFontMetricsF scaleMetrics(chartFont(style.fontFamily, 10, false));
    const QString top = QString::number(scale.maxY, 'f', 2);
    const qreal topWidth = scaleMetrics.horizontalAdvance(top);
    // The scale text sits 4 px in from the top right. It is passed as `reserved`, so value texts
    // keep clear of it.
    places.scaleTop = QRectF(size.width() - 4 - topWidth, 4, topWidth, scaleMetrics.height());
    const QFontMetricsF valueMetrics(chartFont(style.fontFamily, 9, true));
    const qsizetype pointCount = std::min(labels.size(), values.size());
    QList<qreal> widths;
    widths.reserve(pointCount);
    for (qsizetype i = 0; i < pointCount; ++i)
        widths.append(valueMetrics.horizontalAdvance(QString::number(values.at(i), 'f', 2)));
    // `first(pointCount)` gives values and widths the same length. Values without a label get no
    // text.
    places.values = geometry.valueTextRects(values.first(pointCount), widths, valueMetrics.height(), places.scaleTop);
    return places;
}

void StatsLineChart::draw(QPainter *painter, const QSizeF &size, const QStringList &labels, const QList<double> &values,
                          const Style &style)
{
    using G = StatsChartGeometry;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const G::Scale scale = G::scaleOf(values);
    // Points are spaced by the number of labels, so x labels and points share positions even when
    // fewer values are given.
    const int count = int(labels.size());
    const G geometry(size, count, scale);
    const qreal right = size.width() - G::sideInset;

    const auto fontOf = [&](qreal pixels, bool semibold) { return chartFont(style.fontFamily, pixels, semibold); };
    const TextPlaces places = textPlaces(size, labels, values, style);

    // The top of the scale, right-aligned.
    {
        const QFont font = fontOf(10, false);
        painter->setFont(font);
        painter->setPen(style.label);
        const QFontMetricsF metrics(font);
        // `drawText` takes the baseline, so the top of the rectangle plus the ascent lines the
        // text up with its rectangle.
        painter->drawText(QPointF(places.scaleTop.left(), places.scaleTop.top() + metrics.ascent()),
                          QString::number(scale.maxY, 'f', 2));
    }

    // Grid: top and base lines, the middle dashed (drawn as segments: a QPen's dash
    // pattern counts in pen widths).
    QPen gridPen(style.grid, 0.8);
    // Flat caps end each segment exactly at its coordinates, keeping the dashes and gaps 4 px
    // long.
    gridPen.setCapStyle(Qt::FlatCap);
    painter->setPen(gridPen);
    painter->drawLine(QLineF(G::sideInset, G::topLine, right, G::topLine));
    painter->drawLine(QLineF(G::sideInset, geometry.baseline(), right, geometry.baseline()));
    painter->drawLines(G::dashes(G::sideInset, right, geometry.middleY()));

    const int pointCount = int(std::min(labels.size(), values.size()));
    if (pointCount > 0) {
        QPainterPath line;
        QPainterPath area;
        // The filled area starts on the baseline under the first point, runs along the points and
        // closes down to the baseline under the last.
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
        // The fill fades from 25% of the line colour at the top line to fully transparent at the
        // baseline.
        QLinearGradient gradient(QPointF(0, G::topLine), QPointF(0, geometry.baseline()));
        QColor top = style.line;
        top.setAlphaF(0.25);
        QColor bottom = style.line;
        bottom.setAlphaF(0);
        gradient.setColorAt(0, top);
        gradient.setColorAt(1, bottom);
        painter->fillPath(area, gradient);
        // The 1.6 px width matches `StatsChartGeometry::lineWidth`, which `valueTextRects` uses
        // for its padding.
        painter->strokePath(line, QPen(style.line, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

        // Every dot of a kind looks the same: draw each kind once and stamp it, rather
        // than rasterising an antialiased circle per point (most of the paint's cost).
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const auto sprite = [&](bool filled) {
            const qreal radius = filled ? 4 : 2.5;
            // The extent is 5 px for the filled dot (radius 4) and 4 px for the hollow one (radius
            // 2.5). At ratio 2 that gives images of 20 and 16 px.
            const qreal extent = std::ceil(radius + 1);
            QImage image(QSize(int(std::ceil(2 * extent * ratio)), int(std::ceil(2 * extent * ratio))),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter dot(&image);
            dot.setRenderHint(QPainter::Antialiasing, true);
            const QPointF centre(extent, extent);
            dot.setPen(Qt::NoPen);
            // Both kinds first get a `dotFill` disc. The hollow kind then gets a 1.2 px
            // `hollowDot` ring on top.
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
            // The sprite's logical size is used so its centre lands on the point.
            const QSizeF dotSize = QSizeF(dot.size()) / ratio;
            painter->drawImage(QPointF(p.x() - dotSize.width() / 2, p.y() - dotSize.height() / 2), dot);
            // `value(i)` gives an empty rectangle past the end of the list, so such points get no
            // text.
            const QRectF place = places.values.value(i);
            if (filled && !place.isEmpty())
                painter->drawText(QPointF(place.left(), place.top() + valueMetrics.ascent()),
                                  QString::number(value, 'f', 2));
        }
    }

    const QFont labelFont = fontOf(9, false);
    const QFontMetricsF labelMetrics(labelFont);
    painter->setFont(labelFont);
    painter->setPen(style.label);
    // `labelIndices` is bounded by the label count, so `labels.at` stays in range.
    for (const int index : G::labelIndices(count)) {
        const QString &text = labels.at(index);
        // Each label is centred under its point's x, with its top 4 px below the baseline.
        painter->drawText(QPointF(geometry.pointX(index) - labelMetrics.horizontalAdvance(text) / 2,
                                  geometry.baseline() + 4 + labelMetrics.ascent()),
                          text);
    }
}

} // namespace tarnu
