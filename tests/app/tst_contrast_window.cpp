#include "app/app_composition.h"
#include "app/shell/app_shell_controller.h"
#include "app/startup/cross_client_app_state.h"
#include "core/models/display_prefs.h"
#include "core/models/investment_params.h"
#include "domain/accounting/accounting_service.h"
#include "domain/savings/savings_plan_service.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QColor>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <tuple>

using namespace tarnu;

namespace {

using test::collectCutTexts;
using test::collectShown;
using test::findNamed;
using test::findStack;

// `over` drawn on `under` (opaque), as the eye sees it.
QColor composite(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

// The first ancestor of `item` with a property `name`: the card a text sits on.
QQuickItem *ancestorWith(QQuickItem *item, const char *name)
{
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->property(name).isValid())
            return up;
    }
    return nullptr;
}

struct Pair
{
    QString what;
    QColor text;
    QColor background;
};

} // namespace

// What the window draws as text on its own fills reads at 4.5:1 at least in every
// theme: the sidebar's entries (inactive, hovered and selected), the labels of the
// fixed-risk calculator's pros and cons boxes (white on orange was 2.2:1) and the
// figures of the compound plan's preview (the light teal of the interest on white), the
// shares of the statistics' ranking and the recycle bin's deletion lines.
class TestContrastWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempDatabase> m_database;
    std::unique_ptr<test::AppWindow> m_app;
    AppComposition *m_composition = nullptr;
    QQuickWindow *m_window = nullptr;

    std::unique_ptr<test::ScreenPictures> m_pictures;
    qint64 m_bookId = -1;

    // A tab's root (no screen) or a screen pushed on it.
    QQuickItem *pushOn(int branch, const QString &screen, const QVariantMap &properties = {})
    {
        m_composition->shell()->selectTab(branch);
        QQuickItem *stack = nullptr;
        if (!QTest::qWaitFor([&] { return (stack = findStack(m_window->contentItem(), branch)) != nullptr; }))
            return nullptr;
        QMetaObject::invokeMethod(stack, "popToRoot");
        if (screen.isEmpty()) {
            if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }))
                return nullptr;
            return stack->property("currentItem").value<QQuickItem *>();
        }
        QVariant ignored;
        QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                  Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(screen)),
                                  Q_ARG(QVariant, properties));
        if (!QTest::qWaitFor(
                [&] { return stack->property("depth").toInt() == 2 && !stack->property("busy").toBool(); }))
            return nullptr;
        return stack->property("currentItem").value<QQuickItem *>();
    }

    // The pairs on screen now: the sidebar's and those of the shown screen.
    QList<Pair> pairs(QQuickItem *screen) const
    {
        QQuickItem *fixedRisk = screen;
        QQuickItem *addPlan = screen;
        QList<Pair> found;
        const QColor surface = m_composition->theme()->surface();
        QList<QQuickItem *> labels;
        collectShown(m_window->contentItem(), QStringLiteral("navLabel"), labels);
        for (QQuickItem *label : labels) {
            // The entry's background rectangle under the label, over the sidebar.
            QQuickItem *fill = label->parentItem() ? label->parentItem()->parentItem() : nullptr;
            const QColor under = composite(fill->property("color").value<QColor>(), surface);
            found.append({QStringLiteral("sidebar entry ") + label->property("text").toString(),
                          composite(label->property("color").value<QColor>(), under), under});
        }
        QList<QQuickItem *> boxes;
        collectShown(fixedRisk, QStringLiteral("pairBox"), boxes);
        for (QQuickItem *box : boxes) {
            auto *text = findNamed(box, QStringLiteral("pairText"));
            const QColor fill = box->property("color").value<QColor>();
            found.append({QStringLiteral("fixed-risk box ") + text->property("text").toString().left(8),
                          composite(text->property("color").value<QColor>(), fill), fill});
        }
        // Faded descriptions on their cards (plans hub, theme picker).
        QList<QQuickItem *> descriptions;
        collectShown(screen, QStringLiteral("planTypeDescription"), descriptions);
        collectShown(screen, QStringLiteral("themeDescription"), descriptions);
        for (QQuickItem *description : descriptions) {
            QQuickItem *card = ancestorWith(description, "fillColor");
            const QColor fill = card->property("fillColor").value<QColor>();
            found.append({QStringLiteral("description ") + description->property("text").toString().left(12),
                          composite(description->property("color").value<QColor>(), fill), fill});
        }
        // The statistics' shares on the cell's surface, the recycle bin's deletion
        // lines on their cards.
        QList<QQuickItem *> shares;
        collectShown(screen, QStringLiteral("rankShare"), shares);
        for (QQuickItem *share : shares)
            found.append({QStringLiteral("ranking share ") + share->property("text").toString(),
                          composite(share->property("color").value<QColor>(), surface), surface});
        // The statistics' range and kind labels on the header or on their chip.
        QList<QQuickItem *> headerLabels;
        collectShown(screen, QStringLiteral("statsHeaderLabel"), headerLabels);
        for (QQuickItem *label : headerLabels) {
            const QColor chip = label->parentItem()->property("color").value<QColor>();
            const QColor under = chip.isValid() ? composite(chip, surface) : surface;
            found.append({QStringLiteral("statistics header ") + label->property("text").toString(),
                          composite(label->property("color").value<QColor>(), under), under});
        }
        QList<QQuickItem *> lines;
        collectShown(screen, QStringLiteral("deletionLine"), lines);
        for (QQuickItem *line : lines) {
            const QColor fill = ancestorWith(line, "fillColor")->property("fillColor").value<QColor>();
            found.append({QStringLiteral("deletion line ") + line->property("text").toString(),
                          composite(line->property("color").value<QColor>(), fill), fill});
        }
        QList<QQuickItem *> figures;
        collectShown(addPlan, QStringLiteral("previewValue"), figures);
        collectShown(addPlan, QStringLiteral("previewPeriods"), figures);
        for (QQuickItem *figure : figures) {
            QQuickItem *card = ancestorWith(figure, "fillColor");
            const QColor fill = card->property("fillColor").value<QColor>();
            found.append({QStringLiteral("preview figure ") + figure->property("text").toString(),
                          composite(figure->property("color").value<QColor>(), fill), fill});
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        m_database = std::make_unique<test::TempDatabase>();
        // Bills whose categories the statistics rank, among them long names in English.
        AccountingService accounting;
        m_bookId = accounting.createAccountBook(QStringLiteral("Home")).id;
        const QList<std::pair<QString, double>> bills{{QStringLiteral("餐饮美食"), 420.5},
                                                      {QStringLiteral("交通出行"), 86},
                                                      {QStringLiteral("日用百货"), 129.9},
                                                      {QStringLiteral("Children's after-school classes"), 300}};
        for (const auto &[category, amount] : bills)
            accounting.createBillRecord(m_bookId, -1, category, QStringLiteral("🍚"), amount, true, QString());
        // A plan in the recycle bin.
        SavingsPlanService savings;
        savings.deletePlan(savings.createPlan(QStringLiteral("Travel fund"), 20000).id);
        m_app = std::make_unique<test::AppWindow>();
        QVERIFY(m_app->open({.size = QSize(1100, 800), .show = false}));
        m_window = m_app->window();
        m_composition = &m_app->composition();
        m_pictures = std::make_unique<test::ScreenPictures>(m_window, *m_composition, QStringLiteral("look"));
    }

    void cleanupTestCase()
    {
        m_pictures.reset();
        m_app.reset();
        m_database.reset();
    }

    void textsReadInEveryTheme_data()
    {
        QTest::addColumn<QString>("mode");
        for (const QString &mode : m_composition->theme()->modeNames())
            QTest::newRow(qPrintable(mode)) << mode;
    }

    void textsReadInEveryTheme()
    {
        QFETCH(QString, mode);
        m_composition->theme()->setThemeByName(mode);
        // A plan whose preview shows its figures.
        const InvestmentParams params{100000, 24000, 6, 300, false, false, true};
        const QList<std::tuple<int, QString, QVariantMap, int>> screens{
            {0, QStringLiteral("FixedRiskPage"), {}, 6 + 2}, // the entries and the two boxes
            {1,
             QStringLiteral("AddPlanPage"),
             {{QStringLiteral("initialParams"), QVariant::fromValue(params)}},
             6 + 4}, // the entries, three figures and the periods
            {4,
             QStringLiteral("AccountingStatsPage"),
             {{QStringLiteral("accountBookId"), m_bookId}, {QStringLiteral("accountBookName"), QStringLiteral("Home")}},
             6 + 4 + 5}, // the entries, the shares of four categories and the header's labels
            {5, QStringLiteral("RecycleBinPage"), {}, 6 + 1}, // the entries and the plan's deletion line
        };
        for (const auto &[branch, name, properties, count] : screens) {
            auto *screen = pushOn(branch, name, properties);
            QVERIFY2(screen, qPrintable(name));
            QVERIFY(test::settled(m_window, *m_composition));
            // The screens that load show their rows first.
            QTRY_COMPARE(pairs(screen).size(), count);
            // The sidebar's colours ease to a new selection: wait until every pair
            // reads, then say which does not.
            const auto unreadable = [&, screen = screen] {
                QStringList low;
                for (const Pair &pair : pairs(screen)) {
                    const double ratio = contrastRatio(pair.text, pair.background);
                    if (ratio < 4.5)
                        low << QStringLiteral("%1: %2 on %3 is %4:1")
                                   .arg(pair.what, pair.text.name(), pair.background.name())
                                   .arg(ratio, 0, 'f', 2);
                }
                return low;
            };
            if (!QTest::qWaitFor([&] { return unreadable().isEmpty(); }))
                QFAIL(qPrintable(unreadable().join(QStringLiteral("; "))));
        }
        m_composition->theme()->setThemeByName(QStringLiteral("lightWhite"));
    }

    // A screen that stays shown while the theme changes (the theme picker itself, a
    // tab's root) takes the new colours: its faded descriptions keep reading at 4.5:1
    // in every theme, not the colour worked out for the theme it was opened in.
    void shownScreensFollowAThemeChange_data()
    {
        QTest::addColumn<int>("branch");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("descriptions");
        QTest::newRow("plans hub") << 1 << QString() << 3;
        QTest::newRow("theme picker") << 5 << QStringLiteral("ThemePickerPage")
                                      << int(m_composition->theme()->modeNames().size());
    }

    void shownScreensFollowAThemeChange()
    {
        QFETCH(int, branch);
        QFETCH(QString, screen);
        QFETCH(int, descriptions);
        m_composition->theme()->setThemeByName(QStringLiteral("lightWhite"));
        auto *page = pushOn(branch, screen);
        QVERIFY(page);
        QVERIFY(test::settled(m_window, *m_composition));
        const int sidebar = 6;
        QCOMPARE(pairs(page).size(), sidebar + descriptions);
        for (const QString &mode : m_composition->theme()->modeNames()) {
            m_composition->theme()->setThemeByName(mode);
            // The theme's colours ease in: look once they are the new theme's.
            QVERIFY(test::settled(m_window, *m_composition));
            const auto unreadable = [&] {
                QStringList low;
                for (const Pair &pair : pairs(page)) {
                    const double ratio = contrastRatio(pair.text, pair.background);
                    if (ratio < 4.5)
                        low << QStringLiteral("%1 in %2: %3 on %4 is %5:1")
                                   .arg(pair.what, mode, pair.text.name(), pair.background.name())
                                   .arg(ratio, 0, 'f', 2);
                }
                return low;
            };
            if (!QTest::qWaitFor([&] { return unreadable().isEmpty(); }))
                QFAIL(qPrintable(unreadable().join(QStringLiteral("; "))));
        }
        m_composition->theme()->setThemeByName(QStringLiteral("lightWhite"));
    }

    // In English at the largest font in an 800 px window, the long texts of the plans
    // hub, the theme picker and the statistics' ranking wrap and are shown whole (the
    // compound plan's "See how regular investing and ...", the almond yellow theme's
    // description and "Food & dini..." were cut).
    void longTextsAreShownWhole_data()
    {
        QTest::addColumn<int>("branch");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("rankedCategories");
        QTest::newRow("plans hub") << 1 << QString() << 0;
        QTest::newRow("theme picker") << 5 << QStringLiteral("ThemePickerPage") << 0;
        QTest::newRow("fixed-risk calculator") << 0 << QStringLiteral("FixedRiskPage") << 0;
        QTest::newRow("statistics ranking") << 4 << QStringLiteral("AccountingStatsPage") << 4;
    }

    void longTextsAreShownWhole()
    {
        QFETCH(int, branch);
        QFETCH(QString, screen);
        QFETCH(int, rankedCategories);
        m_window->resize(800, 600);
        m_composition->language()->setLanguageByName(QStringLiteral("english"));
        m_composition->displayPrefs()->setFontSize(FontSizeLevel::large);
        QVariantMap properties;
        if (rankedCategories > 0)
            properties = {{QStringLiteral("accountBookId"), m_bookId}, {QStringLiteral("accountBookName"), "Home"}};
        auto *page = pushOn(branch, screen, properties);
        QVERIFY(page);
        QVERIFY(test::settled(m_window, *m_composition));
        if (rankedCategories > 0) {
            QList<QQuickItem *> names;
            const auto ranked = [&] {
                names.clear();
                collectShown(page, QStringLiteral("rankName"), names);
                return names.size();
            };
            QTRY_COMPARE(ranked(), rankedCategories);
            QVERIFY(test::settled(m_window, *m_composition));
            QVERIFY(std::any_of(names.cbegin(), names.cend(), [](QQuickItem *name) {
                return name->property("text").toString() == QStringLiteral("Food & dining");
            }));
        }
        // The theme cards keep one height for every description, so the strips and
        // names of a row line up when one description takes a line more.
        QList<QQuickItem *> descriptions;
        collectShown(page, QStringLiteral("themeDescription"), descriptions);
        QStringList heights;
        for (QQuickItem *description : descriptions)
            heights << QString::number(description->height());
        heights.removeDuplicates();
        QStringList cut;
        collectCutTexts(page, cut);
        const QString name = screen.isEmpty() ? QStringLiteral("PlanPage") : screen;
        m_pictures->take(name + QStringLiteral("_800_english"));
        if (rankedCategories > 0) {
            // The ranking lies below the fold: a second picture shows it.
            auto *content = page->property("content").value<QQuickItem *>();
            QVERIFY(content);
            content->setProperty("contentY",
                                 std::max(0.0, content->property("contentHeight").toReal() - content->height()));
            m_pictures->take(name + QStringLiteral("_800_english_ranking"));
        }
        m_composition->displayPrefs()->setFontSize(FontSizeLevel::standard);
        m_composition->language()->setLanguageByName(QStringLiteral("simplifiedChinese"));
        m_window->resize(1100, 800);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
        QVERIFY2(heights.size() <= 1, qPrintable(heights.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestContrastWindow)
#include "tst_contrast_window.moc"
