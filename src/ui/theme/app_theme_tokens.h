#pragma once

#include "ui/theme/app_theme_mode.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// The ten named colours of a theme mode that screens paint their own cards, texts,
// gradients and shadows with. One constant set per mode.
struct AppThemeTokens
{
    Q_GADGET
    QML_VALUE_TYPE(appThemeTokens)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor primaryLight MEMBER primaryLight)
    Q_PROPERTY(QColor primaryDark MEMBER primaryDark)
    Q_PROPERTY(QColor text MEMBER text)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor shadowDark MEMBER shadowDark)
    Q_PROPERTY(QColor shadowLight MEMBER shadowLight)
    Q_PROPERTY(QColor insetOverlay MEMBER insetOverlay)

public:
    QColor background;   // page background; surface of the generated colour scheme
    QColor surface;      // cards, panels, the app bar
    QColor primary;      // primary colour, seed of the colour scheme
    QColor primaryLight; // light end of primary gradients
    QColor primaryDark;  // dark end of primary gradients
    QColor text;         // main text and icon colour
    QColor accent;       // accent (secondary) colour
    QColor shadowDark;   // dark shadow of the soft card; dividers
    QColor shadowLight;  // light (highlight) shadow of the soft card
    QColor insetOverlay; // laid over `surface` for inset cards

    // The constant set of a mode.
    static AppThemeTokens of(AppThemeMode mode);
    // Channel-wise linear interpolation (t from 0 to 1), alpha included.
    static AppThemeTokens lerp(const AppThemeTokens &from, const AppThemeTokens &to, double t);

    friend bool operator==(const AppThemeTokens &, const AppThemeTokens &) = default;
};

// Contrast ratio of two opaque colours (1 to 21), by their relative luminance.
double contrastRatio(const QColor &a, const QColor &b);

// `color` as text on `background`: unchanged when it reaches `minimum` contrast, else
// darkened on a light background (lightened on a dark one) in steps, keeping its hue,
// until it does. Light tints such as the teal accent stay readable on white cards.
QColor readableOn(const QColor &color, const QColor &background, double minimum = 4.5);

} // namespace tarnu
