/*
 * Holds the current theme mode, the tokens actually on screen and a 0-to-1 eased animation between
 * them. setTheme() captures the shown tokens as the start, switches the mode at once and starts
 * the animation. Each tick blends from that start to the new mode's tokens, and the finish snaps
 * to the exact set. load() jumps without animating. A guarded process-wide pointer lets the QML
 * singleton factory reuse the controller made at start-up. The colour helpers derive readable text
 * colours from the shown tokens.
 */
#include "ui/theme/theme_controller.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {
QPointer<ThemeController> &processInstance()
{
    // Function-local static; QPointer resets to null when the controller is destroyed, so
    // instance() returns null rather than a dangling pointer.
    static QPointer<ThemeController> controller;
    return controller;
}
} // namespace

// The initialisers rely on m_mode being declared before m_shown and m_from, so both start as the
// default mode's set.
ThemeController::ThemeController(ThemeService service, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_shown(AppThemeTokens::of(m_mode))
    , m_from(m_shown)
{
    m_animation.setDuration(animationMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The target is re-read from m_mode on each tick; animateTo() sets m_mode before starting,
        // so ticks always head for the newest mode.
        const AppThemeTokens target = AppThemeTokens::of(m_mode);
        m_shown = AppThemeTokens::lerp(m_from, target, value.toDouble());
        emit colorsChanged();
    });
    connect(&m_animation, &QVariantAnimation::finished, this, [this] {
        // Snaps to the exact constant set once the animation finishes. jumpTo() stops the
        // animation and sets m_shown itself.
        m_shown = AppThemeTokens::of(m_mode);
        emit colorsChanged();
    });
}

ThemeController::~ThemeController() = default;

QStringList ThemeController::modeNames() const
{
    QStringList names;
    for (AppThemeMode mode : AppThemeModeX::all())
        names.append(AppThemeModeX::name(mode));
    return names;
}

AppThemeData ThemeController::shownData() const
{
    // Brightness flips at once, as the target's; only the colours travel.
    return AppTheme::themeDataOf(m_shown, isDark());
}

bool ThemeController::isAnimating() const
{
    return m_animation.state() == QAbstractAnimation::Running;
}

void ThemeController::load()
{
    const AppThemeMode stored = m_service.loadThemeMode();
    // Skips signals entirely when the stored mode equals the current one, e.g. the default on a
    // first run.
    if (stored == m_mode)
        return;
    jumpTo(stored);
}

void ThemeController::setTheme(AppThemeMode mode)
{
    if (mode == m_mode)
        return;
    // Animates and notifies first, then saves; the service caches the mode, so a failed write
    // still leaves it in effect for this run.
    animateTo(mode);
    m_service.saveThemeMode(mode);
}

void ThemeController::setThemeByName(const QString &name)
{
    if (const auto mode = AppThemeModeX::fromName(name))
        setTheme(*mode);
}

AppThemeTokens ThemeController::tokensOf(const QString &name) const
{
    // An unknown name falls back to the default mode's set.
    return AppThemeTokens::of(AppThemeModeX::fromName(name).value_or(ThemeService::defaultMode));
}

void ThemeController::jumpTo(AppThemeMode mode)
{
    // Stops first, so a running animation cannot later overwrite the tokens set here.
    m_animation.stop();
    m_mode = mode;
    m_shown = AppThemeTokens::of(mode);
    m_from = m_shown;
    emit modeChanged();
    emit colorsChanged();
}

void ThemeController::animateTo(AppThemeMode mode)
{
    m_animation.stop();
    // Starting from what is shown, not from the old mode's set, lets a change made mid-animation
    // continue from the half-blended colours without a jump.
    m_from = m_shown;
    m_mode = mode;
    // mode, dark and tokens change at once; only the colour properties follow the animation.
    emit modeChanged();
    m_animation.start();
}

ThemeController *ThemeController::instance()
{
    return processInstance();
}

void ThemeController::setInstance(ThemeController *controller)
{
    processInstance() = controller;
}

ThemeController *ThemeController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    // QML calls this for the singleton. An existing controller is reused; otherwise a new one is
    // parented to the engine and dies with it, which clears the guarded pointer.
    ThemeController *controller = instance();
    if (!controller) {
        // Without start-up code (previews, tests) the engine gets its own controller.
        controller = new ThemeController(ThemeService(), qmlEngine);
        setInstance(controller);
    }
    // Keeps the JavaScript engine from deleting the controller when it drops its reference.
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

QColor ThemeController::readableOn(const QColor &color, const QColor &background) const
{
    // A default-constructed, invalid QColor stands for "use the shown surface".
    return tarnu::readableOn(color, background.isValid() ? background : m_shown.surface);
}

QColor ThemeController::fadedText(qreal alpha, const QColor &background) const
{
    const QColor under = (background.isValid() ? background : m_shown.surface).toRgb();
    const QColor text = m_shown.text.toRgb();
    // A non-finite alpha counts as 1. It is then clamped, so 1.5 becomes 1 and -0.2 becomes 0.
    const double a = std::clamp(std::isfinite(alpha) ? double(alpha) : 1.0, 0.0, 1.0);
    // Plain over-blend per channel: with a = 0.6, a text channel of 0.2 over a white channel of
    // 1.0 gives 0.2 × 0.6 + 1.0 × 0.4 = 0.52.
    const auto mix = [a](float over, float below) { return over * a + below * (1 - a); };
    const QColor shown = QColor::fromRgbF(mix(text.redF(), under.redF()), mix(text.greenF(), under.greenF()),
                                          mix(text.blueF(), under.blueF()));
    return tarnu::readableOn(shown, under);
}

QColor ThemeController::textOn(const QColor &fill) const
{
    const QColor white(Qt::white);
    const QColor nearBlack(0x1A, 0x1A, 0x1A);
    const double onWhite = contrastRatio(white, fill);
    // White wins whenever it reaches 4.5:1, even if near-black would read better. Otherwise the
    // better of the two is picked; on a white fill, white scores 1, so near-black is chosen.
    if (onWhite >= 4.5)
        return white;
    return contrastRatio(nearBlack, fill) > onWhite ? nearBlack : white;
}

} // namespace tarnu
