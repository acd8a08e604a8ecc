/*
 * Paints an image into a QML item. setSource reads the file once into a QImage. paint() clips to a
 * rounded rectangle of the given radius and draws the image scaled to cover the item and centred,
 * so the overflow is cut off.
 */
#include "ui/controls/rounded_image.h"

#include "core/logging.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

namespace tarnu {

RoundedImage::RoundedImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    // Only pictures built into the program: "qrc:/x" and ":/x" name the same resource.
    const QString path =
        source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path() : source.toLocalFile();
    // Non-file, non-qrc schemes give an empty path and a null image, so loaded stays false and
    // paint draws nothing.
    m_image = QImage(path);
    if (m_image.isNull() && !source.isEmpty())
        qCWarning(lcUi).noquote() << "[RoundedImage] Could not read" << source.toString();
    emit sourceChanged();
    update();
}

void RoundedImage::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

void RoundedImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius);
    painter->setClipPath(clip);
    // Cropped to fill: the picture scaled to cover the item, centred.
    const QSizeF target = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF rect((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                      target.height());
    painter->drawImage(rect, m_image);
}

} // namespace tarnu
