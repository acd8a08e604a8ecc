#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace tarnu {

// Finds a QR code in a picture (a screenshot or a photo of another device's screen)
// and reads its text.
class QrCodeReader
{
public:
    // The text of the first QR code found; none when the picture holds no readable
    // code (or is null).
    static std::optional<QString> read(const QImage &image);

    QrCodeReader() = delete;
};

} // namespace tarnu
