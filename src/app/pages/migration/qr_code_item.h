#pragma once

#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnu {

// Draws a QR code of its text: black square modules on white, the version chosen for
// the data, error correction level L. The text stays in this item; it never travels
// through an image URL.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Modules along one side; 0 when there is nothing to draw.
    int moduleCount() const { return m_width; }

    void paint(QPainter *painter) override;

    // The code of the text drawn into a white square of `size` pixels with `margin`
    // pixels of white around it (a null image when the text cannot be encoded).
    static QImage render(const QString &text, int size, int margin = 0);

    // The dark modules of `modules` in `area` as one path, snapped to the device pixels
    // of `pixelRatio`.
    static QPainterPath modulePath(const QRectF &area, const std::vector<bool> &modules, int width, qreal pixelRatio);
    // The modules, row by row (true = dark); empty when encoding failed.
    static std::vector<bool> encode(const QString &text, int &width);

signals:
    void textChanged();

private:
    static void draw(QPainter *painter, const QRectF &area, const std::vector<bool> &modules, int width,
                     qreal pixelRatio);

    QString m_text;
    std::vector<bool> m_modules;
    int m_width = 0;
};

} // namespace tarnu
