/*
 * Checks FontSizeLevel's name conversions and DisplayPrefs, a QObject holding one font size level
 * that signals only when the level changes.
 */
#include "core/models/display_prefs.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

class TestDisplayPrefs : public QObject
{
    Q_OBJECT

private slots:
    void fromName_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<FontSizeLevel>("level");
        QTest::newRow("small") << std::optional(QStringLiteral("small")) << FontSizeLevel::small;
        QTest::newRow("standard") << std::optional(QStringLiteral("standard")) << FontSizeLevel::standard;
        QTest::newRow("large") << std::optional(QStringLiteral("large")) << FontSizeLevel::large;
        // fromName matches exactly. Another case, surrounding blanks, an empty string or no string
        // at all all fall back to standard.
        QTest::newRow("other case") << std::optional(QStringLiteral("Large")) << FontSizeLevel::standard;
        QTest::newRow("blank around") << std::optional(QStringLiteral(" large")) << FontSizeLevel::standard;
        QTest::newRow("empty") << std::optional(QString()) << FontSizeLevel::standard;
        QTest::newRow("none") << std::optional<QString>() << FontSizeLevel::standard;
    }

    void fromName()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(FontSizeLevel, level);
        QCOMPARE(FontSizeLevelX::fromName(name), level);
    }

    void namesRoundTrip()
    {
        for (auto level : {FontSizeLevel::small, FontSizeLevel::standard, FontSizeLevel::large})
            QCOMPARE(FontSizeLevelX::fromName(FontSizeLevelX::name(level)), level);
        // toString gives the type-qualified form, unlike name, whose plain form is what fromName
        // reads back.
        QCOMPARE(FontSizeLevelX::toString(FontSizeLevel::large), QStringLiteral("FontSizeLevel.large"));
    }

    void notifiesOnlyOnChange()
    {
        DisplayPrefs prefs;
        // A default-built DisplayPrefs starts at standard, so setting standard again must stay
        // silent.
        QCOMPARE(prefs.fontSize(), FontSizeLevel::standard);
        QSignalSpy spy(&prefs, &DisplayPrefs::fontSizeChanged);
        prefs.setFontSize(FontSizeLevel::standard);
        QCOMPARE(spy.count(), 0);
        prefs.setFontSize(FontSizeLevel::large);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs.fontSize(), FontSizeLevel::large);
        prefs.setFontSize(FontSizeLevel::large);
        QCOMPARE(spy.count(), 1);
    }

    void propertyIsReadableByName()
    {
        DisplayPrefs prefs(FontSizeLevel::small);
        QSignalSpy spy(&prefs, &DisplayPrefs::fontSizeChanged);
        // A write by property name must change the value and emit fontSizeChanged once, just as
        // setFontSize does.
        QVERIFY(prefs.setProperty("fontSize", QVariant::fromValue(FontSizeLevel::large)));
        QCOMPARE(prefs.property("fontSize").value<FontSizeLevel>(), FontSizeLevel::large);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDisplayPrefs)
#include "tst_display_prefs.moc"
