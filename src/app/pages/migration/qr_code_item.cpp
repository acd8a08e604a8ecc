#include "app/pages/migration/qr_code_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarnu {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    // The texture maps one to one onto device pixels; nearest sampling keeps the module
    // edges sharp where the item sits at a fractional position.
    setSmooth(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_modules = encode(text, m_width);
    emit textChanged();
    update();
}

std::vector<bool> QrCodeItem::encode(const QString &text, int &width)
{
    width = 0;
    if (text.isEmpty())
        return {};
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library pick the smallest version that holds the data.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!code)
        return {};
    width = code->width;
    std::vector<bool> modules(size_t(width) * size_t(width));
    for (size_t i = 0; i < modules.size(); ++i)
        modules[i] = code->data[i] & 1;
    return modules;
}

QPainterPath QrCodeItem::modulePath(const QRectF &area, const std::vector<bool> &modules, int width, qreal pixelRatio)
{
    QPainterPath path;
    if (width <= 0 || pixelRatio <= 0)
        return path;
    // Whole device pixels per module where the area allows, from a corner on a whole
    // device pixel, so every module is sharp and the same size; the code sits centred.
    const qreal side = std::min(area.width(), area.height()) * pixelRatio;
    const qreal module = (side >= width ? std::floor(side / width) : side / width) / pixelRatio;
    const qreal extent = module * width;
    const auto snap = [pixelRatio](qreal value) { return std::round(value * pixelRatio) / pixelRatio; };
    const QPointF origin(snap(area.x() + (area.width() - extent) / 2), snap(area.y() + (area.height() - extent) / 2));
    // One rectangle per run of dark modules in a row: the code fills as one path, with no
    // seams between neighbouring modules.
    for (int y = 0; y < width; ++y) {
        const size_t row = size_t(y) * size_t(width);
        for (int x = 0; x < width;) {
            if (!modules[row + size_t(x)]) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < width && modules[row + size_t(end)])
                ++end;
            path.addRect(QRectF(origin.x() + x * module, origin.y() + y * module, (end - x) * module, module));
            x = end;
        }
    }
    return path;
}

void QrCodeItem::draw(QPainter *painter, const QRectF &area, const std::vector<bool> &modules, int width,
                      qreal pixelRatio)
{
    painter->fillRect(area, Qt::white);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->fillPath(modulePath(area, modules, width, pixelRatio), Qt::black);
}

void QrCodeItem::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    draw(painter, QRectF(0, 0, width(), height()), m_modules, m_width, ratio);
}

QImage QrCodeItem::render(const QString &text, int size, int margin)
{
    int width = 0;
    const auto modules = encode(text, width);
    if (width == 0 || size <= 0)
        return {};
    QImage image(size + 2 * margin, size + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(&painter, QRectF(margin, margin, size, size), modules, width, 1.0);
    return image;
}

} // namespace tarnu
