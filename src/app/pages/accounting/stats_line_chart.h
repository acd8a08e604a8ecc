#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The statistics line chart: grid, dashed middle line, a gradient under the line, the
// line, a dot per point with its value, a choice of x labels and the top of the scale.
// The whole chart is painted into one image off the UI thread, once per change of its
// figures, colours or size, and shown as a texture: the UI thread only hands the job
// over and swaps the finished layer in.
class StatsLineChart : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList labels READ labels WRITE setLabels NOTIFY chartChanged)
    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY chartChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY chartChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY chartChanged)
    Q_PROPERTY(QColor gridColor READ gridColor WRITE setGridColor NOTIFY chartChanged)
    Q_PROPERTY(QColor dotFillColor READ dotFillColor WRITE setDotFillColor NOTIFY chartChanged)
    Q_PROPERTY(QColor hollowDotColor READ hollowDotColor WRITE setHollowDotColor NOTIFY chartChanged)

public:
    struct Style
    {
        QColor line;
        QColor label;
        QColor grid;
        QColor dotFill;
        QColor hollowDot;
        QString fontFamily;
    };

    explicit StatsLineChart(QQuickItem *parent = nullptr);
    ~StatsLineChart() override;

    QStringList labels() const { return m_labels; }
    void setLabels(const QStringList &labels);
    QList<double> values() const { return m_values; }
    void setValues(const QList<double> &values);
    QColor lineColor() const { return m_style.line; }
    void setLineColor(const QColor &color);
    QColor labelColor() const { return m_style.label; }
    void setLabelColor(const QColor &color);
    QColor gridColor() const { return m_style.grid; }
    void setGridColor(const QColor &color);
    QColor dotFillColor() const { return m_style.dotFill; }
    void setDotFillColor(const QColor &color);
    QColor hollowDotColor() const { return m_style.hollowDot; }
    void setHollowDotColor(const QColor &color);

    // The layer last painted (null before the first one is ready).
    QImage layer() const { return m_layer; }

    // Draws a chart onto any painter (also a QImage's), from any thread.
    static void draw(QPainter *painter, const QSizeF &size, const QStringList &labels, const QList<double> &values,
                     const Style &style);
    // The chart as an image of `size` at `ratio` device pixels per pixel.
    static QImage render(const QSizeF &size, qreal ratio, const QStringList &labels, const QList<double> &values,
                         const Style &style);
    // Where draw puts each value's text (empty where it draws none) and the scale top.
    struct TextPlaces
    {
        QList<QRectF> values;
        QRectF scaleTop;
    };
    static TextPlaces textPlaces(const QSizeF &size, const QStringList &labels, const QList<double> &values,
                                 const Style &style);

signals:
    void chartChanged();
    // A new layer is ready and shown from the next frame.
    void layerPainted();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void setColor(QColor &field, const QColor &color);
    void chartEdited();
    void schedulePaint();
    void paintEnded();

    QStringList m_labels;
    QList<double> m_values;
    Style m_style;
    // One paint at a time; a change meanwhile paints again once it ends.
    QFutureWatcher<QImage> m_painting;
    bool m_repaint = false;
    QImage m_layer;
    bool m_layerChanged = false;
};

} // namespace tarnu
