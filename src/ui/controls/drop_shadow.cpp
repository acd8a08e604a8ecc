/*
 * Paints a blurred, offset rounded-rectangle shadow inside a Quick item whose bounds include a
 * margin on every side. mask draws the shape into an 8-bit alpha image and blurs it. colour fills
 * an image with the colour and keeps it only where the mask has alpha. render chains the two for
 * callers without an item. paint caches the mask against size, corner radius, blur and offset, so
 * a repaint with only a new colour recolours the cached mask without blurring again.
 */
#include "ui/controls/drop_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

// One box blur pass over the rows (horizontal) or columns of an 8-bit alpha image.
void boxBlur(QImage &image, int radius, bool horizontal)
{
    // A zero or negative radius leaves the image untouched.
    if (radius <= 0)
        return;
    const int lines = horizontal ? image.height() : image.width();
    const int length = horizontal ? image.width() : image.height();
    const int window = 2 * radius + 1;
    // Each line is copied first because the sliding window must read the original values while the
    // line is overwritten in place.
    QList<int> source(length);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[i] = at(i);
        int sum = 0;
        for (int i = 0; i <= radius && i < length; ++i)
            sum += source[i];
        for (int i = 0; i < length; ++i) {
            at(i) = static_cast<uchar>((sum + window / 2) / window);
            if (i - radius >= 0)
                sum -= source[i - radius];
            if (i + radius + 1 < length)
                sum += source[i + radius + 1];
        }
    }
}

// The blur radius as a Gaussian sigma, approximated by three box blurs.
void blur(QImage &alpha, qreal blurRadius)
{
    if (blurRadius <= 0)
        return;
    const double sigma = blurRadius * 0.57735 + 0.5;
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    // Example: blurRadius 10 gives sigma 6.27 and ideal 12.59, so radius floor(5.79 + 0.5) = 6, a
    // 13-pixel window, applied three times each way.
    const int radius = std::max(0, static_cast<int>(std::floor((ideal - 1.0) / 2.0 + 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, radius, true);
        boxBlur(alpha, radius, false);
    }
}

qreal marginFor(qreal blurRadius, qreal offsetX, qreal offsetY)
{
    const qreal sigma = blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
    // Example: blur 10 and offset (0, 4) give ceil(18.82 + 4) = 23 pixels on every side.
    return std::ceil(3 * sigma + std::max(std::abs(offsetX), std::abs(offsetY)));
}

} // namespace

DropShadow::DropShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DropShadow::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
    update();
}

void DropShadow::setCornerRadius(qreal radius)
{
    if (radius == m_cornerRadius)
        return;
    m_cornerRadius = radius;
    emit changed();
    update();
}

void DropShadow::setBlurRadius(qreal radius)
{
    // A non-finite blur becomes 0, and the value is held to 0..64, which also bounds the margin
    // and the mask's size.
    radius = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, 64.0);
    if (radius == m_blurRadius)
        return;
    m_blurRadius = radius;
    emit changed();
    update();
}

void DropShadow::setOffsetX(qreal offset)
{
    if (offset == m_offsetX)
        return;
    m_offsetX = offset;
    emit changed();
    update();
}

void DropShadow::setOffsetY(qreal offset)
{
    if (offset == m_offsetY)
        return;
    m_offsetY = offset;
    emit changed();
    update();
}

qreal DropShadow::margin() const
{
    return marginFor(m_blurRadius, m_offsetX, m_offsetY);
}

QImage DropShadow::mask(const QSizeF &size, qreal cornerRadius, qreal blurRadius, const QPointF &offset)
{
    const qreal margin = marginFor(blurRadius, offset.x(), offset.y());
    // The image covers the shape plus the margin on both sides, rounded up to whole pixels. A zero
    // area returns a null image.
    const QSize imageSize(static_cast<int>(std::ceil(size.width() + 2 * margin)),
                          static_cast<int>(std::ceil(size.height() + 2 * margin)));
    if (imageSize.isEmpty())
        return {};
    QImage alpha(imageSize, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape sits at the margin and is shifted by the offset; the margin includes the
        // larger offset, so the shifted shape stays inside the image.
        path.addRoundedRect(QRectF(QPointF(margin, margin) + offset, size), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    blur(alpha, blurRadius);
    return alpha;
}

QImage DropShadow::colour(const QImage &mask, const QColor &color)
{
    if (mask.isNull())
        return {};
    QImage result(mask.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(color);
    QPainter painter(&result);
    // DestinationIn keeps the filled colour scaled by the mask's alpha, so the shadow fades along
    // the blurred edge.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    return result;
}

QImage DropShadow::render(const QSizeF &size, qreal cornerRadius, qreal blurRadius, const QPointF &offset,
                          const QColor &color)
{
    return colour(mask(size, cornerRadius, blurRadius, offset), color);
}

void DropShadow::paint(QPainter *painter)
{
    const qreal m = margin();
    // The item's size includes the margin on each side, and the shape is what remains. A
    // non-positive remainder or a fully transparent colour paints nothing.
    const QSizeF cast(width() - 2 * m, height() - 2 * m);
    if (cast.isEmpty() || m_color.alpha() == 0)
        return;
    const QPointF offset(m_offsetX, m_offsetY);
    // The blur is redone only when one of its inputs differs from the cached mask's.
    if (m_mask.isNull() || m_maskSize != cast || m_maskRadius != m_cornerRadius || m_maskBlur != m_blurRadius ||
        m_maskOffset != offset) {
        m_mask = mask(cast, m_cornerRadius, m_blurRadius, offset);
        m_maskSize = cast;
        m_maskRadius = m_cornerRadius;
        m_maskBlur = m_blurRadius;
        m_maskOffset = offset;
    }
    painter->drawImage(QPointF(0, 0), colour(m_mask, m_color));
}

} // namespace tarnu
