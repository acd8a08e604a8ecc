/*
 * Checks how category names map to glyphs of the Material Icons font. Each built-in name must give
 * its own glyph name and code point, and any other name falls back to the generic "category"
 * glyph. The data table drives one check per name, covering the font family, the one-character
 * text and whether the icon follows text direction. Separate slots test mirroring in right-to-left
 * layouts and that no two built-in names share a code point.
 */
#include "core/utils/category_icons.h"

#include <QSet>
#include <QTest>

using namespace tarnu;

class TestCategoryIcons : public QObject
{
    Q_OBJECT

private slots:
    void builtInNamesHaveTheirGlyph_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("glyph");
        // The code point is the glyph's position in the icon font, and text() must be exactly that
        // character.
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("餐饮美食") << "餐饮美食"
                                  << "restaurant" << 0xE56Cu;
        QTest::newRow("服饰装扮") << "服饰装扮"
                                  << "checkroom" << 0xF19Eu;
        QTest::newRow("日用百货") << "日用百货"
                                  << "shopping_bag" << 0xF1CCu;
        QTest::newRow("家居家装") << "家居家装"
                                  << "chair" << 0xEFEDu;
        QTest::newRow("数码电器") << "数码电器"
                                  << "devices" << 0xE1B1u;
        QTest::newRow("运动户外") << "运动户外"
                                  << "sports_soccer" << 0xEA2Fu;
        QTest::newRow("美容美发") << "美容美发"
                                  << "face_retouching_natural" << 0xEF4Eu;
        QTest::newRow("母婴亲子") << "母婴亲子"
                                  << "child_care" << 0xEB41u;
        QTest::newRow("宠物") << "宠物"
                              << "pets" << 0xE91Du;
        QTest::newRow("交通出行") << "交通出行"
                                  << "directions_bus" << 0xE530u;
        QTest::newRow("爱车养车") << "爱车养车"
                                  << "directions_car" << 0xE531u;
        QTest::newRow("住房物业") << "住房物业"
                                  << "home" << 0xE88Au;
        QTest::newRow("酒店旅游") << "酒店旅游"
                                  << "hotel" << 0xE53Au;
        QTest::newRow("文化休闲") << "文化休闲"
                                  << "movie" << 0xE02Cu;
        QTest::newRow("教育培训") << "教育培训"
                                  << "school" << 0xE80Cu;
        QTest::newRow("医疗健康") << "医疗健康"
                                  << "local_hospital" << 0xE548u;
        QTest::newRow("生活服务") << "生活服务"
                                  << "build" << 0xE869u;
        QTest::newRow("公共服务") << "公共服务"
                                  << "account_balance" << 0xE84Fu;
        QTest::newRow("商业服务") << "商业服务"
                                  << "business_center" << 0xEB3Fu;
        QTest::newRow("公益捐赠") << "公益捐赠"
                                  << "volunteer_activism" << 0xEA70u;
        QTest::newRow("互助保障") << "互助保障"
                                  << "handshake" << 0xEBCBu;
        QTest::newRow("投资理财") << "投资理财"
                                  << "trending_up" << 0xE8E5u;
        QTest::newRow("保险") << "保险"
                              << "shield" << 0xE9E0u;
        QTest::newRow("信用借还") << "信用借还"
                                  << "credit_card" << 0xE870u;
        QTest::newRow("充值缴费") << "充值缴费"
                                  << "bolt" << 0xEA0Bu;
        QTest::newRow("收入") << "收入"
                              << "savings" << 0xE2EBu;
        QTest::newRow("转账红包") << "转账红包"
                                  << "card_giftcard" << 0xE8F6u;
        QTest::newRow("亲友代付") << "亲友代付"
                                  << "group" << 0xE7EFu;
        QTest::newRow("账户存取") << "账户存取"
                                  << "account_balance_wallet" << 0xE850u;
        QTest::newRow("退款") << "退款"
                              << "replay" << 0xE042u;
        QTest::newRow("其他") << "其他"
                              << "keyboard_control" << 0xE5D3u;
        // This name gets the same fallback glyph as unknown names, which is why glyphsAreDistinct
        // leaves it out.
        QTest::newRow("设置") << "设置"
                              << "category" << 0xE574u;
        // Names must match exactly. A name not in the table, an empty name, or a built-in name
        // with a leading or trailing space all get the fallback, with no trimming.
        QTest::newRow("user category") << "咖啡"
                                       << "category" << 0xE574u;
        QTest::newRow("empty") << ""
                               << "category" << 0xE574u;
        QTest::newRow("trailing blank") << "餐饮美食 "
                                        << "category" << 0xE574u;
        QTest::newRow("leading blank") << " 保险"
                                       << "category" << 0xE574u;
    }

    void builtInNamesHaveTheirGlyph()
    {
        QFETCH(QString, name);
        QFETCH(QString, glyph);
        QFETCH(uint, codePoint);
        const auto icon = getCategoryIconData(name);
        QCOMPARE(icon.glyphName, glyph);
        QCOMPARE(icon.codePoint, codePoint);
        QCOMPARE(icon.fontFamily, QStringLiteral("Material Icons"));
        // char16_t(codePoint) is enough because every code point in the table is below 0x10000, so
        // one UTF-16 unit holds it.
        QCOMPARE(icon.text(), QString(QChar(char16_t(codePoint))));
        // Only trending_up is marked to follow text direction; every other row expects false.
        QCOMPARE(icon.matchTextDirection, glyph == QLatin1String("trending_up"));
    }

    void onlyTheRisingTrendIsMirrored()
    {
        const auto trend = getCategoryIconData(QStringLiteral("投资理财"));
        // mirroredFor is true only for an icon that follows text direction when the layout runs
        // right-to-left; the 退款 icon never mirrors.
        QVERIFY(trend.mirroredFor(Qt::RightToLeft));
        QVERIFY(!trend.mirroredFor(Qt::LeftToRight));
        QVERIFY(!getCategoryIconData(QStringLiteral("退款")).mirroredFor(Qt::RightToLeft));
    }

    void glyphsAreDistinct()
    {
        // The 31 built-in names, leaving out 设置, which shares the fallback glyph.
        const QStringList names{"餐饮美食", "服饰装扮", "日用百货", "家居家装", "数码电器", "运动户外", "美容美发",
                                "母婴亲子", "宠物",     "交通出行", "爱车养车", "住房物业", "酒店旅游", "文化休闲",
                                "教育培训", "医疗健康", "生活服务", "公共服务", "商业服务", "公益捐赠", "互助保障",
                                "投资理财", "保险",     "信用借还", "充值缴费", "收入",     "转账红包", "亲友代付",
                                "账户存取", "退款",     "其他"};
        QSet<uint> codePoints;
        for (const QString &name : names)
            codePoints.insert(getCategoryIconData(name).codePoint);
        // Adding the fallback's code point and expecting 32 entries proves that no two built-in
        // names share a glyph and that none of them uses the fallback.
        codePoints.insert(getCategoryIconData(QString()).codePoint);
        QCOMPARE(codePoints.size(), names.size() + 1);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, since these lookups need no widgets.
QTEST_GUILESS_MAIN(TestCategoryIcons)
#include "tst_category_icons.moc"
