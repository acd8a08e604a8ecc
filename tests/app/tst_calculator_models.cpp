#include "app/pages/decision/calculator_models.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {
using K = KellyCalculatorModel;
}

// The calculator view models: what the fields hold after each user step, and what a
// refused or a reset calculation leaves behind.
class TestCalculatorModels : public QObject
{
    Q_OBJECT

private slots:
    void kellyKeepsTheProbabilitiesAt100_data()
    {
        QTest::addColumn<QStringList>("steps"); // "w:<text>", "l:<text>" edits; "fw", "fl" focus
        QTest::addColumn<QString>("win");
        QTest::addColumn<QString>("loss");

        QTest::newRow("60 gives 40") << QStringList{"w:6", "w:60"} << "60"
                                     << "40";
        QTest::newRow("33.3 gives 66.70") << QStringList{"w:3", "w:33", "w:33.", "w:33.3"} << "33.3"
                                          << "66.70";
        QTest::newRow("150 clamps to 100 and 0") << QStringList{"w:1", "w:15", "w:150"} << "100"
                                                 << "0";
        QTest::newRow("150 in the loss field") << QStringList{"l:150"} << "0"
                                               << "100";
        QTest::newRow("100.5 clamps") << QStringList{"w:100.5"} << "100"
                                      << "0";
        QTest::newRow("a cleared field keeps the other") << QStringList{"w:60", "w:"} << ""
                                                         << "40";
        QTest::newRow("a lone point keeps the other") << QStringList{"w:60", "w:."} << "."
                                                      << "40";
        QTest::newRow("focus rewrites 50.0 as 50") << QStringList{"l:5", "l:50", "l:50.", "l:50.0", "fw"} << "50"
                                                   << "50";
        QTest::newRow("focus on an empty pair changes nothing") << QStringList{"fw", "fl"} << ""
                                                                << "";
        QTest::newRow("the loss field drives the win field") << QStringList{"l:25"} << "75"
                                                             << "25";
    }

    void kellyKeepsTheProbabilitiesAt100()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, win);
        QFETCH(QString, loss);
        K model;
        for (const QString &step : steps) {
            if (step == QLatin1String("fw"))
                model.fieldFocused(K::Win);
            else if (step == QLatin1String("fl"))
                model.fieldFocused(K::Loss);
            else
                model.setField(step.startsWith('w') ? K::Win : K::Loss, step.mid(2));
        }
        QCOMPARE(model.field(K::Win), win);
        QCOMPARE(model.field(K::Loss), loss);
    }

    void kellyResultsSurviveARefusal()
    {
        K model;
        QSignalSpy refused(&model, &CalculatorModel::refused);
        QSignalSpy results(&model, &CalculatorModel::resultsChanged);
        model.setField(K::Odds, QStringLiteral("1"));
        model.setField(K::Win, QStringLiteral("60"));
        model.calculate();
        QVERIFY(model.hasResult());
        QCOMPARE(model.results().value(QStringLiteral("fraction")).toDouble(), 0.2);
        QCOMPARE(model.results().value(QStringLiteral("odds")).toDouble(), 1.0);

        // Odds of 0, then an empty field: refused three times, the result stays.
        model.setField(K::Odds, QStringLiteral("0"));
        model.calculate();
        model.calculate();
        model.setField(K::Odds, QString());
        model.calculate();
        QCOMPARE(refused.size(), 3);
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("kellyInvalidParamsToast"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(model.results().value(QStringLiteral("fraction")).toDouble(), 0.2);

        model.reset();
        QVERIFY(!model.hasResult());
        QCOMPARE(model.fields(), QStringList(3, QString()));
    }

    void ratioKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("resultKeys"); // empty: refused

        QTest::newRow("sharpe") << int(RatioCalculatorModel::Sharpe) << QStringList{"10", "3", "5", ""}
                                << QStringList{"sharpe", "sharpeGood"};
        QTest::newRow("calmar ignores the sharpe fields")
            << int(RatioCalculatorModel::Calmar) << QStringList{"30", "", "", "10"}
            << QStringList{"calmar", "calmarGood"};
        QTest::newRow("combined without drawdown shows nothing")
            << int(RatioCalculatorModel::Combined) << QStringList{"10", "3", "5", ""} << QStringList{};
        QTest::newRow("combined") << int(RatioCalculatorModel::Combined) << QStringList{"10", "3", "5", "4"}
                                  << QStringList{"calmar", "calmarGood", "sharpe", "sharpeGood"};
    }

    void ratioKinds()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, resultKeys);
        RatioCalculatorModel model;
        model.setKind(RatioCalculatorModel::Kind(kind));
        for (int i = 0; i < fields.size(); ++i)
            model.setField(i, fields.at(i));
        QSignalSpy refused(&model, &CalculatorModel::refused);
        model.calculate();
        QCOMPARE(refused.size(), resultKeys.isEmpty() ? 1 : 0);
        QCOMPARE(model.results().keys(), resultKeys);
    }

    void resetBringsBackTheOpeningTexts()
    {
        MeanVarianceModel model;
        QSignalSpy fields(&model, &CalculatorModel::fieldsChanged);
        QSignalSpy results(&model, &CalculatorModel::resultsChanged);
        model.reset(); // untouched: nothing changes
        QCOMPARE(fields.size(), 0);
        QCOMPARE(results.size(), 0);
        const QStringList texts{"8", "15", "4", "5", "0.2"};
        for (int i = 0; i < texts.size(); ++i)
            model.setField(i, texts.at(i));
        model.calculate();
        QVERIFY(model.hasResult());
        model.reset();
        QCOMPARE(model.fields(), QStringList(5, QString()));
        QVERIFY(!model.hasResult());
    }

    void formatsForTheScreens()
    {
        QCOMPARE(CalcFormat::fixed(QVariant(), 2), QStringLiteral("--"));
        QCOMPARE(CalcFormat::fixed(0.125, 2), QStringLiteral("0.13"));
        QCOMPARE(CalcFormat::fixed(-0.001, 2), QStringLiteral("-0.00"));
        QCOMPARE(CalcFormat::percent(0.125, 2), QStringLiteral("12.50%"));
        QCOMPARE(CalcFormat::percent(0.4545, 1), QStringLiteral("45.5%"));
        QCOMPARE(CalcFormat::percent(-1.0, 1), QStringLiteral("-100.0%"));
    }
};

QTEST_GUILESS_MAIN(TestCalculatorModels)
#include "tst_calculator_models.moc"
