#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// A rounded rectangle filled with a three-colour gradient from its top left to its
// bottom right corner (Qt Quick's Rectangle runs gradients along one axis only).
class StatsGradientRect : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor color0 READ color0 WRITE setColor0 NOTIFY changed)
    Q_PROPERTY(QColor color1 READ color1 WRITE setColor1 NOTIFY changed)
    Q_PROPERTY(QColor color2 READ color2 WRITE setColor2 NOTIFY changed)

public:
    explicit StatsGradientRect(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor color0() const { return m_colors[0]; }
    void setColor0(const QColor &color) { setColor(0, color); }
    QColor color1() const { return m_colors[1]; }
    void setColor1(const QColor &color) { setColor(1, color); }
    QColor color2() const { return m_colors[2]; }
    void setColor2(const QColor &color) { setColor(2, color); }

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void setColor(int index, const QColor &color);

    qreal m_radius = 16;
    QColor m_colors[3];
};

} // namespace tarnu
