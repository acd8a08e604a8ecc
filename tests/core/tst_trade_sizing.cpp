/*
 * Table-driven Qt tests for two trade-sizing calculators, atrStop and fixedRisk. Both take their
 * inputs as text fields and return an outcome that holds either a result or a refusal. Each _data
 * slot lists the input fields with the expected outputs formatted to two decimals, or an empty or
 * single-entry expectation that stands for a refusal. The matching slot runs the calculator and
 * compares. atrStop refusals are checked against a key string, and fixedRisk refusals against the
 * message text shown to the user.
 */
#include "core/calculators/trade_sizing.h"

#include <QTest>

using namespace tarnu;
using namespace tarnu::calc;

class TestTradeSizing : public QObject
{
    Q_OBJECT

private slots:
    void atrStops_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("isLong");
        QTest::addColumn<QString>("stop"); // empty: refused
        QTest::addColumn<QString>("risk");

        // The fields are ATR, multiplier and entry. A long stop is 100 − 2.5 × 2 = 95.00, with the
        // distance 5.00 as the risk per share. The short row mirrors this above entry at 105.00.
        QTest::newRow("long") << QStringList{"2.5", "2", "100"} << true << "95.00"
                              << "5.00";
        QTest::newRow("short") << QStringList{"2.5", "2", "100"} << false << "105.00"
                               << "5.00";
        // 5 − 3 × 2 = −1: a negative stop is returned as computed rather than refused, with a risk
        // of 6.00.
        QTest::newRow("long stop below 0 as computed") << QStringList{"3", "2", "5"} << true << "-1.00"
                                                       << "6.00";
        // A zero in any of the three fields is refused, and so is an empty field.
        QTest::newRow("ATR 0") << QStringList{"0", "2", "100"} << true << ""
                               << "";
        QTest::newRow("multiplier 0") << QStringList{"2.5", "0", "100"} << true << ""
                                      << "";
        QTest::newRow("entry 0") << QStringList{"2.5", "2", "0"} << true << ""
                                 << "";
        QTest::newRow("empty field") << QStringList{"2.5", "", "100"} << false << ""
                                     << "";
        // Two 300-digit values multiply past the range of a double, so the risk is not finite and
        // the input is refused.
        QTest::newRow("overflowing risk")
            << QStringList{QString(300, QLatin1Char('9')), QString(300, QLatin1Char('9')), "1"} << true << ""
            << "";
    }

    void atrStops()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, isLong);
        QFETCH(QString, stop);
        QFETCH(QString, risk);
        const auto outcome = atrStop(fields[0], fields[1], fields[2], isLong);
        // A row expects success exactly when its stop column is non-empty.
        QCOMPARE(outcome.ok(), !stop.isEmpty());
        if (!outcome.ok()) {
            // atrStop reports a refusal as this key, not as display text.
            QCOMPARE(outcome.refusal, QStringLiteral("kellyInvalidParamsToast"));
            return;
        }
        QCOMPARE(formatFixed(outcome.result->stopPrice, 2), stop);
        QCOMPARE(formatFixed(outcome.result->riskPerShare, 2), risk);
    }

    void fixedRiskPositions_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("shown"); // shares, value, risk amount, actual share; or the message

        // The fields are capital, entry, stop and risk percent. 10000 × 2% = 200 is at risk and 20
        // − 19 = 1 per share, giving 200 shares worth 4000.00 and risking 2.00% of the capital.
        QTest::newRow("200 shares") << QStringList{"10000", "20", "19", "2"}
                                    << QStringList{"200", "4000.00", "200.00", "2.00"};
        // 200 / (13 − 10) = 66.67 is cut to 66 shares, not rounded. 66 × 13 = 858.00, and 66 × 3 =
        // 198 is 1.98% of the capital.
        QTest::newRow("66.67 truncated") << QStringList{"10000", "13", "10", "2"}
                                         << QStringList{"66", "858.00", "200.00", "1.98"};
        // In doubles, 10.3 − 10.2 is slightly above 0.1, so 10 divided by that distance lands just
        // under 100 and truncates to 99. 99 × 10.3 = 1019.70, and 99 × 0.1 = 9.9 is 0.99%.
        QTest::newRow("quotient just below 100")
            << QStringList{"1000", "10.3", "10.2", "1"} << QStringList{"99", "1019.70", "10.00", "0.99"};
        // 2 at risk over 50 per share is 0.04, so zero shares. The risk amount still shows 2.00,
        // while the value and the actual percent are 0.
        QTest::newRow("no share affordable")
            << QStringList{"100", "100", "50", "2"} << QStringList{"0", "0.00", "2.00", "0.00"};
        // The position value is not capped by the capital. 10 − 9.99 is a hair under 0.01 in
        // doubles, so 20 / distance is a hair over 2000 and truncates to 2000 shares, worth
        // 20000.00.
        QTest::newRow("twenty times the capital")
            << QStringList{"1000", "10", "9.99", "2"} << QStringList{"2000", "20000.00", "20.00", "2.00"};
        // Risk percentages above 100 are accepted: 150% of 1000 at a distance of 1 gives 1500
        // shares.
        QTest::newRow("risk 150 accepted")
            << QStringList{"1000", "10", "9", "150"} << QStringList{"1500", "15000.00", "1500.00", "150.00"};
        QTest::newRow("entry equals stop")
            << QStringList{"1000", "10", "10", "2"} << QStringList{"入场价必须高于止损价"};
        QTest::newRow("entry below stop") << QStringList{"1000", "9", "10", "2"} << QStringList{"入场价必须高于止损价"};
        // A zero stop gets the positive-amount message, not the entry-above-stop message.
        QTest::newRow("stop 0 before the order test")
            << QStringList{"1000", "10", "0", "2"} << QStringList{"金额和价格必须大于 0"};
        QTest::newRow("capital 0") << QStringList{"0", "10", "9", "2"} << QStringList{"金额和价格必须大于 0"};
        // A zero risk has its own message, while an emptied field gets the fill-all-fields
        // message.
        QTest::newRow("risk 0") << QStringList{"1000", "10", "9", "0"} << QStringList{"风险百分比必须大于 0"};
        QTest::newRow("risk cleared") << QStringList{"1000", "10", "9", ""} << QStringList{"请正确填写所有字段"};
        // Beyond 2^63 shares: no conversion, the input is refused.
        QTest::newRow("share count beyond 64 bits")
            << QStringList{QString(300, QLatin1Char('9')), "1.0000000001", "1", "100"}
            << QStringList{"请正确填写所有字段"};
    }

    void fixedRiskPositions()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, shown);
        const auto outcome = fixedRisk(fields[0], fields[1], fields[2], fields[3]);
        // Four expected values mean success; a single value is the expected refusal text.
        QCOMPARE(outcome.ok(), shown.size() == 4);
        if (!outcome.ok()) {
            // Unlike atrStop, these refusals are flagged as display text.
            QVERIFY(outcome.refusalIsText);
            QCOMPARE(outcome.refusal, shown.first());
            return;
        }
        const auto &r = *outcome.result;
        // Shares are compared as a whole number; the other three values go through formatFixed
        // with two decimals.
        QCOMPARE((QStringList{QString::number(r.shares), formatFixed(r.positionValue, 2), formatFixed(r.riskAmount, 2),
                              formatFixed(r.actualRiskPct, 2)}),
                 shown);
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestTradeSizing)
#include "tst_trade_sizing.moc"
