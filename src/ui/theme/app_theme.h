#pragma once

#include "ui/theme/app_theme_mode.h"
#include "ui/theme/app_theme_tokens.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

namespace tarnu {

// What the standard controls of the whole window are drawn with: the colour scheme,
// the app bar, texts, icons and dividers of one theme.
struct AppThemeData
{
    Q_GADGET
    QML_VALUE_TYPE(appThemeData)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground)
    Q_PROPERTY(QColor appBarBackground MEMBER appBarBackground)
    Q_PROPERTY(QColor appBarForeground MEMBER appBarForeground)
    Q_PROPERTY(QColor appBarIcon MEMBER appBarIcon)
    Q_PROPERTY(qreal appBarElevation MEMBER appBarElevation)
    Q_PROPERTY(bool appBarCenterTitle MEMBER appBarCenterTitle)
    Q_PROPERTY(qreal appBarTitleSize MEMBER appBarTitleSize)
    Q_PROPERTY(int appBarTitleWeight MEMBER appBarTitleWeight)
    Q_PROPERTY(QColor textColor MEMBER textColor)
    Q_PROPERTY(QColor iconColor MEMBER iconColor)
    Q_PROPERTY(QColor dividerColor MEMBER dividerColor)
    Q_PROPERTY(QString fontFamily MEMBER fontFamily)
    Q_PROPERTY(QFont font READ font)

public:
    bool dark = false;
    // Colour scheme: the roles the theme sets explicitly.
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor surface;
    QColor onSurface;
    QColor pageBackground;
    // App bar: flat, centred title.
    QColor appBarBackground;
    QColor appBarForeground;
    QColor appBarIcon;
    qreal appBarElevation = 0;
    bool appBarCenterTitle = true;
    qreal appBarTitleSize = 22;
    int appBarTitleWeight = 600;
    QColor textColor;
    QColor iconColor;
    QColor dividerColor;
    QString fontFamily;

    // The application font: the theme's family first, then the CJK families that
    // Linux desktops ship, so Chinese text never falls back to boxes.
    QFont font() const;
    // The palette of the Qt Quick Controls that carry no colours of their own.
    QPalette palette() const;

    friend bool operator==(const AppThemeData &, const AppThemeData &) = default;
};

namespace AppTheme {

inline const QString fontFamily = QStringLiteral("PingFang SC");

// The theme data of a mode; pure.
AppThemeData themeDataOf(AppThemeMode mode);
// The theme data for a token set (used while colours animate between two modes).
AppThemeData themeDataOf(const AppThemeTokens &tokens, bool dark);

} // namespace AppTheme

} // namespace tarnu
