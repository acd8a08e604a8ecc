#pragma once

#include "ui/theme/app_theme_tokens.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// One soft shadow of a card: colour (opacity applied), offset and blur radius.
struct SoftShadow
{
    QColor color;
    QPointF offset;
    qreal blurRadius = 0;

    friend bool operator==(const SoftShadow &, const SoftShadow &) = default;
};

// The soft card style and the money formats that most screens share. The card itself
// is the QML component `SoftCard`; this holds its rules. In QML the singleton
// `NeumorphicStyles`.
class NeumorphicStyles : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr qreal defaultBorderRadius = 20;
    static constexpr qreal defaultPadding = 20;

    using QObject::QObject;

    // Compact amount: at least 100,000,000 in 亿, at least 10,000 in 万, else plain;
    // always two decimals, no grouping. The unit is chosen before rounding and negative
    // amounts never take one.
    Q_INVOKABLE static QString formatNumber(double value);
    // Full amount: two decimals with a comma between every three whole digits.
    Q_INVOKABLE static QString formatNumberFull(double value);
    // Two decimals, a point, no grouping; exact halves of the stored value round away
    // from zero (12.5 gives "12.50").
    Q_INVOKABLE static QString fixed2(double value);

    // The card's fill: `surface`, with `insetOverlay` laid over it when inset.
    static QColor cardFill(const AppThemeTokens &tokens, bool isInset);
    Q_INVOKABLE static QColor cardFill(const QColor &surface, const QColor &insetOverlay, bool isInset);
    // Source-over blending of an opaque or translucent colour over another.
    Q_INVOKABLE static QColor alphaBlend(const QColor &foreground, const QColor &background);
    // The four shadows of an inset card, in painting order; a flat card has none.
    static QList<SoftShadow> cardShadows(const QColor &shadowDark, const QColor &shadowLight, bool isInset);
};

} // namespace tarnu
