#pragma once

#include "ui/theme/app_theme_tokens.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

class ThemeController;

// The colours the bookkeeping screens share, computed from the theme's shown colours
// (so they follow a theme change and its animation). In QML the singleton
// `AccountingColors`.
class AccountingColors : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Divider lines, the unselected underline, the outlines of the picker's buttons.
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    // Fill of unselected choices.
    Q_PROPERTY(QColor mutedFill READ mutedFill NOTIFY changed)
    // Fill of the selected category.
    Q_PROPERTY(QColor selectedFill READ selectedFill NOTIFY changed)
    // The raised card's two soft shadows: a dark one below and a light one above.
    Q_PROPERTY(QColor surfaceShadowDark READ surfaceShadowDark NOTIFY changed)
    Q_PROPERTY(QColor surfaceShadowLight READ surfaceShadowLight NOTIFY changed)
    Q_PROPERTY(qreal surfaceShadowDarkOffsetY READ surfaceShadowDarkOffsetY CONSTANT)
    Q_PROPERTY(qreal surfaceShadowDarkBlur READ surfaceShadowDarkBlur CONSTANT)
    Q_PROPERTY(qreal surfaceShadowLightOffsetY READ surfaceShadowLightOffsetY CONSTANT)
    Q_PROPERTY(qreal surfaceShadowLightBlur READ surfaceShadowLightBlur CONSTANT)
    // The kinds' colours: expense red, income green.
    Q_PROPERTY(QColor expense READ expense CONSTANT)
    Q_PROPERTY(QColor income READ income CONSTANT)

public:
    // Follows `theme` (the process-wide controller when none is given).
    explicit AccountingColors(ThemeController *theme = nullptr, QObject *parent = nullptr);

    QColor hairline() const { return hairline(m_tokens); }
    QColor mutedFill() const { return mutedFill(m_tokens); }
    QColor selectedFill() const { return selectedFill(m_tokens); }
    QColor surfaceShadowDark() const { return surfaceShadowDark(m_tokens); }
    QColor surfaceShadowLight() const { return surfaceShadowLight(m_tokens); }
    static qreal surfaceShadowDarkOffsetY() { return 2; }
    static qreal surfaceShadowDarkBlur() { return 10; }
    static qreal surfaceShadowLightOffsetY() { return -1; }
    static qreal surfaceShadowLightBlur() { return 6; }
    static QColor expense();
    static QColor income();

    // The rules, for any token set.
    static QColor hairline(const AppThemeTokens &tokens);
    static QColor mutedFill(const AppThemeTokens &tokens);
    static QColor selectedFill(const AppThemeTokens &tokens);
    static QColor surfaceShadowDark(const AppThemeTokens &tokens);
    static QColor surfaceShadowLight(const AppThemeTokens &tokens);

    static AccountingColors *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    void changed();

private:
    void follow();

    QPointer<ThemeController> m_theme;
    AppThemeTokens m_tokens;
};

} // namespace tarnu
