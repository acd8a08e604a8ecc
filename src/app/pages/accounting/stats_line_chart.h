#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickPaintedItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The statistics line chart: grid, dashed middle line, a gradient under the line, the
// line, a dot per point with its value, a choice of x labels and the top of the scale.
class StatsLineChart : public QQuickPaintedItem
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

    void paint(QPainter *painter) override;
    // Draws a chart onto any painter (also a QImage's).
    static void draw(QPainter *painter, const QSizeF &size, const QStringList &labels, const QList<double> &values,
                     const Style &style);

signals:
    void chartChanged();

private:
    void setColor(QColor &field, const QColor &color);

    QStringList m_labels;
    QList<double> m_values;
    Style m_style;
};

} // namespace tarnu
