/*
 * Reads the text of a QR code from a picture. The picture is flattened onto white and turned to
 * 8-bit gray, then handed to ZXing, limited to QR codes, with its slower search and rotated tries
 * turned on. A null or unreadable picture yields no value.
 */
#define ZX_USE_UTF8
#include "app/pages/migration/qr_code_reader.h"

#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace tarnu {

std::optional<QString> QrCodeReader::read(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    // Transparent pixels of a screenshot read as white, as the code is drawn on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const QImage gray = flat.convertToFormat(QImage::Format_Grayscale8);
    // The row stride is passed on its own because a QImage pads each scan line to a multiple of
    // four bytes, so a row can be longer than its width.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

} // namespace tarnu
