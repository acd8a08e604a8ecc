#pragma once

#include "ui/styles/neumorphic_styles.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// Paints the soft shadows of an inset card around a rounded rectangle. The item
// reaches `extent` beyond the card on every side, so the card sits at (extent, extent)
// inside it. Qt Quick 6.4 has no shadow effect of its own, hence a painted item.
class SoftCardShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QColor shadowDark READ shadowDark WRITE setShadowDark NOTIFY shadowDarkChanged)
    Q_PROPERTY(QColor shadowLight READ shadowLight WRITE setShadowLight NOTIFY shadowLightChanged)
    Q_PROPERTY(bool isInset READ isInset WRITE setIsInset NOTIFY isInsetChanged)
    Q_PROPERTY(qreal extent READ extent CONSTANT)

public:
    explicit SoftCardShadow(QQuickItem *parent = nullptr);

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    QColor shadowDark() const { return m_shadowDark; }
    void setShadowDark(const QColor &color);
    QColor shadowLight() const { return m_shadowLight; }
    void setShadowLight(const QColor &color);
    bool isInset() const { return m_isInset; }
    void setIsInset(bool inset);
    // How far the largest shadow reaches beyond the card.
    static qreal extent();

    void paint(QPainter *painter) override;

    // Renders the shadows of a card of the given size into an image of that size plus
    // `extent` on every side (what paint() draws).
    static QImage render(const QSizeF &cardSize, qreal cornerRadius, const QList<SoftShadow> &shadows);

signals:
    void cornerRadiusChanged();
    void shadowDarkChanged();
    void shadowLightChanged();
    void isInsetChanged();

private:
    static QList<QImage> masks(const QSizeF &cardSize, qreal cornerRadius, const QList<SoftShadow> &shadows);
    static QImage compose(const QList<QImage> &masks, const QList<SoftShadow> &shadows);

    qreal m_cornerRadius = NeumorphicStyles::defaultBorderRadius;
    QColor m_shadowDark;
    QColor m_shadowLight;
    bool m_isInset = false;
    QList<QImage> m_masks;
    QSizeF m_maskCard;
    qreal m_maskRadius = -1;
};

} // namespace tarnu
