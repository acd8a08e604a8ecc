/*
 * Holds the fixed ten-colour token set of each mode, a channel-wise blend between two sets, and
 * contrast helpers built on relative luminance. of() hands out the constant set, and lerp()
 * produces the in-between sets that the theme controller shows while it animates. readableOn()
 * measures contrast with contrastRatio() and walks a colour's HSL lightness away from the
 * background until the wanted ratio is met or the step budget runs out.
 */
#include "ui/theme/app_theme_tokens.h"

#include <algorithm>
#include <cmath>

namespace tarnu {

namespace {

QColor rgb(QRgb value)
{
    return QColor::fromRgb(value);
}

// What dark surfaces lay over an inset card: black at 18 of 255.
QColor darkInsetOverlay()
{
    return QColor(0, 0, 0, 18);
}

QColor transparentOverlay()
{
    return QColor(0, 0, 0, 0);
}

int lerpChannel(int from, int to, double t)
{
    // Rounds to the nearest integer and clamps to a byte, e.g. from 0 to 255 at t = 0.5 gives
    // 127.5, then 128.
    return std::clamp(static_cast<int>(std::lround(from + (to - from) * t)), 0, 255);
}

QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

double linearChannel(double channel)
{
    // Undoes the sRGB transfer curve for a 0..1 channel; below 0.04045 the curve is linear. For
    // example 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor &color)
{
    // The weights sum to 1, so white gives 1 and black gives 0; alpha is ignored.
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
           0.0722 * linearChannel(color.blueF());
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The 0.05 offset keeps black from dividing by zero and bounds the ratio: white against black
    // is 1.05 / 0.05 = 21. Argument order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &color, const QColor &background, double minimum)
{
    // Backgrounds brighter than luminance 0.18 have the colour darkened; darker ones have it
    // lightened.
    const bool lightBackground = relativeLuminance(background) > 0.18;
    QColor result = color.toRgb();
    // Forced opaque because contrastRatio ignores alpha; the result is opaque even for a
    // translucent input.
    result.setAlpha(255);
    // Each step moves the HSL lightness by 4 %, so at most 25 steps reach black or white.
    for (int step = 0; step < 25 && contrastRatio(result, background) < minimum; ++step) {
        const float lightness = result.lightnessF();
        const float next = lightBackground ? std::max(0.f, lightness - 0.04f) : std::min(1.f, lightness + 0.04f);
        // Hue and saturation are kept and only lightness moves. When the budget runs out first,
        // the last colour is returned even if it is still below `minimum`.
        result = QColor::fromHslF(result.hslHueF(), result.hslSaturationF(), next).toRgb();
    }
    return result;
}

AppThemeTokens AppThemeTokens::of(AppThemeMode mode)
{
    switch (mode) {
    case AppThemeMode::lightWhite:
        // Each brace list fills the fields in declaration order: background, surface, primary,
        // primaryLight, primaryDark, text, accent, shadowDark, shadowLight, insetOverlay. Among
        // the six modes, only darkBlack has a visible insetOverlay.
        return {rgb(0xEBEBEB), rgb(0xFFFFFF), rgb(0x5C7CFA), rgb(0xA0B4FD), rgb(0x3C5DE6),
                rgb(0x33334D), rgb(0x7EDDD3), rgb(0xC9CAD4), rgb(0xFFFFFF), transparentOverlay()};
    case AppThemeMode::darkBlack:
        return {rgb(0x1A1A1E), rgb(0x2B2B32), rgb(0x9AB8FF), rgb(0xB9CDFF), rgb(0x7A9EFF),
                rgb(0xE8E8F0), rgb(0x85E0D5), rgb(0x131317), rgb(0x29292F), darkInsetOverlay()};
    case AppThemeMode::lightBlue:
        return {rgb(0xEBEBEB), rgb(0xFFFFFF), rgb(0x82AAFF), rgb(0xBDD7FF), rgb(0x5A93FF),
                rgb(0x4A4A68), rgb(0x7EDDD3), rgb(0xD1D1D6), rgb(0xFFFFFF), transparentOverlay()};
    case AppThemeMode::lightPurple:
        return {rgb(0xEBEBEB), rgb(0xFFFFFF), rgb(0xB39DDB), rgb(0xD1C4E9), rgb(0x9575CD),
                rgb(0x4A4658), rgb(0x7EDDD3), rgb(0xCFC8DF), rgb(0xFFFFFF), transparentOverlay()};
    case AppThemeMode::eyeCare:
        return {rgb(0xE8EEDB), rgb(0xF5F8EC), rgb(0x7CB688), rgb(0xAAD4B3), rgb(0x5C9A6C),
                rgb(0x425045), rgb(0x7EDDD3), rgb(0xCBD4B8), rgb(0xFBFFF0), transparentOverlay()};
    case AppThemeMode::almondYellow:
        return {rgb(0xF5EBD3), rgb(0xFFF8E7), rgb(0xE0B26A), rgb(0xEFD09E), rgb(0xC38F4A),
                rgb(0x5C4A2F), rgb(0xC9B27A), rgb(0xE0D0AA), rgb(0xFFFBF0), transparentOverlay()};
    }
    // Reached only for a value outside the enumerators; it falls back to the lightWhite set.
    return of(AppThemeMode::lightWhite);
}

AppThemeTokens AppThemeTokens::lerp(const AppThemeTokens &from, const AppThemeTokens &to, double t)
{
    // The ends return the sets themselves, so t at or beyond 0 or 1 gives exact colours without
    // rounding. In between, each channel rounds; e.g. insetOverlay blending from transparent to
    // the dark overlay at t = 0.5 gets alpha 9.
    if (t <= 0.0)
        return from;
    if (t >= 1.0)
        return to;
    return {lerpColor(from.background, to.background, t),   lerpColor(from.surface, to.surface, t),
            lerpColor(from.primary, to.primary, t),         lerpColor(from.primaryLight, to.primaryLight, t),
            lerpColor(from.primaryDark, to.primaryDark, t), lerpColor(from.text, to.text, t),
            lerpColor(from.accent, to.accent, t),           lerpColor(from.shadowDark, to.shadowDark, t),
            lerpColor(from.shadowLight, to.shadowLight, t), lerpColor(from.insetOverlay, to.insetOverlay, t)};
}

} // namespace tarnu
