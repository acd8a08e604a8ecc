/*
 * Formats money amounts with two decimals, either compact in 万 or 亿 units or with commas between
 * thousands, and derives an inset card's fill and shadows from theme colours. Both amount formats
 * go through fixed2, so they round the same way. cardFill lays the inset overlay over the surface
 * with alphaBlend, and cardShadows returns the shadow list that the shadow painter blurs and
 * draws.
 */
#include "ui/styles/neumorphic_styles.h"

#include <QRegularExpression>

namespace tarnu {

namespace {

constexpr double hundredMillion = 100000000.0;
constexpr double tenThousand = 10000.0;

// Scales the colour's own alpha rather than replacing it, so a shadow colour at alpha 0.5 taken at
// 0.30 ends at 0.15.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

} // namespace

QString NeumorphicStyles::fixed2(double value)
{
    // Qt's shortest-exact conversion rounds the exact binary value, halves away from zero.
    return QString::number(value, 'f', 2);
}

QString NeumorphicStyles::formatNumber(double value)
{
    // The unit is chosen on the unrounded value, so 99,999,999.999 stays below 亿 and gives
    // "10000.00万".
    if (value >= hundredMillion)
        return fixed2(value / hundredMillion) + QStringLiteral("亿");
    if (value >= tenThousand)
        return fixed2(value / tenThousand) + QStringLiteral("万");
    return fixed2(value);
}

QString NeumorphicStyles::formatNumberFull(double value)
{
    // Matches a run of one to three digits that is followed by whole groups of three digits and
    // then a non-digit. For "1234567.89" it matches "1" and "234", giving "1,234,567.89". The two
    // decimals never match, because they are not a group of three.
    static const QRegularExpression groups(QStringLiteral("(\\d{1,3})(?=(\\d{3})+(?!\\d))"));
    QString text = fixed2(value);
    text.replace(groups, QStringLiteral("\\1,"));
    return text;
}

QColor NeumorphicStyles::cardFill(const AppThemeTokens &tokens, bool isInset)
{
    return cardFill(tokens.surface, tokens.insetOverlay, isInset);
}

QColor NeumorphicStyles::cardFill(const QColor &surface, const QColor &insetOverlay, bool isInset)
{
    return isInset ? alphaBlend(insetOverlay, surface) : surface;
}

QColor NeumorphicStyles::alphaBlend(const QColor &foreground, const QColor &background)
{
    const int alpha = foreground.alpha();
    // A fully transparent foreground leaves the background untouched, including its alpha.
    if (alpha == 0)
        return background;
    const int inverse = 255 - alpha;
    const int backAlpha = background.alpha();
    // With an opaque background the result is opaque and each channel is an integer mix that
    // truncates. A red 255 at alpha 128 over black gives red 128 * 255 / 255 = 128.
    if (backAlpha == 255) {
        return QColor((alpha * foreground.red() + inverse * background.red()) / 255,
                      (alpha * foreground.green() + inverse * background.green()) / 255,
                      (alpha * foreground.blue() + inverse * background.blue()) / 255, 255);
    }
    // Both translucent: the general source-over rule.
    const int outAlpha = alpha + backAlpha * inverse / 255;
    const auto channel = [&](int front, int back) {
        return outAlpha == 0 ? 0 : (front * alpha + back * backAlpha * inverse / 255) / outAlpha;
    };
    return QColor(channel(foreground.red(), background.red()), channel(foreground.green(), background.green()),
                  channel(foreground.blue(), background.blue()), outAlpha);
}

QList<SoftShadow> NeumorphicStyles::cardShadows(const QColor &shadowDark, const QColor &shadowLight, bool isInset)
{
    // A flat card returns an empty list, which makes the painter draw nothing.
    if (!isInset)
        return {};
    return {
        {withOpacity(shadowDark, 0.30), QPointF(3, 3), 8},
        {withOpacity(shadowDark, 0.15), QPointF(-3, -3), 6},
        {withOpacity(shadowLight, 0.60), QPointF(-2, -2), 6},
        {withOpacity(shadowLight, 0.30), QPointF(2, 2), 5},
    };
}

} // namespace tarnu
