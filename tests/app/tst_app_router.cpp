/*
 * Checks the static route table and the navigation state kept by AppRouter. Each route must have a
 * unique name and full path, belong to the branch its path maps to, and have a segment that agrees
 * with its path. A router built from a platform path opens on one branch and builds only that
 * branch. Switching branches returns each tab to where it was left, unless a reset to the branch
 * root is asked for.
 */
#include "app/router/app_router.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

class TestAppRouter : public QObject
{
    Q_OBJECT

private slots:
    void tableIsConsistent()
    {
        const auto &routes = AppRouter::routes();
        QSet<QString> names, paths;
        for (const auto &route : routes) {
            QVERIFY2(!names.contains(route.name), qPrintable(route.name));
            QVERIFY2(!paths.contains(route.fullPath), qPrintable(route.fullPath));
            names.insert(route.name);
            paths.insert(route.fullPath);
            QCOMPARE(AppRouter::branchOfLocation(route.fullPath), route.branch);
            // A child's segment is the last piece of its path; roots carry their absolute path.
            if (route.segment.startsWith(QLatin1Char('/')))
                QCOMPARE(route.fullPath, route.segment);
            else
                QVERIFY(route.fullPath.endsWith(QLatin1Char('/') + route.segment));
        }
        // The route count is fixed here, so adding or removing a route means updating this number.
        QCOMPARE(routes.size(), 49);
        // Each branch root path has to resolve to a route, or a tab would have nowhere to open.
        for (int branch = 0; branch < AppRouter::branchCount; ++branch)
            QVERIFY(AppRouter::routeByPath(AppRouter::branchRootPath(branch)).has_value());
        // This route carries an empty screen string rather than a screen of its own.
        QCOMPARE(AppRouter::routeByName(QStringLiteral("historyDetail"))->screen, QString());
        QCOMPARE(AppRouter::routeByName(QStringLiteral("savingsPlanDetail"))->extra, RouteExtra::planId);
    }

    void initialLocation_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("branch");
        // An empty or root platform path, and a query with no path, all fall back to "/decision"
        // on branch 0; a path that names a route, such as "/notes", is kept and selects its
        // branch, 3.
        QTest::newRow("root") << "/"
                              << "/decision" << 0;
        QTest::newRow("empty") << ""
                               << "/decision" << 0;
        QTest::newRow("deep-link") << "/notes"
                                   << "/notes" << 3;
        QTest::newRow("empty-path-with-query") << "?x=1"
                                               << "/decision" << 0;
    }

    void initialLocation()
    {
        QFETCH(QString, platform);
        QFETCH(QString, initial);
        QFETCH(int, branch);
        AppRouter router(platform);
        QCOMPARE(router.initialLocation(), initial);
        QCOMPARE(router.currentBranch(), branch);
        // Only the branch the router lands on is built; every other branch stays unbuilt until it
        // is visited.
        QVERIFY(router.branchBuilt(branch));
        for (int other = 0; other < AppRouter::branchCount; ++other) {
            if (other != branch)
                QVERIFY(!router.branchBuilt(other));
        }
    }

    void branchSwitchKeepsWhereATabWasLeft()
    {
        AppRouter router;
        // The spies count branch switches and root resets over the whole sequence below.
        QSignalSpy changed(&router, &AppRouter::currentBranchChanged);
        QSignalSpy reset(&router, &AppRouter::branchResetToRoot);

        router.goBranch(4);
        QCOMPARE(router.location(), QStringLiteral("/accounting"));
        QVERIFY(router.branchBuilt(4));
        router.setBranchLocation(4, QStringLiteral("/accounting/stats"));

        router.goBranch(3);
        router.goBranch(4);
        QCOMPARE(router.location(), QStringLiteral("/accounting/stats"));
        // Three switches: 0 to 4, 4 to 3 and 3 to 4; returning to tab 4 restores its last location
        // rather than resetting it.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(reset.size(), 0);

        router.goBranch(4); // the current tab again: nothing changes
        QCOMPARE(changed.size(), 3);

        // A notification tap opens the plans tab at its root, whatever was pushed there.
        router.goBranch(1);
        router.setBranchLocation(1, QStringLiteral("/plan/savings"));
        router.goBranch(0);
        // The second argument asks for a reset, so tab 1 drops "/plan/savings" and
        // branchResetToRoot fires once, carrying the branch index 1.
        router.goBranch(1, true);
        QCOMPARE(router.location(), QStringLiteral("/plan"));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(reset.first().first().toInt(), 1);

        // The current branch stays 1, and neither signal spy is asked to change.
        router.goBranch(9); // out of range: ignored
        QCOMPARE(router.currentBranch(), 1);
    }
};

// No window is involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestAppRouter)
#include "tst_app_router.moc"
