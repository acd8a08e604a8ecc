/*
 * Qt Test suite for NeumorphicStyles: number formatting (short form with 万/亿 units, comma-grouped
 * full form, two-decimal rounding), card shadow and fill choice per theme mode, alpha blending,
 * the shadow image from SoftCardShadow, and the SoftCard QML component. Each data-driven check
 * pairs a _data slot that fills a QTest table with a slot that reads it through QFETCH. The last
 * test installs a ThemeController as the shared instance before creating the component and clears
 * it afterwards, because the component's colours depend on the active theme.
 */
#include "ui/styles/neumorphic_styles.h"
#include "ui/styles/soft_card_shadow.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/theme_controller.h"
#include "ui/ui_module.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace tarnu;

class TestNeumorphicStyles : public QObject
{
    Q_OBJECT

private slots:
    void formatNumber_data();
    void formatNumber();
    void formatNumberFull_data();
    void formatNumberFull();
    void fixed2RoundsExactHalvesAwayFromZero_data();
    void fixed2RoundsExactHalvesAwayFromZero();
    void flatCardHasNoShadowAndSurfaceFill();
    void insetCardShadowsInOrder();
    void insetDarkFillIsSurfaceUnderOverlay();
    void alphaBlendOfTransparentIsBackground();
    void shadowRenderingReachesBeyondCardTowardsOffsets();
    void softCardComponentFollowsTheme();
};

// The unit is chosen from the raw value before rounding. 99999999 is below 100000000, so it is
// divided by 10000 to 9999.9999 and rounds to "10000.00万" rather than moving to 亿. In the same way
// 9999.995 stays under 10000 and rounds to "10000.00" with no unit. Negative values keep the plain
// two-decimal form at any size.
void TestNeumorphicStyles::formatNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("below-ten-thousand-rounds") << 9999.994 << QStringLiteral("9999.99");
    QTest::newRow("ten-thousand") << 10000.0 << QStringLiteral("1.00万");
    QTest::newRow("wan-rounds") << 123456.0 << QStringLiteral("12.35万");
    QTest::newRow("unit-chosen-before-rounding") << 99999999.0 << QStringLiteral("10000.00万");
    QTest::newRow("hundred-million") << 100000000.0 << QStringLiteral("1.00亿");
    QTest::newRow("yi") << 250000000.0 << QStringLiteral("2.50亿");
    QTest::newRow("negative-never-takes-unit") << -50000.0 << QStringLiteral("-50000.00");
    QTest::newRow("negative-large") << -300000000.0 << QStringLiteral("-300000000.00");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.00");
    QTest::newRow("just-below-wan") << 9999.995 << QStringLiteral("10000.00");
    QTest::newRow("small-fraction") << 0.1 << QStringLiteral("0.10");
}

void TestNeumorphicStyles::formatNumber()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NeumorphicStyles::formatNumber(value), expected);
}

// Commas group the integer part in threes after rounding to two decimals, so 999999.999 first
// becomes 1000000.00 and then gains a new group: "1,000,000.00". A minus sign goes before the
// first group.
void TestNeumorphicStyles::formatNumberFull_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("millions") << 1234567.891 << QStringLiteral("1,234,567.89");
    QTest::newRow("below-thousand") << 999.5 << QStringLiteral("999.50");
    QTest::newRow("thousand") << 1000.0 << QStringLiteral("1,000.00");
    QTest::newRow("negative") << -1234.5 << QStringLiteral("-1,234.50");
    QTest::newRow("fraction") << 0.1 << QStringLiteral("0.10");
    QTest::newRow("six-digits") << 123456.0 << QStringLiteral("123,456.00");
    QTest::newRow("billions") << 1234567890.126 << QStringLiteral("1,234,567,890.13");
    QTest::newRow("rounding-carries-into-group") << 999999.999 << QStringLiteral("1,000,000.00");
}

void TestNeumorphicStyles::formatNumberFull()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NeumorphicStyles::formatNumberFull(value), expected);
}

void TestNeumorphicStyles::fixed2RoundsExactHalvesAwayFromZero_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // 0.125 and 0.375 are exact binary halves; 2.675 is stored just below the half.
    QTest::newRow("exact-half-up") << 0.125 << QStringLiteral("0.13");
    QTest::newRow("exact-half-odd") << 0.375 << QStringLiteral("0.38");
    QTest::newRow("exact-half-negative") << -0.125 << QStringLiteral("-0.13");
    QTest::newRow("stored-below-half") << 2.675 << QStringLiteral("2.67");
    // A value with one decimal is padded with a zero to two places.
    QTest::newRow("one-decimal") << 12.5 << QStringLiteral("12.50");
}

void TestNeumorphicStyles::fixed2RoundsExactHalvesAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(NeumorphicStyles::fixed2(value), expected);
}

// Checked for every theme mode that AppThemeModeX::all() lists: a flat card has no shadows and
// uses the plain surface colour.
void TestNeumorphicStyles::flatCardHasNoShadowAndSurfaceFill()
{
    for (AppThemeMode mode : AppThemeModeX::all()) {
        const AppThemeTokens tokens = AppThemeTokens::of(mode);
        QVERIFY(NeumorphicStyles::cardShadows(tokens.shadowDark, tokens.shadowLight, false).isEmpty());
        QCOMPARE(NeumorphicStyles::cardFill(tokens, false), tokens.surface);
    }
}

// An inset card has four shadows in a fixed order. First come dark shadows at (3,3) with blur 8
// and at (-3,-3) with blur 6. Then come light shadows at (-2,-2) with blur 6 and at (2,2) with
// blur 5. Each takes its RGB from the token, with an alpha of 77, 38, 153 or 77.
void TestNeumorphicStyles::insetCardShadowsInOrder()
{
    const AppThemeTokens tokens = AppThemeTokens::of(AppThemeMode::lightWhite);
    const auto shadows = NeumorphicStyles::cardShadows(tokens.shadowDark, tokens.shadowLight, true);
    QCOMPARE(shadows.size(), 4);
    // Works on a copy, because the colour is taken by value, and only serves to show that the
    // first alpha is 77 whatever alpha the token carries.
    const auto withAlpha = [](QColor color, int alpha) {
        color.setAlpha(alpha);
        return color;
    };
    // RGB and alpha are compared apart because the shadow replaces the token's alpha and keeps its
    // RGB.
    QCOMPARE(shadows[0].color.rgb(), tokens.shadowDark.rgb());
    QCOMPARE(shadows[0].color.alpha(), withAlpha(tokens.shadowDark, 77).alpha());
    QCOMPARE(shadows[0].offset, QPointF(3, 3));
    QCOMPARE(shadows[0].blurRadius, 8.0);
    QCOMPARE(shadows[1].color.rgb(), tokens.shadowDark.rgb());
    QCOMPARE(shadows[1].color.alpha(), 38);
    QCOMPARE(shadows[1].offset, QPointF(-3, -3));
    QCOMPARE(shadows[1].blurRadius, 6.0);
    QCOMPARE(shadows[2].color.rgb(), tokens.shadowLight.rgb());
    QCOMPARE(shadows[2].color.alpha(), 153);
    QCOMPARE(shadows[2].offset, QPointF(-2, -2));
    QCOMPARE(shadows[2].blurRadius, 6.0);
    QCOMPARE(shadows[3].color.rgb(), tokens.shadowLight.rgb());
    QCOMPARE(shadows[3].color.alpha(), 77);
    QCOMPARE(shadows[3].offset, QPointF(2, 2));
    QCOMPARE(shadows[3].blurRadius, 5.0);
}

void TestNeumorphicStyles::insetDarkFillIsSurfaceUnderOverlay()
{
    const AppThemeTokens dark = AppThemeTokens::of(AppThemeMode::darkBlack);
    // #2B2B32 under black at 18/255: each channel * 237 / 255, rounded down.
    QCOMPARE(NeumorphicStyles::cardFill(dark, true), QColor(0x27, 0x27, 0x2E));
    // For eyeCare the inset fill stays the plain surface: no darkening overlay is applied for this
    // mode.
    const AppThemeTokens light = AppThemeTokens::of(AppThemeMode::eyeCare);
    QCOMPARE(NeumorphicStyles::cardFill(light, true), light.surface);
}

// A fully transparent foreground leaves the background unchanged, and an opaque one replaces it.
void TestNeumorphicStyles::alphaBlendOfTransparentIsBackground()
{
    QCOMPARE(NeumorphicStyles::alphaBlend(QColor(255, 0, 0, 0), QColor(10, 20, 30)), QColor(10, 20, 30));
    QCOMPARE(NeumorphicStyles::alphaBlend(QColor(255, 0, 0), QColor(10, 20, 30)), QColor(255, 0, 0));
}

// The image is larger than the card by SoftCardShadow::extent() on every side, rounded up, so that
// the blur can spread past the card's edges. Pixel positions below are therefore offset by that
// margin.
void TestNeumorphicStyles::shadowRenderingReachesBeyondCardTowardsOffsets()
{
    const QSizeF card(100, 60);
    const qreal margin = SoftCardShadow::extent();
    const QList<SoftShadow> onlyDark = {{QColor(0, 0, 0, 255), QPointF(3, 3), 8}};
    const QImage image = SoftCardShadow::render(card, 20, onlyDark);
    // For example, a margin of m gives a width of ceil(100 + 2m) and a height of ceil(60 + 2m).
    QCOMPARE(image.size(), QSize(int(std::ceil(100 + 2 * margin)), int(std::ceil(60 + 2 * margin))));
    // Below-right of the card the shadow shows; the far corner of the image stays clear.
    const int belowCard = int(margin + 60 + 2);
    QVERIFY(qAlpha(image.pixel(int(margin + 50), belowCard)) > 0);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // The shadow leans to its offset: more below the card than above it.
    const int aboveCard = int(margin - 3);
    QVERIFY(qAlpha(image.pixel(int(margin + 50), belowCard)) > qAlpha(image.pixel(int(margin + 50), aboveCard)));
}

void TestNeumorphicStyles::softCardComponentFollowsTheme()
{
    // The first function answers "darkBlack" and the second ignores what it is given, so load()
    // makes darkBlack the active mode before any QML is created.
    ThemeController controller(
        ThemeService({[] { return std::optional<QString>(QStringLiteral("darkBlack")); }, [](const QString &) {}}));
    controller.load();
    // The controller lives on the stack, so the shared instance is set back to nullptr at the end
    // of the test.
    ThemeController::setInstance(&controller);

    QQmlEngine engine;
    // Registers the module so that "import Tarnu.Ui" in the inline QML resolves.
    initUiModule(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tarnu.Ui\n"
                      "SoftCard { width: 200; height: 80; isInset: true; Text { text: 'x' } }",
                      QUrl());
    std::unique_ptr<QObject> card(component.create());
    QVERIFY2(card, qPrintable(component.errorString()));
    // An inset card on darkBlack gets the same darkened fill computed in
    // insetDarkFillIsSurfaceUnderOverlay. A padding of 20 places the content at x 20, with a width
    // of 200 - 2 × 20 = 160.
    QCOMPARE(card->property("fillColor").value<QColor>(), QColor(0x27, 0x27, 0x2E));
    QCOMPARE(card->property("borderRadius").toReal(), 20.0);
    QCOMPARE(card->property("padding").toReal(), 20.0);
    auto *contentItem = card->property("contentItem").value<QQuickItem *>();
    QVERIFY(contentItem);
    QCOMPARE(contentItem->x(), 20.0);
    QCOMPARE(contentItem->width(), 160.0);

    // Changing isInset after creation switches fillColor back to the darkBlack surface, so the
    // fill follows the property live.
    card->setProperty("isInset", false);
    QCOMPARE(card->property("fillColor").value<QColor>(), QColor(0x2B, 0x2B, 0x32));
    ThemeController::setInstance(nullptr);
}

QTEST_MAIN(TestNeumorphicStyles)
#include "tst_neumorphic_styles.moc"
