/*
 * Tests InputDialogModel without a window: confirm trims the entry and either emits accepted with
 * the trimmed text and returns true, or shows the empty error and returns false. setText hides a
 * shown error, reset starts over with a new text and no error, and cancel emits cancelled alone.
 * QSignalSpy counts also fix how many notifications each step sends.
 */
#include "ui/controls/input_dialog_model.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

// The one-line input dialog's logic: trimmed answers, the blank-entry error and its
// clearing, cancel.
class TestInputDialogModel : public QObject
{
    Q_OBJECT

private slots:
    void confirmAnswersTheTrimmedEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("answer");
        QTest::newRow("word-with-spaces") << QStringLiteral("  家庭账本  ") << true << QStringLiteral("家庭账本");
        QTest::newRow("inner-spaces-kept") << QStringLiteral(" a  b ") << true << QStringLiteral("a  b");
        QTest::newRow("tabs-and-newlines") << QStringLiteral("\t名字\n") << true << QStringLiteral("名字");
        QTest::newRow("three-spaces") << QStringLiteral("   ") << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
        // QString::trimmed treats tabs, newlines and the ideographic space U+3000 as whitespace,
        // so an entry of only these is blank.
        QTest::newRow("ideographic-space") << QStringLiteral("\u3000") << false << QString();
    }
    void confirmAnswersTheTrimmedEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, accepted);
        QFETCH(QString, answer);

        InputDialogModel model;
        // The error text shown is exactly the one given here, as checked below.
        model.setEmptyError(QStringLiteral("请输入名称"));
        model.setText(entry);
        // Created after setText, so only confirm's emission is counted.
        QSignalSpy acceptedSpy(&model, &InputDialogModel::accepted);
        QCOMPARE(model.confirm(), accepted);
        QCOMPARE(acceptedSpy.size(), accepted ? 1 : 0);
        if (accepted) {
            QCOMPARE(acceptedSpy.first().first().toString(), answer);
            QVERIFY(!model.errorShown());
        } else {
            // The dialog stays open with the error under the field.
            QVERIFY(model.errorShown());
            QCOMPARE(model.errorText(), QStringLiteral("请输入名称"));
        }
    }

    void typingClearsAShownError()
    {
        InputDialogModel model;
        model.setEmptyError(QStringLiteral("empty"));
        // errorShownChanged fires once when confirm shows the error and once when typing hides it,
        // hence the counts 1 and 2.
        QSignalSpy errorSpy(&model, &InputDialogModel::errorShownChanged);
        QVERIFY(!model.confirm());
        QVERIFY(model.errorShown());
        QCOMPARE(errorSpy.size(), 1);

        model.setText(QStringLiteral("a"));
        QVERIFY(!model.errorShown());
        QCOMPARE(model.errorText(), QString());
        QCOMPARE(errorSpy.size(), 2);

        // Without a shown error a change changes nothing about it.
        model.setText(QStringLiteral("ab"));
        // setText emits errorShownChanged only when it hides a shown error.
        QCOMPARE(errorSpy.size(), 2);

        QSignalSpy acceptedSpy(&model, &InputDialogModel::accepted);
        QVERIFY(model.confirm());
        QCOMPARE(acceptedSpy.first().first().toString(), QStringLiteral("ab"));
    }

    void initialValueUnchangedIsAnsweredTrimmed()
    {
        InputDialogModel model;
        // reset stores the value untrimmed; trimming happens only in confirm.
        model.reset(QStringLiteral(" 旅行 "));
        QCOMPARE(model.text(), QStringLiteral(" 旅行 "));
        QSignalSpy acceptedSpy(&model, &InputDialogModel::accepted);
        QVERIFY(model.confirm());
        QCOMPARE(acceptedSpy.first().first().toString(), QStringLiteral("旅行"));
    }

    void hiddenEntryIsAnsweredAsTyped()
    {
        // Hiding is the field's business; the answer is the entry as typed, trimmed.
        InputDialogModel model;
        model.setText(QStringLiteral(" sk-abc def "));
        QSignalSpy acceptedSpy(&model, &InputDialogModel::accepted);
        QVERIFY(model.confirm());
        QCOMPARE(acceptedSpy.first().first().toString(), QStringLiteral("sk-abc def"));
    }

    void cancelAfterTypingAnswersNothing()
    {
        InputDialogModel model;
        model.setText(QStringLiteral("typed"));
        QSignalSpy acceptedSpy(&model, &InputDialogModel::accepted);
        QSignalSpy cancelledSpy(&model, &InputDialogModel::cancelled);
        // Cancel emits cancelled even with text in the field, and never accepted.
        model.cancel();
        QCOMPARE(cancelledSpy.size(), 1);
        QCOMPARE(acceptedSpy.size(), 0);
    }

    void resetStartsOverWithoutError()
    {
        InputDialogModel model;
        QVERIFY(!model.confirm());
        QVERIFY(model.errorShown());
        // reset clears a shown error as well as setting the text.
        model.reset(QStringLiteral("x"));
        QVERIFY(!model.errorShown());
        QCOMPARE(model.text(), QStringLiteral("x"));
    }

    void trimmedAnswerOfNothingIsNone()
    {
        // The static helper behind confirm: a blank entry gives nullopt, anything else its trimmed
        // text.
        QCOMPARE(InputDialogModel::trimmedAnswer(QStringLiteral(" \n ")), std::nullopt);
        QCOMPARE(InputDialogModel::trimmedAnswer(QStringLiteral(" x ")), std::optional<QString>(QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestInputDialogModel)
#include "tst_input_dialog_model.moc"
