/*
 * Renders a card's soft shadows as one image. Each shadow's rounded rectangle is drawn at its
 * offset into an 8-bit alpha mask, and the mask is blurred with three box-blur pairs that
 * approximate a Gaussian. The blurred mask then cuts a layer of the shadow's colour, and the
 * layers are stacked in list order. paint() keeps the blurred masks while the card size, corner
 * radius and shadow count stay the same, and composes the colours again on every paint. render()
 * runs the same steps without that cache. Each setter emits only on a real change and then
 * schedules a repaint.
 */
#include "ui/styles/soft_card_shadow.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

// The blur radius of a shadow as a Gaussian sigma (the usual radius-to-sigma rule).
double sigmaOf(qreal blurRadius)
{
    // A blur of 8 gives 8 * 0.57735 + 0.5 ≈ 5.12. A blur of zero or less means no blur.
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0;
}

// One box blur pass over the rows (horizontal) or columns of an 8-bit alpha image.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int width = image.width();
    const int height = image.height();
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int window = 2 * radius + 1;
    // The line is copied first because the results are written back into the same pixels, while
    // the sliding sum must read the values from before the pass.
    QList<int> source(length);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> uchar & {
            return horizontal ? image.scanLine(line)[i] : image.scanLine(i)[line];
        };
        for (int i = 0; i < length; ++i)
            source[i] = at(i);
        int sum = 0;
        // The window for pixel 0 spans -radius..radius, and pixels outside the image count as
        // zero, so shapes near the edge fade toward transparent.
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? source[i] : 0;
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds the mean. With radius 2 the window is 5, so a sum of 7
            // gives (7 + 2) / 5 = 1.
            at(i) = static_cast<uchar>((sum + window / 2) / window);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= source[leaving];
            if (entering < length)
                sum += source[entering];
        }
    }
}

// Three box blurs approximate a Gaussian of the given sigma.
void gaussianBlur(QImage &alpha, double sigma)
{
    if (sigma <= 0)
        return;
    // sqrt(4σ² + 1) is the width of one box pass. For σ ≈ 5.12 it is ≈ 10.29, which rounds to
    // radius 5.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    const int radius = std::max(0, static_cast<int>(std::floor((ideal - 1.0) / 2.0 + 0.5)));
    // Each of the three passes blurs the rows first and then the columns.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, radius, true);
        boxBlurPass(alpha, radius, false);
    }
}

} // namespace

SoftCardShadow::SoftCardShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SoftCardShadow::setCornerRadius(qreal radius)
{
    // A radius equal to the current one emits nothing and does not repaint.
    if (qFuzzyCompare(radius, m_cornerRadius))
        return;
    m_cornerRadius = radius;
    emit cornerRadiusChanged();
    update();
}

void SoftCardShadow::setShadowDark(const QColor &color)
{
    if (color == m_shadowDark)
        return;
    m_shadowDark = color;
    emit shadowDarkChanged();
    update();
}

void SoftCardShadow::setShadowLight(const QColor &color)
{
    if (color == m_shadowLight)
        return;
    m_shadowLight = color;
    emit shadowLightChanged();
    update();
}

void SoftCardShadow::setIsInset(bool inset)
{
    if (inset == m_isInset)
        return;
    m_isInset = inset;
    emit isInsetChanged();
    update();
}

// The 3 and the 8 are the largest offset and the largest blur in cardShadows: ceil(3 + 3 * 5.12) =
// ceil(18.36) = 19.
qreal SoftCardShadow::extent()
{
    // Largest offset plus three sigmas of the largest blur.
    return std::ceil(3 + 3 * sigmaOf(8));
}

void SoftCardShadow::paint(QPainter *painter)
{
    const qreal margin = extent();
    // The item is the card plus the extent on each side, so a 200×100 item holds a 162×62 card.
    const QSizeF card(width() - 2 * margin, height() - 2 * margin);
    const auto shadows = NeumorphicStyles::cardShadows(m_shadowDark, m_shadowLight, m_isInset);
    // A flat card, or an item too small to hold a card, paints nothing and leaves the cached masks
    // as they are.
    if (shadows.isEmpty() || card.width() <= 0 || card.height() <= 0)
        return;
    // The blurred shapes depend on the geometry only; colours change far more often
    // (every frame of a theme animation), so keep the shapes.
    if (m_masks.size() != shadows.size() || m_maskCard != card || !qFuzzyCompare(m_maskRadius, m_cornerRadius)) {
        // The masks are rebuilt only when the shadow count, the card size or the corner radius
        // differ from those they were made for. The radius starts at -1, so the first paint always
        // builds them.
        m_masks = masks(card, m_cornerRadius, shadows);
        m_maskCard = card;
        m_maskRadius = m_cornerRadius;
    }
    // The image already includes the margin, so it is drawn at the item's origin.
    painter->drawImage(QPointF(0, 0), compose(m_masks, shadows));
}

QImage SoftCardShadow::render(const QSizeF &cardSize, qreal cornerRadius, const QList<SoftShadow> &shadows)
{
    return compose(masks(cardSize, cornerRadius, shadows), shadows);
}

QList<QImage> SoftCardShadow::masks(const QSizeF &cardSize, qreal cornerRadius, const QList<SoftShadow> &shadows)
{
    const qreal margin = extent();
    // The size is rounded up, so the 162×62 card with a margin of 19 gives a 200×100 image.
    const QSize size(static_cast<int>(std::ceil(cardSize.width() + 2 * margin)),
                     static_cast<int>(std::ceil(cardSize.height() + 2 * margin)));
    QList<QImage> result;
    for (const SoftShadow &shadow : shadows) {
        QImage mask(size, QImage::Format_Alpha8);
        // A new QImage holds undefined pixels, so the mask starts fully transparent.
        mask.fill(0);
        {
            // The painter ends with this block, before the blur writes straight into the mask's
            // scan lines.
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            // An offset of (3, 3) moves the shape right and down from its place at (margin,
            // margin).
            path.addRoundedRect(QRectF(QPointF(margin, margin) + shadow.offset, cardSize), cornerRadius, cornerRadius);
            maskPainter.fillPath(path, Qt::black);
        }
        gaussianBlur(mask, sigmaOf(shadow.blurRadius));
        result.append(mask);
    }
    return result;
}

QImage SoftCardShadow::compose(const QList<QImage> &masks, const QList<SoftShadow> &shadows)
{
    // Without masks the size is null, and the result is an empty image.
    const QSize size = masks.isEmpty() ? QSize() : masks.first().size();
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter out(&result);
    for (qsizetype i = 0; i < shadows.size() && i < masks.size(); ++i) {
        // Fully transparent shadows add nothing, so they are skipped.
        if (shadows[i].color.alpha() == 0)
            continue;
        QImage layer(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(shadows[i].color);
        {
            QPainter layerPainter(&layer);
            // DestinationIn keeps the layer's colour only where the mask has alpha and scales it
            // by that alpha, which gives a coloured blurred shape.
            layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            layerPainter.drawImage(0, 0, masks[i]);
        }
        // The default source-over mode stacks each layer over the ones drawn before it.
        out.drawImage(0, 0, layer);
    }
    return result;
}

} // namespace tarnu
