#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// One calculator on the tools hub.
struct ToolTile
{
    QString icon;  // icon font ligature
    QString color; // "#RRGGBB", or "primary" for the theme's primary colour
    double tintOpacity = 0.14;
    QString titleKey;
    QString descriptionKey;
    QString screen;    // the QML type it opens
    QString routePath; // its place in the route table
};

// The tools hub's nine tiles, in order. In QML `tiles` gives them as maps.
class DecisionHubModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tiles READ tileMaps CONSTANT)

public:
    using QObject::QObject;

    static const QList<ToolTile> &tiles();
    QVariantList tileMaps() const;
};

} // namespace tarnu
