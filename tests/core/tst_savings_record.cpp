/*
 * Checks the savings plan value types: entry types map to and from their stored names, copyWith
 * replaces only the fields it is given, and equality and hashing of records, summaries and entries
 * agree and tell an empty note from no note.
 */
#include "core/models/savings_plan.h"

#include <QTest>

#include <limits>

using namespace tarnu;

class TestSavingsRecord : public QObject
{
    Q_OBJECT

private slots:
    // Only the exact lower-case withdrawal is expected to read as withdrawal; a different case, an
    // empty string and no value all fall back to deposit.
    void entryTypeNames_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("withdrawal");
        QTest::newRow("withdrawal") << std::optional<QString>(QStringLiteral("withdrawal")) << true;
        QTest::newRow("deposit") << std::optional<QString>(QStringLiteral("deposit")) << false;
        QTest::newRow("capitalised") << std::optional<QString>(QStringLiteral("Withdrawal")) << false;
        QTest::newRow("empty") << std::optional<QString>(QString()) << false;
        QTest::newRow("none") << std::optional<QString>() << false;
    }

    void entryTypeNames()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, withdrawal);
        // Round-trips fromName through name, so a row passes only if fromName picks withdrawal for
        // exactly the withdrawal row.
        QCOMPARE(SavingsEntryTypeX::name(SavingsEntryTypeX::fromName(name)),
                 withdrawal ? QStringLiteral("withdrawal") : QStringLiteral("deposit"));
    }

    void entryTypeText()
    {
        QCOMPARE(SavingsEntryTypeX::name(SavingsEntryType::withdrawal), QStringLiteral("withdrawal"));
        QCOMPARE(SavingsEntryTypeX::toString(SavingsEntryType::deposit), QStringLiteral("SavingsEntryType.deposit"));
        QString printed;
        // Streaming the enum to QDebug is expected to print the same text as toString; trimmed
        // drops the trailing space QDebug adds.
        QDebug(&printed) << SavingsEntryType::withdrawal;
        QCOMPARE(printed.trimmed(), QStringLiteral("SavingsEntryType.withdrawal"));
    }

    void copyWithKeepsTheRest()
    {
        SavingsPlanRecord plan{0, QStringLiteral("Holiday"), 5000, 10, 20, true, true, 30};
        // Passing nullopt for the name keeps Holiday, while createdAt 10, both flags and deletedAt
        // 30 are copied over unchanged.
        const auto copy = plan.copyWith(5, std::nullopt, 6000.0, 99);
        QCOMPARE(copy.id, 5);
        QCOMPARE(copy.name, QStringLiteral("Holiday"));
        QCOMPARE(copy.targetAmount, 6000.0);
        QCOMPARE(copy.updatedAt, 99);
        QCOMPARE(copy.createdAt, 10);
        QVERIFY(copy.isPinned && copy.isDeleted);
        QCOMPARE(copy.deletedAt, std::optional<qint64>(30));

        const SavingsPlanEntry entry{0, 5, SavingsEntryType::withdrawal, 12.5, QStringLiteral("n"), 100, 101, 102};
        // A nullopt second argument keeps updatedAt 102 instead of stamping a new time; passing
        // 200 replaces it.
        const auto stored = entry.copyWith(9, std::nullopt);
        QCOMPARE(stored.id, 9);
        QCOMPARE(stored.updatedAt, 102);
        QCOMPARE(stored.copyWith(std::nullopt, 200).updatedAt, 200);
        QVERIFY(stored.isWithdrawal());
    }

    void equalityAndHash()
    {
        const SavingsPlanRecord plan{1, QStringLiteral("A"), 100, 1, 2, false, false, std::nullopt};
        SavingsPlanSummary a{plan, 0, 0, std::nullopt};
        SavingsPlanSummary b{plan, 0, 0, std::nullopt};
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));
        b.lastEntryAt = 5;
        QVERIFY(a != b);
        auto nan = plan;
        // A NaN target amount makes a record unequal to itself, because the double is compared as
        // is.
        nan.targetAmount = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(nan != nan);
        const SavingsPlanEntry e1{1, 1, SavingsEntryType::deposit, 10, std::nullopt, 1, 1, 1};
        auto e2 = e1;
        // An unchanged copy must hash the same as its source.
        QCOMPARE(qHash(e1), qHash(e2));
        e2.note = QString();
        QVERIFY(e1 != e2); // an empty note is not no note
    }
};

QTEST_GUILESS_MAIN(TestSavingsRecord)
#include "tst_savings_record.moc"
