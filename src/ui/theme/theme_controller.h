#pragma once

#include "ui/theme/app_theme.h"
#include "ui/theme/app_theme_mode.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/theme_service.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

// The process-wide holder of the theme mode; in QML the singleton `Theme`.
//
// `tokens` answers the constant set of the current mode at once. The colour properties
// (`background`, `surface`, ...) and `data` are what the window paints with: after
// setTheme they move to the new mode's colours over 250 ms, easing out; after load they
// jump, so a stored dark theme is dark from the first frame.
class ThemeController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY modeChanged)
    Q_PROPERTY(QStringList modes READ modeNames CONSTANT)
    Q_PROPERTY(tarnu::AppThemeTokens tokens READ tokens NOTIFY modeChanged)
    Q_PROPERTY(tarnu::AppThemeData data READ shownData NOTIFY colorsChanged)
    Q_PROPERTY(QColor background READ background NOTIFY colorsChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY colorsChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryLight READ primaryLight NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryDark READ primaryDark NOTIFY colorsChanged)
    Q_PROPERTY(QColor text READ text NOTIFY colorsChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
    // The accent as text on the surface: the pale accents are darkened (or, on dark
    // themes, lightened) until they read at 4.5:1.
    Q_PROPERTY(QColor accentText READ accentText NOTIFY colorsChanged)
    // The primary as text on the surface, made readable the same way (the pale blue
    // and purple primaries read at 2.4:1 on white).
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadowDark READ shadowDark NOTIFY colorsChanged)
    Q_PROPERTY(QColor shadowLight READ shadowLight NOTIFY colorsChanged)
    Q_PROPERTY(QColor insetOverlay READ insetOverlay NOTIFY colorsChanged)

public:
    static constexpr int animationMs = 250;

    // Takes a service on purpose: QML must build the singleton through create().
    explicit ThemeController(ThemeService service, QObject *parent = nullptr);
    ~ThemeController() override;

    AppThemeMode mode() const { return m_mode; }
    QString modeName() const { return AppThemeModeX::name(m_mode); }
    bool isDark() const { return AppThemeModeX::isDark(m_mode); }
    QStringList modeNames() const;
    // The constant token set of the current mode.
    AppThemeTokens tokens() const { return AppThemeTokens::of(m_mode); }
    // The theme data of the current mode.
    AppThemeData themeData() const { return AppTheme::themeDataOf(m_mode); }
    // What is on screen now (mid-animation after a change).
    const AppThemeTokens &shownTokens() const { return m_shown; }
    AppThemeData shownData() const;
    bool isAnimating() const;

    // Takes the stored mode when it differs from the current one.
    void load();
    // Takes a different mode, tells the listeners, then stores it; the same mode does nothing.
    void setTheme(AppThemeMode mode);
    // QML: an unknown name is ignored.
    Q_INVOKABLE void setThemeByName(const QString &name);
    // The constant tokens of any mode by name (the theme picker previews every mode);
    // an unknown name gives the default mode's tokens.
    Q_INVOKABLE tarnu::AppThemeTokens tokensOf(const QString &name) const;
    // A tint as text or a small icon on `background` (the surface unless given): made
    // darker on light themes (lighter on dark ones) until it reads at 4.5:1.
    Q_INVOKABLE QColor readableOn(const QColor &color, const QColor &background = QColor()) const;
    // The text colour faded to `alpha` over `background` (the surface unless given), as
    // it shows there, then made readable at 4.5:1 like readableOn: secondary labels
    // stay quieter than the main text without dropping below what reads. A binding
    // follows a change of theme only through the properties it reads: pass the
    // background (a theme colour or a card's fill) rather than leaving it out.
    Q_INVOKABLE QColor fadedText(qreal alpha, const QColor &background = QColor()) const;
    // The label colour for a box filled with `fill`: white where white reads at 4.5:1,
    // else whichever of white and near-black reads better.
    Q_INVOKABLE QColor textOn(const QColor &fill) const;

    QColor background() const { return m_shown.background; }
    QColor surface() const { return m_shown.surface; }
    QColor primary() const { return m_shown.primary; }
    QColor primaryLight() const { return m_shown.primaryLight; }
    QColor primaryDark() const { return m_shown.primaryDark; }
    QColor text() const { return m_shown.text; }
    QColor accent() const { return m_shown.accent; }
    QColor accentText() const { return tarnu::readableOn(m_shown.accent, m_shown.surface); }
    QColor primaryText() const { return tarnu::readableOn(m_shown.primary, m_shown.surface); }
    QColor shadowDark() const { return m_shown.shadowDark; }
    QColor shadowLight() const { return m_shown.shadowLight; }
    QColor insetOverlay() const { return m_shown.insetOverlay; }

    ThemeService &service() { return m_service; }

    // The process-wide controller that QML's `Theme` answers; set by the start-up code.
    static ThemeController *instance();
    static void setInstance(ThemeController *controller);
    static ThemeController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    void modeChanged();
    void colorsChanged();

private:
    void jumpTo(AppThemeMode mode);
    void animateTo(AppThemeMode mode);

    ThemeService m_service;
    AppThemeMode m_mode = ThemeService::defaultMode;
    AppThemeTokens m_shown;
    AppThemeTokens m_from;
    QVariantAnimation m_animation;
};

} // namespace tarnu
