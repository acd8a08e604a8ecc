/*
 * Table-driven tests for the shared amount parser and the theme-based bookkeeping colours.
 * readsAmounts runs each text through AmountText::read, isOverLimit and isPositive, and checks all
 * three answers against a single row. coloursFollowTheTokens works out each colour again from one
 * theme's tokens and compares it with the shared function's result. The last test builds a
 * ThemeController on in-memory persistence and checks that an AccountingColors instance follows a
 * theme switch.
 */
#include "app/pages/accounting/accounting_colors.h"
#include "app/pages/accounting/amount_text.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/theme_service.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace tarnu;

// Registers std::optional<double> with the meta-type system so QTest::addColumn and QFETCH can
// carry it; an empty optional in a row means the text must not read as a number.
Q_DECLARE_METATYPE(std::optional<double>)

// The amount reader and the colours that the bookkeeping screens share.
class TestAccountingShared : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds the text, the expected parse, whether the text counts as over the limit, and
    // whether the parsed value counts as positive. The limit rows show the bound is inclusive: 1e8
    // and 100000000.00 are not over, but one cent more is.
    void readsAmounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::addColumn<bool>("overLimit");
        QTest::addColumn<bool>("positive");

        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const std::optional<double> none;
        // Numbers of the grammar.
        QTest::newRow("blanks around") << " \t12.5  " << std::optional(12.5) << false << true;
        QTest::newRow("integer") << "42" << std::optional(42.0) << false << true;
        QTest::newRow("plus sign") << "+7" << std::optional(7.0) << false << true;
        QTest::newRow("leading point") << ".5" << std::optional(0.5) << false << true;
        QTest::newRow("trailing point") << "5." << std::optional(5.0) << false << true;
        QTest::newRow("trailing point, exponent") << "5.e2" << std::optional(500.0) << false << true;
        QTest::newRow("exponent") << "1e3" << std::optional(1000.0) << false << true;
        QTest::newRow("capital exponent, sign") << "2.5E-1" << std::optional(0.25) << false << true;
        QTest::newRow("zero") << "0" << std::optional(0.0) << false << false;
        QTest::newRow("negative") << "-3" << std::optional(-3.0) << false << false;
        QTest::newRow("the limit") << "1e8" << std::optional(1e8) << false << true;
        QTest::newRow("the limit written out") << "100000000.00" << std::optional(1e8) << false << true;
        QTest::newRow("a cent above the limit") << "100000000.01" << std::optional(100000000.01) << true << true;
        QTest::newRow("1e9") << "1e9" << std::optional(1e9) << true << true;
        // Overflow reads as positive infinity, which is over the limit, while negative infinity is
        // not, so the over-limit check only fires above the positive bound.
        QTest::newRow("overflow is infinite") << "1e400" << std::optional(inf) << true << true;
        QTest::newRow("negative overflow") << "-1e400" << std::optional(-inf) << false << false;
        // A value too small to represent reads as zero, and zero is not positive.
        QTest::newRow("underflow is zero") << "1e-400" << std::optional(0.0) << false << false;
        QTest::newRow("long digits") << "000000000000000000000000000012.50" << std::optional(12.5) << false << true;
        // The two words.
        QTest::newRow("Infinity") << "Infinity" << std::optional(inf) << true << true;
        QTest::newRow("+Infinity") << "+Infinity" << std::optional(inf) << true << true;
        QTest::newRow("-Infinity") << "-Infinity" << std::optional(-inf) << false << false;
        // NaN is neither over the limit nor positive, and a sign with surrounding blanks still
        // reads as NaN.
        QTest::newRow("NaN") << "NaN" << std::optional(nan) << false << false;
        QTest::newRow("-NaN") << " -NaN " << std::optional(nan) << false << false;
        // Not numbers.
        QTest::newRow("empty") << "" << none << false << false;
        QTest::newRow("blanks") << "   " << none << false << false;
        QTest::newRow("grouping comma") << "1,000" << none << false << false;
        QTest::newRow("decimal comma") << "12,5" << none << false << false;
        QTest::newRow("word") << "twelve" << none << false << false;
        QTest::newRow("two points") << "1.2.3" << none << false << false;
        QTest::newRow("lone point") << "." << none << false << false;
        QTest::newRow("lone sign") << "-" << none << false << false;
        QTest::newRow("bare exponent") << "e5" << none << false << false;
        QTest::newRow("exponent without digits") << "1e" << none << false << false;
        QTest::newRow("inf") << "inf" << none << false << false;
        QTest::newRow("nan lower case") << "nan" << none << false << false;
        QTest::newRow("infinity lower case") << "infinity" << none << false << false;
        QTest::newRow("hex") << "0x10" << none << false << false;
        QTest::newRow("currency sign") << "¥12" << none << false << false;
        QTest::newRow("inner blank") << "1 000" << none << false << false;
        // Only ASCII digits count; full-width digits are rejected like any other character.
        QTest::newRow("full-width digits") << "１２" << none << false << false;
        QTest::newRow("two signs") << "+-1" << none << false << false;
    }

    void readsAmounts()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        QFETCH(bool, overLimit);
        QFETCH(bool, positive);

        const std::optional<double> read = AmountText::read(text);
        // Presence is compared first, so read is only dereferenced below when a value is both
        // expected and present.
        QCOMPARE(read.has_value(), expected.has_value());
        if (expected) {
            // NaN never equals itself, so a NaN expectation is checked with isnan instead of
            // QCOMPARE.
            if (std::isnan(*expected))
                QVERIFY(std::isnan(*read));
            else
                QCOMPARE(*read, *expected);
        }
        // isOverLimit is given the raw text, while isPositive is given the parsed optional.
        QCOMPARE(AmountText::isOverLimit(text), overLimit);
        QCOMPARE(AmountText::isPositive(read), positive);
    }

    void coloursFollowTheTokens_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("lightWhite") << "lightWhite";
        QTest::newRow("darkBlack") << "darkBlack";
        QTest::newRow("eyeCare") << "eyeCare";
    }

    void coloursFollowTheTokens()
    {
        QFETCH(QString, mode);
        // fromName is dereferenced without a check, so every row must name a known mode.
        const AppThemeTokens tokens = AppThemeTokens::of(*AppThemeModeX::fromName(mode));

        const QColor hairline = AccountingColors::hairline(tokens);
        QCOMPARE(hairline.rgb(), tokens.shadowDark.rgb());
        // The hairline keeps the shadow's RGB and scales its alpha to 22 %; for an opaque shadow
        // that is qRound(0.22 * 255) = 56.
        QCOMPARE(hairline.alpha(), qRound(tokens.shadowDark.alphaF() * 0.22 * 255));

        // Opaque fills: text at 6 % and primary at 14 % laid over the surface.
        const auto over = [&](const QColor &top, double opacity, const QColor &base) {
            // Straight alpha compositing: the top colour's own alpha times the opacity weighs it
            // against the base, and the result is always opaque.
            const double a = top.alphaF() * opacity;
            return QColor::fromRgbF(top.redF() * a + base.redF() * (1 - a), top.greenF() * a + base.greenF() * (1 - a),
                                    top.blueF() * a + base.blueF() * (1 - a));
        };
        // Allows one step per channel for rounding, and insists that the fill is fully opaque.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
                   std::abs(a.blue() - b.blue()) <= 1 && a.alpha() == 255;
        };
        QVERIFY(near(AccountingColors::mutedFill(tokens), over(tokens.text, 0.06, tokens.surface)));
        QVERIFY(near(AccountingColors::selectedFill(tokens), over(tokens.primary, 0.14, tokens.surface)));

        QCOMPARE(AccountingColors::surfaceShadowDark(tokens).rgb(), tokens.shadowDark.rgb());
        // The darker surface shadow scales alpha to 18 %, which gives qRound(0.18 * 255) = 46 for
        // an opaque shadow.
        QCOMPARE(AccountingColors::surfaceShadowDark(tokens).alpha(), qRound(tokens.shadowDark.alphaF() * 0.18 * 255));
        // Only the RGB of the light shadow is checked; its alpha is left free.
        QCOMPARE(AccountingColors::surfaceShadowLight(tokens).rgb(), tokens.shadowLight.rgb());
    }

    void singletonFollowsAThemeChange()
    {
        // Persistence that loads nothing and throws saves away, so the controller starts in its
        // default mode and no file is touched.
        ThemePersistence memory;
        memory.loadThemeModeName = [] { return std::optional<QString>(); };
        memory.saveThemeModeName = [](const QString &) {};
        ThemeController theme{ThemeService(memory)};
        AccountingColors colors(&theme);
        // The instance getter must give what the static function gives for the controller's
        // current mode.
        QCOMPARE(colors.mutedFill(), AccountingColors::mutedFill(AppThemeTokens::of(theme.mode())));

        // The spy is attached before the switch so that every emission during the animation is
        // counted.
        QSignalSpy changed(&colors, &AccountingColors::changed);
        theme.setTheme(AppThemeMode::darkBlack);
        // Waits up to two seconds for the theme animation to end before the colours are read; one
        // or more changed signals are accepted, because the animation may emit several.
        QTRY_COMPARE_WITH_TIMEOUT(theme.isAnimating(), false, 2000);
        QVERIFY(changed.count() >= 1);
        const AppThemeTokens dark = AppThemeTokens::of(AppThemeMode::darkBlack);
        QCOMPARE(colors.hairline(), AccountingColors::hairline(dark));
        QCOMPARE(colors.selectedFill(), AccountingColors::selectedFill(dark));
    }
};

// A GUI-less main is enough, since these tests only compute colours and never paint.
QTEST_GUILESS_MAIN(TestAccountingShared)
#include "tst_accounting_shared.moc"
