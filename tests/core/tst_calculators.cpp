/*
 * Drives the calculator helpers through Qt Test data tables: text parsing and fixed-decimal
 * formatting first, then the Kelly, Sharpe, Calmar, mean-variance and risk-parity calculations,
 * which take raw field texts. QTest runs each slot once per row of its *_data twin, and QFETCH
 * pulls that row's values. A calculation returns an outcome whose ok() says whether it was
 * accepted. Accepted results are checked through the same percent or formatFixed texts a screen
 * shows, and rejected ones must carry the shared refusal key.
 */
#include "core/calculators/calculator_input.h"
#include "core/calculators/kelly_calculator.h"
#include "core/calculators/portfolio_weights.h"
#include "core/calculators/ratio_calculators.h"

#include <QTest>

#include <cmath>

using namespace tarnu;
using namespace tarnu::calc;

namespace {

// The texts the screens show for a fraction: × 100, then fixed decimals.
QString percent(double fraction, int decimals)
{
    // Multiplying first means formatFixed rounds the percentage, not the fraction: 0.2 with 2
    // decimals becomes 20 and then "20.00".
    return formatFixed(fraction * 100, decimals);
}

// Every rejected calculation in these tests, whatever the reason, must report exactly this key as
// its refusal.
const QString refused = QStringLiteral("kellyInvalidParamsToast");

} // namespace

class TestCalculators : public QObject
{
    Q_OBJECT

private slots:
    void parsesFieldTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("signedField");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<double>("value");

        // In rows where hasValue is false the value column is never read.
        QTest::newRow("whole") << "5" << false << true << 5.0;
        // A point with digits on one side only is accepted, while a point with no digits, as in
        // the "lone point" and "minus point" rows, is not.
        QTest::newRow("trailing point") << "5." << false << true << 5.0;
        QTest::newRow("leading point") << ".5" << false << true << 0.5;
        QTest::newRow("spaces around") << "  12.25 " << false << true << 12.25;
        QTest::newRow("empty") << "" << false << false << 0.0;
        QTest::newRow("blank") << "   " << false << false << 0.0;
        QTest::newRow("lone point") << "." << false << false << 0.0;
        QTest::newRow("lone minus") << "-" << true << false << 0.0;
        QTest::newRow("minus point") << "-." << true << false << 0.0;
        QTest::newRow("signed in a signed field") << "-0.5" << true << true << -0.5;
        // A minus sign is accepted only when signedField is true; the same text in an unsigned
        // field yields no value.
        QTest::newRow("signed in an unsigned field") << "-0.5" << false << false << 0.0;
        // Outer spaces are trimmed. Plus signs, exponents, inf and nan words, a second point,
        // inner spaces and group separators are all rejected.
        QTest::newRow("plus sign") << "+5" << false << false << 0.0;
        QTest::newRow("exponent") << "1e5" << false << false << 0.0;
        QTest::newRow("infinity word") << "inf" << false << false << 0.0;
        QTest::newRow("nan word") << "nan" << false << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << false << 0.0;
        QTest::newRow("inner space") << "1 000" << false << false << 0.0;
        QTest::newRow("group separator") << "1,000" << false << false << 0.0;
        // Three hundred nines is about 1e300, below the double maximum near 1.8e308, so it parses;
        // four hundred nines overflows to infinity and is rejected rather than returned.
        QTest::newRow("300 digits stay finite") << QString(300, QLatin1Char('9')) << false << true << 1e300;
        QTest::newRow("overflow to infinity") << QString(400, QLatin1Char('9')) << false << false << 0.0;
    }

    void parsesFieldTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, signedField);
        QFETCH(bool, hasValue);
        QFETCH(double, value);
        const auto parsed = parseDecimal(text, signedField);
        QCOMPARE(parsed.has_value(), hasValue);
        // The 300-nines row is checked only for being finite and above 9e299, not for equality
        // with the 1e300 literal.
        if (hasValue && std::abs(value) < 1e299)
            QCOMPARE(*parsed, value);
        else if (hasValue)
            QVERIFY(std::isfinite(*parsed) && *parsed > 9e299);
    }

    void parsesCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value"); // -1: none

        QTest::newRow("whole") << " 100 " << qint64(100);
        // Counts reject a trailing point that parseDecimal accepts, and any fraction.
        QTest::newRow("trailing point") << "1." << qint64(-1);
        QTest::newRow("fraction") << "1.5" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        // Twenty nines exceed the qint64 maximum of about 9.2e18, so the count is refused.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(-1);
    }

    void parsesCounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const auto parsed = parseCount(text);
        // value_or(-1) folds an empty optional into the table's -1 marker, so one comparison
        // covers both cases.
        QCOMPARE(parsed.value_or(-1), value);
    }

    void formatsExactBinaryValues_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");

        QTest::newRow("two") << 2.0 << 2 << "2.00";
        // Rounding works on the stored binary value, with halves going away from zero: 0.125 is
        // exact and gives 0.13 (and -0.13 when negative), while 2.675 is stored slightly below
        // 2.675 and gives 2.67.
        QTest::newRow("exact half rounds away from zero") << 0.125 << 2 << "0.13";
        QTest::newRow("negative exact half") << -0.125 << 2 << "-0.13";
        // A negative value that rounds to zero still prints its minus sign.
        QTest::newRow("negative zero keeps its sign") << -0.001 << 2 << "-0.00";
        QTest::newRow("2.675 is below its half") << 2.675 << 2 << "2.67";
        QTest::newRow("one decimal") << 45.45 << 1 << "45.5";
        // With zero decimals no point is printed.
        QTest::newRow("no decimals") << 222554.49 << 0 << "222554";
    }

    void formatsExactBinaryValues()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(formatFixed(value, decimals), text);
    }

    void kellyFraction_data()
    {
        QTest::addColumn<QString>("odds");
        QTest::addColumn<QString>("win");
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("fraction"); // as the screen shows it

        // The accepted rows agree with (odds × win − loss) / odds, using the percentages as
        // fractions: for 1, 60, 40 that is (0.6 − 0.4) / 1 = 0.2, shown as "20.00".
        QTest::newRow("even odds 60/40") << "1"
                                         << "60"
                                         << "40" << true << "20.00";
        QTest::newRow("even odds 50/50 is zero") << "1"
                                                 << "50"
                                                 << "50" << true << "0.00";
        QTest::newRow("certain win") << "1"
                                     << "100"
                                     << "0" << true << "100.00";
        // A negative fraction is returned, not refused: 40/60 at even odds gives −0.2.
        QTest::newRow("negative edge") << "1"
                                       << "40"
                                       << "60" << true << "-20.00";
        // Win and loss only need to sum to 100 within 0.01: 33.3 + 66.70 passes, and (2 × 0.333 −
        // 0.667) / 2 = −0.0005 shows as "-0.05".
        QTest::newRow("rewritten complement within 0.01") << "2"
                                                          << "33.3"
                                                          << "66.70" << true << "-0.05";
        // Refused: zero odds, empty fields, a win above 100 even with a matching negative loss,
        // and a sum that misses 100 by more than 0.01, such as 60 + 30.
        QTest::newRow("zero odds") << "0"
                                   << "60"
                                   << "40" << false << "";
        QTest::newRow("empty odds") << ""
                                    << "60"
                                    << "40" << false << "";
        QTest::newRow("empty loss") << "1"
                                    << "60"
                                    << "" << false << "";
        QTest::newRow("win above 100") << "1"
                                       << "100.5"
                                       << "-0.50" << false << "";
        QTest::newRow("sum off by more than 0.01") << "1"
                                                   << "60"
                                                   << "30" << false << "";
    }

    void kellyFraction()
    {
        QFETCH(QString, odds);
        QFETCH(QString, win);
        QFETCH(QString, loss);
        QFETCH(bool, accepted);
        QFETCH(QString, fraction);
        const auto outcome = kelly(odds, win, loss);
        QCOMPARE(outcome.ok(), accepted);
        // Refused rows compare only the refusal key and never touch result.
        if (accepted)
            QCOMPARE(percent(outcome.result->fraction, 2), fraction);
        else
            QCOMPARE(outcome.refusal, refused);
    }

    void kellyComplementTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("complement"); // "none": no value

        // kellyComplement gives 100 minus the typed win. A whole result has no decimals (50.0
        // gives "50", 150 gives "-50"), any other result has two ("33.3" gives "66.70"), and
        // unparsable text gives no value.
        QTest::newRow("60") << "60"
                            << "40";
        QTest::newRow("33.3") << "33.3"
                              << "66.70";
        QTest::newRow("50.0") << "50.0"
                              << "50";
        QTest::newRow("100.5") << "100.5"
                               << "-0.50";
        QTest::newRow("150") << "150"
                             << "-50";
        QTest::newRow("cleared") << ""
                                 << "none";
        QTest::newRow("lone point") << "."
                                    << "none";
    }

    void kellyComplementTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, complement);
        QCOMPARE(kellyComplement(text).value_or(QStringLiteral("none")), complement);
    }

    void sharpeAndCalmarRatios_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("sharpe");
        QTest::addColumn<bool>("sharpeGood");
        QTest::addColumn<QString>("calmar");
        QTest::addColumn<bool>("calmarGood");

        // Sharpe fields are return, risk-free rate and volatility in percent: (10 − 3) / 5 = 1.40.
        QTest::newRow("sharpe 1.40 good")
            << "sharpe" << QStringList{"10", "3", "5"} << true << "1.40" << true << "" << false;
        // sharpeIsGood is strictly above 1, so exactly 1.00 from (8 − 3) / 5 fails.
        QTest::newRow("sharpe exactly 1 is not good")
            << "sharpe" << QStringList{"8", "3", "5"} << true << "1.00" << false << "" << false;
        QTest::newRow("sharpe 15/5/10 shows 1.00, not good")
            << "sharpe" << QStringList{"15", "5", "10"} << true << "1.00" << false << "" << false;
        // (0.07 − 0.01) / 0.06 is 1.0000000000000002: shown 1.00 but above 1.
        QTest::newRow("sharpe one bit above 1 is good")
            << "sharpe" << QStringList{"7", "1", "6"} << true << "1.00" << true << "" << false;
        QTest::newRow("sharpe below the risk-free rate")
            << "sharpe" << QStringList{"2", "5", "10"} << true << "-0.30" << false << "" << false;
        // Zero volatility and an empty field are both refused rather than giving a ratio.
        QTest::newRow("sharpe zero volatility")
            << "sharpe" << QStringList{"10", "3", "0"} << false << "" << false << "" << false;
        QTest::newRow("sharpe empty field")
            << "sharpe" << QStringList{"10", "", "5"} << false << "" << false << "" << false;
        // Calmar divides return by drawdown: 20 / 10 = 2.00 is not good, while 30 / 10 = 3.00 and
        // the combined row's 10 / 4 = 2.50 are.
        QTest::newRow("calmar 2.00 not good")
            << "calmar" << QStringList{"20", "10"} << true << "" << false << "2.00" << false;
        QTest::newRow("calmar 3.00 good")
            << "calmar" << QStringList{"30", "10"} << true << "" << false << "3.00" << true;
        // A zero return is accepted and gives 0.00; only a zero drawdown is refused.
        QTest::newRow("calmar zero return")
            << "calmar" << QStringList{"0", "10"} << true << "" << false << "0.00" << false;
        QTest::newRow("calmar zero drawdown")
            << "calmar" << QStringList{"20", "0"} << false << "" << false << "" << false;
        // About 1e300 over 1e-9 would be 1e309, past the double range, so the ratio is refused
        // instead of showing infinity.
        QTest::newRow("calmar overflowing ratio")
            << "calmar" << QStringList{QString(300, QLatin1Char('9')), QStringLiteral("0.000000001")} << false << ""
            << false << "" << false;
        // sharpeAndCalmar takes the three Sharpe fields and then the drawdown, and it fails as a
        // whole when the Calmar part cannot be computed, even if the Sharpe part could.
        QTest::newRow("combined") << "combined" << QStringList{"10", "3", "5", "4"} << true << "1.40" << true << "2.50"
                                  << true;
        QTest::newRow("combined without drawdown")
            << "combined" << QStringList{"10", "3", "5", ""} << false << "" << false << "" << false;
        QTest::newRow("combined zero drawdown")
            << "combined" << QStringList{"10", "3", "5", "0"} << false << "" << false << "" << false;
    }

    void sharpeAndCalmarRatios()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, fields);
        QFETCH(bool, accepted);
        QFETCH(QString, sharpe);
        QFETCH(bool, sharpeGood);
        QFETCH(QString, calmar);
        QFETCH(bool, calmarGood);
        // The kind column picks the entry point, so fields holds three, two or four texts to
        // match.
        if (kind == QLatin1String("sharpe")) {
            const auto outcome = sharpeRatio(fields[0], fields[1], fields[2]);
            QCOMPARE(outcome.ok(), accepted);
            if (!accepted) {
                QCOMPARE(outcome.refusal, refused);
                return;
            }
            QCOMPARE(formatFixed(*outcome.result, 2), sharpe);
            QCOMPARE(sharpeIsGood(*outcome.result), sharpeGood);
        } else if (kind == QLatin1String("calmar")) {
            const auto outcome = calmarRatio(fields[0], fields[1]);
            QCOMPARE(outcome.ok(), accepted);
            if (!accepted) {
                QCOMPARE(outcome.refusal, refused);
                return;
            }
            QCOMPARE(formatFixed(*outcome.result, 2), calmar);
            QCOMPARE(calmarIsGood(*outcome.result), calmarGood);
        } else {
            const auto outcome = sharpeAndCalmar(fields[0], fields[1], fields[2], fields[3]);
            QCOMPARE(outcome.ok(), accepted);
            if (!accepted) {
                QCOMPARE(outcome.refusal, refused);
                return;
            }
            QCOMPARE(formatFixed(outcome.result->sharpe, 2), sharpe);
            QCOMPARE(sharpeIsGood(outcome.result->sharpe), sharpeGood);
            QCOMPARE(formatFixed(outcome.result->calmar, 2), calmar);
            QCOMPARE(calmarIsGood(outcome.result->calmar), calmarGood);
        }
    }

    void sharpeLastBit()
    {
        // The order of the operations is what the verdict depends on.
        const auto outcome = sharpeRatio(QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("6"));
        QVERIFY(outcome.ok());
        // This is the value behind the "one bit above 1" row: it prints as "1.00" yet makes
        // sharpeIsGood true.
        QCOMPARE(*outcome.result, 1.0000000000000002);
    }

    void meanVarianceWeights_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("shown"); // w1, w2, return, volatility; empty: refused

        // Fields are return 1, volatility 1, return 2, volatility 2 and correlation. Rows agree
        // with w1 = (σ2² − ρσ1σ2) / (σ1² + σ2² − 2ρσ1σ2): (25 − 15) / 220 ≈ 0.045, giving 4.5% and
        // 95.5%.
        QTest::newRow("mixed pair") << QStringList{"8", "15", "4", "5", "0.2"}
                                    << QStringList{"4.5%", "95.5%", "4.2%", "5.0%"};
        QTest::newRow("equal volatilities")
            << QStringList{"12", "10", "3", "10", "0.3"} << QStringList{"50.0%", "50.0%", "7.5%", "8.1%"};
        // Weights may leave the 0–100% range: with ρ = 1 the denominator is 100 + 400 − 400 = 100,
        // giving w1 = 2 and w2 = −1.
        QTest::newRow("perfect correlation")
            << QStringList{"10", "10", "5", "20", "1"} << QStringList{"200.0%", "-100.0%", "15.0%", "0.0%"};
        // The sum under the root comes out −1.36e-20 here: shown 0.0%, never nan%.
        QTest::newRow("perfect anticorrelation under the root")
            << QStringList{"5", "1", "5", "2", "-1"} << QStringList{"66.7%", "33.3%", "5.0%", "0.0%"};
        // Equal volatilities with ρ = 1 make that denominator 100 + 100 − 200 = 0, so the pair is
        // refused.
        QTest::newRow("equal volatilities with correlation 1")
            << QStringList{"8", "10", "4", "10", "1"} << QStringList{};
        QTest::newRow("zero volatility") << QStringList{"8", "0", "4", "5", "0.2"} << QStringList{};
        // Correlation must parse as a signed number within −1 to 1; a lone minus is refused like
        // an empty field.
        QTest::newRow("correlation above 1") << QStringList{"8", "15", "4", "5", "1.01"} << QStringList{};
        QTest::newRow("correlation below -1") << QStringList{"8", "15", "4", "5", "-1.01"} << QStringList{};
        QTest::newRow("empty correlation") << QStringList{"8", "15", "4", "5", ""} << QStringList{};
        QTest::newRow("lone minus correlation") << QStringList{"8", "15", "4", "5", "-"} << QStringList{};
        // Squaring a volatility near 1e300 overflows, so the calculation is refused rather than
        // producing infinite weights.
        QTest::newRow("overflowing weights")
            << QStringList{"5", QString(300, QLatin1Char('9')), "5", QString(300, QLatin1Char('9')), "0"}
            << QStringList{};
    }

    void meanVarianceWeights()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        const auto outcome = meanVariance(fields[0], fields[1], fields[2], fields[3], fields[4]);
        QCOMPARE(outcome.ok(), !shown.isEmpty());
        if (shown.isEmpty()) {
            QCOMPARE(outcome.refusal, refused);
            return;
        }
        const auto &r = *outcome.result;
        const QStringList texts{percent(r.weight1, 1) + '%', percent(r.weight2, 1) + '%',
                                percent(r.portfolioReturn, 1) + '%', percent(r.portfolioVolatility, 1) + '%'};
        QCOMPARE(texts, shown);
    }

    // The rounded variance here is slightly negative, and the root must still come out as zero,
    // not nan.
    void meanVarianceClampsTheRoot()
    {
        const auto outcome = meanVariance(QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("5"),
                                          QStringLiteral("2"), QStringLiteral("-1"));
        QVERIFY(outcome.ok());
        QCOMPARE(outcome.result->portfolioVolatility, 0.0);
    }

    void riskParityWeights_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("shown"); // w1, w2, rc1, rc2; empty: refused

        // Every correlation row expects 2/3 and 1/3, the inverse-volatility split of 10 and 20,
        // with each asset contributing 50% of risk, including at ±1.
        const QStringList expected{"66.7%", "33.3%", "50.0%", "50.0%"};
        for (const char *rho : {"-1", "-0.5", "0", ".5", "1"})
            QTest::addRow("10/20 with correlation %s", rho) << QStringList{"10", "20", rho} << expected;
        // A zero volatility, a correlation outside −1 to 1 or an empty correlation is refused.
        QTest::newRow("zero volatility") << QStringList{"0", "20", "0"} << QStringList{};
        QTest::newRow("correlation 1.01") << QStringList{"10", "20", "1.01"} << QStringList{};
        QTest::newRow("correlation -1.01") << QStringList{"10", "20", "-1.01"} << QStringList{};
        QTest::newRow("empty correlation") << QStringList{"10", "20", ""} << QStringList{};
    }

    void riskParityWeights()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        const auto outcome = riskParity(fields[0], fields[1], fields[2]);
        QCOMPARE(outcome.ok(), !shown.isEmpty());
        if (shown.isEmpty()) {
            QCOMPARE(outcome.refusal, refused);
            return;
        }
        const auto &r = *outcome.result;
        // Risk contributions come in percent units rather than fractions, so they are divided by
        // 100 before percent multiplies back: 50 becomes 0.5 and then "50.0%".
        const QStringList texts{percent(r.weight1, 1) + '%', percent(r.weight2, 1) + '%',
                                percent(r.riskContribution1 / 100, 1) + '%',
                                percent(r.riskContribution2 / 100, 1) + '%'};
        QCOMPARE(texts, shown);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestCalculators)
#include "tst_calculators.moc"
