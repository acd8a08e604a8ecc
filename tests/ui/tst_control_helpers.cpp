#include "core/models/display_prefs.h"
#include "ui/controls/display_prefs_scope.h"
#include "ui/controls/drop_shadow.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarnu;

// The text scale every control sizes its texts by, and the soft shadow under dialogs,
// sheets and snack bars.
class TestControlHelpers : public QObject
{
    Q_OBJECT

private slots:
    void textScaleFollowsTheFontLevel_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<double>("scale");
        QTest::newRow("small") << QStringLiteral("small") << 0.9;
        QTest::newRow("standard") << QStringLiteral("standard") << 1.0;
        QTest::newRow("large") << QStringLiteral("large") << 1.15;
        QTest::newRow("unknown-is-standard") << QStringLiteral("huge") << 1.0;
    }
    void textScaleFollowsTheFontLevel()
    {
        QFETCH(QString, level);
        QFETCH(double, scale);
        QCOMPARE(DisplayPrefsScope::textScaleOfName(level), scale);

        DisplayPrefs prefs;
        DisplayPrefsScope scope(&prefs);
        QSignalSpy changed(&scope, &DisplayPrefsScope::changed);
        prefs.setFontSize(FontSizeLevelX::fromName(level));
        QCOMPARE(scope.textScale(), scale);
        QCOMPARE(scope.fontSizeName(), FontSizeLevelX::name(FontSizeLevelX::fromName(level)));
        // The record notifies only on a change, and so does the scope.
        QCOMPARE(changed.size(), prefs.fontSize() == FontSizeLevel::standard ? 0 : 1);
    }

    void noScopeMeansNoRecord()
    {
        DisplayPrefsScope::setInstance(nullptr);
        QCOMPARE(DisplayPrefsScope::maybePrefs(), nullptr);
        DisplayPrefs prefs;
        DisplayPrefsScope scope(&prefs);
        DisplayPrefsScope::setInstance(&scope);
        QCOMPARE(DisplayPrefsScope::maybePrefs(), &prefs);
        DisplayPrefsScope::setInstance(nullptr);
    }

    void shadowReachesBeyondItsRectangleAndFades()
    {
        const QSizeF card(100, 60);
        const qreal blur = 12;
        const QPointF offset(0, 4);
        const QImage image = DropShadow::render(card, 16, blur, offset, QColor(0, 0, 0, 200));
        DropShadow item;
        item.setBlurRadius(blur);
        item.setOffsetX(offset.x());
        item.setOffsetY(offset.y());
        const qreal margin = item.margin();
        QVERIFY(margin > blur);
        QCOMPARE(image.size(), QSize(int(card.width() + 2 * margin), int(card.height() + 2 * margin)));
        // Under the middle of the card the shadow is at full strength, at the image's
        // corners it has faded out.
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).alpha(), 200);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
        // Pushed down: more shadow below the card than above it.
        const int x = image.width() / 2;
        QVERIFY(image.pixelColor(x, int(margin + card.height() + 4)).alpha() >
                image.pixelColor(x, int(margin - 4)).alpha());
    }

    void shadowOfNothingIsEmpty()
    {
        QVERIFY(DropShadow::render(QSizeF(0, 0), 0, 0, QPointF(), Qt::black).isNull());
        DropShadow item;
        item.setBlurRadius(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(item.blurRadius(), 0.0);
        item.setBlurRadius(1e9);
        QCOMPARE(item.blurRadius(), 64.0);
    }
};

QTEST_MAIN(TestControlHelpers)
#include "tst_control_helpers.moc"
