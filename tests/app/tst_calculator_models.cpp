/*
 * Drives the calculator view models through the calls a screen makes: field edits and focus
 * changes, calculate, reset, and the kind, direction and thread-pool setters. It then checks the
 * field texts, the results map and the refused, resultsChanged, fieldsChanged, finished and
 * progress signals. A refusal leaves any earlier result in place, and reset restores the opening
 * field texts. The Monte Carlo model runs on a QThreadPool handed to it, so its tests wait on
 * finished or poll running while the event loop turns, and check that reset and destruction stop
 * the workers. CalcFormat's number formatting is checked last.
 */
#include "app/pages/decision/calculator_models.h"
#include "app/pages/decision/monte_carlo_model.h"
#include "app/pages/decision/trade_sizing_models.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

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
    // Each row replays edits and focus changes in order and gives the texts both probability
    // fields must hold after the last step.
    void kellyKeepsTheProbabilitiesAt100_data()
    {
        QTest::addColumn<QStringList>("steps"); // "w:<text>", "l:<text>" edits; "fw", "fl" focus
        QTest::addColumn<QString>("win");
        QTest::addColumn<QString>("loss");

        QTest::newRow("60 gives 40") << QStringList{"w:6", "w:60"} << "60"
                                     << "40";
        // 33.3 leaves 66.7, written with two decimals in the other field while the edited field
        // keeps the text as typed.
        QTest::newRow("33.3 gives 66.70") << QStringList{"w:3", "w:33", "w:33.", "w:33.3"} << "33.3"
                                          << "66.70";
        // Anything above 100 clamps the edited field to 100 and the other to 0, whichever field
        // was edited.
        QTest::newRow("150 clamps to 100 and 0") << QStringList{"w:1", "w:15", "w:150"} << "100"
                                                 << "0";
        QTest::newRow("150 in the loss field") << QStringList{"l:150"} << "0"
                                               << "100";
        QTest::newRow("100.5 clamps") << QStringList{"w:100.5"} << "100"
                                      << "0";
        // Text that is not yet a number, empty or a lone point, leaves the other field as it was
        // instead of recomputing it.
        QTest::newRow("a cleared field keeps the other") << QStringList{"w:60", "w:"} << ""
                                                         << "40";
        QTest::newRow("a lone point keeps the other") << QStringList{"w:60", "w:."} << "."
                                                      << "40";
        // After the focus step both fields read 50, the typed 50.0 included.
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
        // A step other than fw or fl is an edit: its first letter picks the field and the text
        // from index 2, after the colon, is what was typed.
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
        // Odds 1 with win 60 gives 0.2, matching 0.6 − 0.4 / 1.
        QCOMPARE(model.results().value(QStringLiteral("fraction")).toDouble(), 0.2);
        QCOMPARE(model.results().value(QStringLiteral("odds")).toDouble(), 1.0);

        // Odds of 0, then an empty field: refused three times, the result stays.
        model.setField(K::Odds, QStringLiteral("0"));
        model.calculate();
        model.calculate();
        model.setField(K::Odds, QString());
        model.calculate();
        // Every calculate on bad odds refuses anew; resultsChanged stays at the one emission from
        // the first result.
        QCOMPARE(refused.size(), 3);
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("kellyInvalidParamsToast"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(model.results().value(QStringLiteral("fraction")).toDouble(), 0.2);

        model.reset();
        QVERIFY(!model.hasResult());
        // Kelly has three fields, all empty after reset.
        QCOMPARE(model.fields(), QStringList(3, QString()));
    }

    // Fields are set by index; the expected keys are listed in sorted order, the order they are
    // compared against results().keys().
    void ratioKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("resultKeys"); // empty: refused

        QTest::newRow("sharpe") << int(RatioCalculatorModel::Sharpe) << QStringList{"10", "3", "5", ""}
                                << QStringList{"sharpe", "sharpeGood"};
        // Calmar reads only the first and fourth fields.
        QTest::newRow("calmar ignores the sharpe fields")
            << int(RatioCalculatorModel::Calmar) << QStringList{"30", "", "", "10"}
            << QStringList{"calmar", "calmarGood"};
        // Combined needs the drawdown field; without it the whole calculation is refused rather
        // than showing the Sharpe part alone.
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
        // Created after the fields are set, so only the refusal from calculate is counted.
        QSignalSpy refused(&model, &CalculatorModel::refused);
        model.calculate();
        QCOMPARE(refused.size(), resultKeys.isEmpty() ? 1 : 0);
        // This model has no earlier result, so a refusal leaves results empty.
        QCOMPARE(model.results().keys(), resultKeys);
    }

    void resetBringsBackTheOpeningTexts()
    {
        MeanVarianceModel model;
        QSignalSpy fields(&model, &CalculatorModel::fieldsChanged);
        QSignalSpy results(&model, &CalculatorModel::resultsChanged);
        // Resetting an untouched model emits neither signal.
        model.reset(); // untouched: nothing changes
        QCOMPARE(fields.size(), 0);
        QCOMPARE(results.size(), 0);
        const QStringList texts{"8", "15", "4", "5", "0.2"};
        for (int i = 0; i < texts.size(); ++i)
            model.setField(i, texts.at(i));
        model.calculate();
        QVERIFY(model.hasResult());
        model.reset();
        // Mean-variance has five fields, all empty after reset.
        QCOMPARE(model.fields(), QStringList(5, QString()));
        QVERIFY(!model.hasResult());
    }

    void monteCarloRunsOffTheUiThread()
    {
        // The pool is declared before the model, so the model is destroyed while its pool still
        // exists.
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        MonteCarloModel model;
        model.setThreadPool(&pool);
        // A fixed seed makes two runs on the same inputs give identical results, checked at the
        // end.
        model.setSeed(11);
        const QStringList example{"100000", "8", "15", "20", "10000"};
        for (int i = 0; i < example.size(); ++i)
            model.setField(i, example.at(i));
        QSignalSpy finished(&model, &MonteCarloModel::finished);
        QList<double> progress;
        // Records every progress value the model reports, for the range checks below.
        connect(&model, &MonteCarloModel::progressChanged, this, [&] { progress << model.progress(); });
        // The event loop keeps turning while the workers simulate.
        int turns = 0;
        // Counts timer ticks while the run goes; three or more ticks show the event loop was not
        // blocked by the simulation.
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (model.running())
                ++turns;
        });
        ticker.start();
        model.calculate();
        // calculate returns with the run still going and no result yet.
        QVERIFY(model.running());
        QVERIFY(!model.hasResult());
        QVERIFY(finished.wait(60000));
        QVERIFY(!model.running());
        QVERIFY(model.hasResult());
        QVERIFY2(turns >= 3, qPrintable(QString::number(turns)));
        // Progress passed through values strictly between 0 and 1 and ended at exactly 1.
        QVERIFY(std::any_of(progress.cbegin(), progress.cend(), [](double p) { return p > 0 && p < 1; }));
        QCOMPARE(progress.last(), 1.0);
        const auto first = model.results();

        // The same inputs again: a new run, the earlier result shown meanwhile.
        model.calculate();
        QVERIFY(model.running());
        // While the second run goes, the first run's results stay shown.
        QCOMPARE(model.results(), first);
        QVERIFY(finished.wait(60000));
        QCOMPARE(model.results(), first); // same seed, same result
    }

    void monteCarloRunsOnceCancelsAndRefuses()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        MonteCarloModel model;
        model.setThreadPool(&pool);
        QSignalSpy finished(&model, &MonteCarloModel::finished);
        QSignalSpy refused(&model, &CalculatorModel::refused);
        auto fill = [&](const QStringList &texts) {
            for (int i = 0; i < texts.size(); ++i)
                model.setField(i, texts.at(i));
        };
        // A run of minutes: a second Calculate while it goes neither restarts nor
        // replaces it; Reset stops it, and the next run is the new one.
        fill({"100000", "8", "15", "100", "100000"});
        model.calculate();
        QVERIFY(model.running());
        // Waits until the workers report progress, so the second calculate meets a run already
        // under way.
        QTRY_VERIFY(model.progress() > 0);
        QSignalSpy runningChanged(&model, &MonteCarloModel::runningChanged);
        fill({"1000", "0", "0", "1", "100"});
        model.calculate();
        QVERIFY(model.running());
        // runningChanged never fires: the second calculate neither stopped nor restarted the run.
        QCOMPARE(runningChanged.size(), 0);
        // Progress is not set back to zero either.
        QVERIFY(model.progress() > 0);
        // Reset stops the run before returning.
        model.reset();
        QVERIFY(!model.running());
        fill({"1000", "0", "0", "1", "100"});
        model.calculate();
        // Only this short run emits finished; the run stopped by reset never does.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.size(), 1);
        // With the second and third fields 0 the median equals the first field, 1000.
        QCOMPARE(model.results().value(QStringLiteral("median")).toDouble(), 1000.0);

        // Reset cancels and clears.
        fill({"100000", "8", "15", "100", "100000"});
        model.calculate();
        model.reset();
        QVERIFY(!model.running());
        QVERIFY(!model.hasResult());
        // Five empty strings: reset also clears the fields.
        QCOMPARE(model.fields(), QStringList(5));
        // The workers may still be exiting when reset returns, so the pool is polled until idle;
        // finished stays at one.
        QTRY_COMPARE(pool.activeThreadCount(), 0);
        QCOMPARE(finished.size(), 1);

        // Synchronous refusals: no run starts.
        fill({"100000", "8", "15", "1.5", "1000"});
        // A fourth field of 1.5 or 101 is refused inside calculate, where 1, 20 and 100 above ran.
        model.calculate();
        QCOMPARE(refused.size(), 1);
        QVERIFY(!model.running());
        fill({"100000", "8", "15", "101", "1000"});
        model.calculate();
        QCOMPARE(refused.size(), 2);

        // An outcome beyond the largest double is refused once the run ends.
        fill({"100000", "100000", "0", "1", "100"});
        // A second field of 100000 makes the outcome exceed the largest double; that is found only
        // after the workers finish, so running is true first.
        model.calculate();
        QVERIFY(model.running());
        QTRY_VERIFY(!model.running());
        QCOMPARE(refused.size(), 3);
        QCOMPARE(refused.last().at(0).toString(), QStringLiteral("kellyInvalidParamsToast"));
        // The earlier result was cleared by reset, and the refusal leaves none.
        QVERIFY(!model.hasResult());
    }

    void monteCarloLeavingTheScreenStopsTheWorkers()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        auto model = std::make_unique<MonteCarloModel>();
        model->setThreadPool(&pool);
        const QStringList texts{"100000", "8", "15", "100", "100000"};
        for (int i = 0; i < texts.size(); ++i)
            model->setField(i, texts.at(i));
        model->calculate();
        QTRY_VERIFY(model->progress() > 0);
        // This is std::unique_ptr::reset, destroying the model while its long run is still going.
        model.reset();
        // The workers were cancelled and joined: the pool empties at once.
        QVERIFY(pool.waitForDone(1000));
    }

    void atrDirectionAndEntry()
    {
        AtrStopModel model;
        model.setField(0, QStringLiteral("2.5"));
        model.setField(1, QStringLiteral("2"));
        model.setField(2, QStringLiteral("100"));
        model.calculate();
        // 100 − 2.5 × 2 = 95 for a long position.
        QCOMPARE(model.results().value(QStringLiteral("stopPrice")).toDouble(), 95.0);
        // Switching after the result changes no number; the entry is read anew.
        model.setLong(false);
        // Switching direction after a result changes no number until the next calculate.
        QCOMPARE(model.results().value(QStringLiteral("stopPrice")).toDouble(), 95.0);
        model.setField(2, QStringLiteral("110"));
        // shownEntry follows the entry field as it is edited, and an empty field reads as 0.
        QCOMPARE(model.shownEntry(), 110.0);
        model.setField(2, QString());
        QCOMPARE(model.shownEntry(), 0.0);
        model.setField(2, QStringLiteral("100"));
        model.calculate();
        // Short now: 100 + 2.5 × 2 = 105.
        QCOMPARE(model.results().value(QStringLiteral("stopPrice")).toDouble(), 105.0);
        model.reset();
        // Reset returns the direction to long as well.
        QVERIFY(model.isLong());
        QVERIFY(!model.hasResult());
    }

    void fixedRiskStartsAndResetsAtTwoPercent()
    {
        FixedRiskModel model;
        // The fourth field starts at 2, unlike the other three.
        QCOMPARE(model.fields(), (QStringList{"", "", "", "2"}));
        QSignalSpy refused(&model, &CalculatorModel::refused);
        model.setField(3, QString());
        model.calculate();
        QCOMPARE(refused.size(), 1);
        // This refusal carries an empty key and a ready message as its second argument.
        QCOMPARE(refused.at(0).at(0).toString(), QString());
        QCOMPARE(refused.at(0).at(1).toString(), QStringLiteral("请正确填写所有字段"));
        model.reset();
        QCOMPARE(model.field(3), QStringLiteral("2"));
        model.setField(0, QStringLiteral("10000"));
        model.setField(1, QStringLiteral("20"));
        model.setField(2, QStringLiteral("19"));
        model.calculate();
        // 200 matches 10000 × 2% ÷ (20 − 19).
        QCOMPARE(model.results().value(QStringLiteral("sharesText")).toString(), QStringLiteral("200"));
    }

    void formatsForTheScreens()
    {
        QCOMPARE(CalcFormat::fixed(QVariant(), 2), QStringLiteral("--"));
        // Rounds half up at the chosen number of decimals.
        QCOMPARE(CalcFormat::fixed(0.125, 2), QStringLiteral("0.13"));
        // A tiny negative keeps its minus sign after rounding to zero.
        QCOMPARE(CalcFormat::fixed(-0.001, 2), QStringLiteral("-0.00"));
        QCOMPARE(CalcFormat::percent(0.125, 2), QStringLiteral("12.50%"));
        QCOMPARE(CalcFormat::percent(0.4545, 1), QStringLiteral("45.5%"));
        QCOMPARE(CalcFormat::percent(-1.0, 1), QStringLiteral("-100.0%"));
    }
};

QTEST_GUILESS_MAIN(TestCalculatorModels)
#include "tst_calculator_models.moc"
