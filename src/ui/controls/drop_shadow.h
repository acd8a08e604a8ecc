#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// A soft shadow under a rounded rectangle (dialogs, sheets, snack bars, the
// application icon). Place it under the casting item with
// `anchors.fill: card; anchors.margins: -margin`: the item reaches `margin` beyond the
// rectangle on every side. Qt Quick 6.4 has no shadow effect of its own, hence a
// painted item.
class DropShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal blurRadius READ blurRadius WRITE setBlurRadius NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin NOTIFY changed)

public:
    explicit DropShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal blurRadius() const { return m_blurRadius; }
    void setBlurRadius(qreal radius);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal offset);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);

    // How far the shadow reaches beyond the casting rectangle on each side.
    qreal margin() const;
    // The shadow of a rectangle of `size`, in an image `margin()` larger on every side.
    static QImage render(const QSizeF &size, qreal cornerRadius, qreal blurRadius, const QPointF &offset,
                         const QColor &color);
    // Its blurred shape as an alpha mask.
    static QImage mask(const QSizeF &size, qreal cornerRadius, qreal blurRadius, const QPointF &offset);
    // A mask filled with a colour.
    static QImage colour(const QImage &mask, const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    // The blurred shape depends on the geometry only; colours change far more often
    // (every frame of a theme animation), so the shape is kept.
    QImage m_mask;
    QSizeF m_maskSize;
    qreal m_maskRadius = -1;
    qreal m_maskBlur = -1;
    QPointF m_maskOffset;

    QColor m_color = QColor(0, 0, 0, 40);
    qreal m_cornerRadius = 0;
    qreal m_blurRadius = 12;
    qreal m_offsetX = 0;
    qreal m_offsetY = 4;
};

} // namespace tarnu
