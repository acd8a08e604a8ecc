#include "app/pages/migration/qr_code_item.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tarnu {

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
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

void QrCodeItem::draw(QPainter *painter, const QRectF &area, const std::vector<bool> &modules, int width)
{
    painter->fillRect(area, Qt::white);
    if (width <= 0)
        return;
    // Whole pixels per module where the area allows, so every module is sharp and
    // the same size; the code sits centred.
    const qreal side = std::min(area.width(), area.height());
    const qreal module = side >= width ? std::floor(side / width) : side / width;
    const qreal extent = module * width;
    const QPointF origin(area.x() + std::round((area.width() - extent) / 2),
                         area.y() + std::round((area.height() - extent) / 2));
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            if (modules[size_t(y) * size_t(width) + size_t(x)])
                painter->drawRect(QRectF(origin.x() + x * module, origin.y() + y * module, module, module));
        }
    }
}

void QrCodeItem::paint(QPainter *painter)
{
    draw(painter, QRectF(0, 0, width(), height()), m_modules, m_width);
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
    draw(&painter, QRectF(margin, margin, size, size), modules, width);
    return image;
}

} // namespace tarnu
