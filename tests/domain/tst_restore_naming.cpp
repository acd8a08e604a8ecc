/*
 * Table-driven test of RestoreNaming::resolve, which takes a name and a predicate telling whether
 * a candidate is taken. The cases show the order of candidates: the name itself, then name(恢复),
 * then name(恢复2). The first free one is returned, and the call counter checks that no candidate is
 * tested after it.
 */
#include "domain/restore_naming.h"

#include <QSet>
#include <QTest>

using namespace tarnu;

class TestRestoreNaming : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("tries");

        QTest::newRow("free") << QStringLiteral("旅行") << QStringList{} << QStringLiteral("旅行") << 1;
        QTest::newRow("first-collision") << QStringLiteral("旅行") << QStringList{QStringLiteral("旅行")}
                                         << QStringLiteral("旅行(恢复)") << 2;
        QTest::newRow("second-collision") << QStringLiteral("旅行")
                                          << QStringList{QStringLiteral("旅行"), QStringLiteral("旅行(恢复)")}
                                          << QStringLiteral("旅行(恢复2)") << 3;
        // "A(恢复)" is free even though "A(恢复2)" is taken, so candidates are tried in order and the
        // earliest gap wins.
        QTest::newRow("gap-is-used") << QStringLiteral("A")
                                     << QStringList{QStringLiteral("A"), QStringLiteral("A(恢复2)")}
                                     << QStringLiteral("A(恢复)") << 2;
        // "A" and "a " differ from "a", so the name is free on the first try; a candidate is taken
        // only on an exact match.
        QTest::newRow("exact-match-only") << QStringLiteral("a") << QStringList{QStringLiteral("A"), QStringLiteral("a ")}
                                          << QStringLiteral("a") << 1;
    }

    void resolve()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QFETCH(int, tries);

        const QSet<QString> takenSet(taken.cbegin(), taken.cend());
        int calls = 0;
        // Counts predicate calls so `tries` proves how many candidates were tested.
        const QString result = RestoreNaming::resolve(name, [&](const QString &candidate) {
            ++calls;
            return takenSet.contains(candidate);
        });
        QCOMPARE(result, expected);
        QCOMPARE(calls, tries);
    }
};

QTEST_GUILESS_MAIN(TestRestoreNaming)
#include "tst_restore_naming.moc"
