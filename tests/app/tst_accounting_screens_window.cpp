/*
 * Drives the bookkeeping screens inside the real application window, with a test::TempDatabase and
 * a ScopedClock that reads a test-controlled time, and fails if any screen warning naming one of
 * those screens' QML files is logged. The single test starts the app composition, opens the
 * bookkeeping tab, fills books and bills through AccountingService, then walks the stack from the
 * books grid to a book's detail, its statistics, the time picker, the month picker and the
 * add-bill sheet. At each stop it checks layout numbers and takes a picture. A message handler
 * installed for the duration collects the warnings into a file-level list. The fixture's window
 * and picture pointers are valid only while the inner scope's engine lives.
 */
#include "app/app_composition.h"
#include "app/pages/accounting/stats_line_chart.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "domain/accounting/accounting_service.h"
#include "infrastructure/scheduled/change_counters.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace tarnu;

namespace {

using test::findStack;
using test::IdleWork;

// Filled by collectMessages while the test's handler is installed, and cleared at the start of the
// test so only warnings from this run count.
QStringList screenMessages;

// Only screen warnings whose text contains one of these names fail the test; other screen warnings
// are printed but not kept.
const QStringList ownFiles{QStringLiteral("Accounting"),        QStringLiteral("AccountBook"),
                           QStringLiteral("BillDayCard"),       QStringLiteral("AddBillSheet"),
                           QStringLiteral("MonthPickerDialog"), QStringLiteral("Stats")};

// Replaces the previous handler without chaining to it, so messages that are not screen warnings
// are dropped entirely rather than passed on.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!tarnu::test::isScreenWarning(type, context))
        return;
    // Every screen warning is echoed to stderr, whether or not it belongs to these screens, so
    // unrelated ones stay visible in the log.
    fprintf(stderr, "%s\n", qPrintable(message));
    for (const auto &name : ownFiles) {
        if (message.contains(name)) {
            screenMessages.append(message);
            return;
        }
    }
}

// Parses the text as local time, so the fixed times in the test land on the named local day
// whatever the machine's time zone.
qint64 localMs(const QString &text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toMSecsSinceEpoch();
}

// Calls a QML function by name with zero, one or two QVariant arguments and returns its QVariant
// result. Any other argument count falls to the default branch, leaves ok false, logs the warning
// and returns an invalid QVariant.
QVariant call(QObject *object, const char *function, const QVariantList &args = {})
{
    QVariant result;
    bool ok = false;
    switch (args.size()) {
    case 0:
        // Q_RETURN_ARG of QVariant matches QML functions, whose untyped return value arrives as a
        // QVariant.
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args.at(0)));
        break;
    case 2:
        ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args.at(0)),
                                       Q_ARG(QVariant, args.at(1)));
        break;
    default:
        break;
    }
    // A failed call only warns and does not fail the test; the later checks on its effects catch
    // it.
    if (!ok)
        qWarning() << "call failed:" << function;
    return result;
}

// The books and bills the pictures show, booked at fixed times.
qint64 fillBooks(qint64 &clockMs)
{
    // A separate AccountingService writes to the same database as the running app, so the screens
    // only see the data after AccountingEvents::notifyChanged.
    AccountingService accounting;
    // Sets the shared clockMs that the test's ScopedClock lambda reads by reference, so each
    // following create is stamped with that time.
    const auto at = [&](const QString &time) { clockMs = localMs(time); };
    at(QStringLiteral("2026-01-02 09:00:00"));
    // Only this first book receives bills; its id is what the function returns.
    const qint64 home = accounting.createAccountBook(QStringLiteral("家庭账本")).id;
    // Book names include markup and a long text, so the pictures show how the grid renders them.
    accounting.createAccountBook(QStringLiteral("<b>旅行</b> 基金，一个名字很长很长的账本"));
    accounting.createAccountBook(QStringLiteral("生意"));
    accounting.createAccountBook(QStringLiteral("Pocket money"));
    accounting.createAccountBook(QStringLiteral("装修"));
    struct Bill
    {
        const char *time;
        const char *category;
        double amount;
        bool expense;
        const char *note;
    };
    // The bills run from 2026-02-27 to 2026-03-07. The February bill falls inside the range view,
    // the March bills make up the current month, and no bill lies in 2025 or 2024. The last one
    // carries a very large amount and a category outside the usual ones.
    const QList<Bill> bills{
        {"2026-02-27 19:30:00", "交通出行", 23, true, ""},
        {"2026-03-01 08:05:00", "收入", 15000, false, "三月工资"},
        {"2026-03-05 12:10:00", "餐饮美食", 38.5, true, "<i>午饭</i>"},
        {"2026-03-06 20:00:00", "日用百货", 129.9, true, ""},
        {"2026-03-06 21:15:00", "投资理财", 12345.6, false, "基金分红"},
        {"2026-03-07 07:45:00", "餐饮美食", 12.5, true, "早餐"},
        {"2026-03-07 09:30:00", "咖啡", 150000000, true, "自定义分类的一笔很大的支出"},
    };
    for (const Bill &bill : bills) {
        at(QString::fromLatin1(bill.time));
        // Passes -1 as the second argument and the same icon for every bill; the boolean marks
        // expense against income.
        accounting.createBillRecord(home, -1, QString::fromUtf8(bill.category), QStringLiteral("🍚"), bill.amount,
                                    bill.expense, QString::fromUtf8(bill.note));
    }
    // Leaves the clock where the test started it, so "today" on the screens is 2026-03-07.
    at(QStringLiteral("2026-03-07 12:00:00"));
    return home;
}

} // namespace

// The bookkeeping screens in the real window: no QML warning of theirs may appear.
// With SCREENSHOT_DIR set, pictures of each in a light and a dark theme.
class TestAccountingScreensWindow : public QObject
{
    Q_OBJECT

private:
    // Set inside screensLoadInTheWindow and reset to null once the engine that owns the window is
    // gone.
    QQuickWindow *window = nullptr;
    // Points at a ScreenPictures on the test's stack, so picture() may only be called inside that
    // inner scope.
    test::ScreenPictures *pictures = nullptr;
    int shot = 0;

    // Prefixes a running two-digit counter, so names sort in the order taken: the first is
    // accounting_00_books_empty, the next accounting_01_....
    void picture(const QString &name)
    {
        pictures->take(QStringLiteral("accounting_%1_%2").arg(shot++, 2, 10, QLatin1Char('0')).arg(name));
    }

    // The entry standing in the middle of a wheel that does not wrap ("" when the
    // chosen entry is off the middle).
    static QString middleEntry(QObject *wheel)
    {
        // The script checks contentItem first and then its children for the first one with a
        // contentY and a currentItem. It takes the offset between the current entry's centre and
        // the view's centre in content coordinates, and returns that entry's modelData only when
        // the offset is under 1 px.
        return test::evaluate(
                   wheel,
                   QStringLiteral("(function () {"
                                  "  for (const view of [contentItem].concat(Array.from(contentItem.children))) {"
                                  "    if (!view || view.contentY === undefined || !view.currentItem)"
                                  "      continue;"
                                  "    const entry = view.currentItem;"
                                  "    const off = entry.y + entry.height / 2 - view.contentY - view.height / 2;"
                                  "    return Math.abs(off) < 1 ? String(entry.modelData) : '';"
                                  "  }"
                                  "  return '';"
                                  "})()"))
            .toString();
    }

private slots:
    // Runs before any engine exists, so every control in the test loads with the Basic style.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensLoadInTheWindow()
    {
        test::TempDatabase temp;
        qint64 clockMs = localMs(QStringLiteral("2026-03-07 12:00:00"));
        // The lambda reads clockMs by reference, so changes made later by fillBooks move the app's
        // time too.
        ScopedClock clock([&clockMs] { return clockMs; });
        screenMessages.clear();
        // Kept so the handler can be restored after the inner scope, once the engine's teardown
        // warnings have also been collected.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            auto work = std::make_shared<IdleWork>();
            QQmlApplicationEngine engine;
            AppComposition app(work);
            // The composition is loaded into the engine before Main.qml, and started only after
            // the window is sized and the picture helper exists.
            app.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            window->resize(1211, 780);
            test::ScreenPictures shots(window, app, QStringLiteral("accounting"));
            pictures = &shots;
            app.start();
            // Waits for the composition's state to report ready before touching the shell.
            QTRY_VERIFY(app.state()->ready());

            // Index 4 is the tab checked below to hold the books screen as its stack's root.
            const int tab = 4;
            app.shell()->selectTab(tab);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(window->contentItem(), tab)) != nullptr);
            QObject *page = nullptr;
            QTRY_VERIFY((page = stack->property("currentItem").value<QObject *>()) != nullptr);
            QObject *books = page->property("pageModel").value<QObject *>();
            QVERIFY2(books, "the bookkeeping tab's root is the books screen");
            // Before fillBooks the database has no books, so the first picture is the empty state.
            QTRY_VERIFY(books->property("empty").toBool());
            picture(QStringLiteral("books_empty"));

            const qint64 home = fillBooks(clockMs);
            AccountingEvents::notifyChanged();
            // Waits for the reload triggered by notifyChanged to finish with the five books.
            QTRY_VERIFY(!books->property("loading").toBool() && !books->property("empty").toBool());

            // Columns follow the grid's own width: 4 from 960 px, 3 from 680.
            QObject *grid = page->property("grid").value<QObject *>();
            QVERIFY(grid);
            const qreal pageWidth = page->property("width").toReal();
            // Whatever of the window the page does not occupy; added back so each resize gives the
            // grid the wanted content width.
            const qreal sidebar = window->width() - pageWidth;
            const QList<std::pair<qreal, int>> widths{{960, 4}, {959, 3}, {680, 3}, {679, 2}};
            for (const auto &[contentWidth, columns] : widths) {
                // Adds 32 px to the content width on top of the sidebar. For example, 960 + 32 +
                // sidebar should give a grid contentWidth of exactly 960 and 4 columns, while 959
                // drops to 3.
                window->resize(int(contentWidth + 32 + sidebar), 780);
                QTRY_COMPARE(grid->property("contentWidth").toReal(), contentWidth);
                QCOMPARE(grid->property("columns").toInt(), columns);
                // The cells share the content width plus 12 px: at 960 px and 4 columns each cell
                // is (960 + 12) / 4 = 243 px wide.
                QCOMPARE(qRound(grid->property("cellWidth").toReal() * columns), qRound(contentWidth + 12));
                if (columns == 4 || columns == 2)
                    picture(QStringLiteral("books_%1_columns").arg(columns));
            }
            // Restores a fixed size before the detail pictures, since the loop leaves the window
            // at its narrowest step.
            window->resize(1100, 760);

            // A book: the current month, then a range, then an empty month.
            call(page, "openBook", {home, QStringLiteral("家庭账本")});
            QObject *detailPage = nullptr;
            // The new current item must differ from the books page, which shows the push has
            // reached the detail screen.
            QTRY_VERIFY((detailPage = stack->property("currentItem").value<QObject *>()) != page && detailPage);
            QObject *detail = detailPage->property("detailModel").value<QObject *>();
            QVERIFY(detail);
            QTRY_VERIFY(!detail->property("loading").toBool());
            // The detail opens on the clock's month, 2026-03, shown as 2026.03.
            QCOMPARE(detail->property("title").toString(), QStringLiteral("2026.03"));
            picture(QStringLiteral("book_month"));

            // showRange takes milliseconds as doubles, so the qint64 times are converted before
            // the call.
            QVERIFY(QMetaObject::invokeMethod(detail, "showRange",
                                              Q_ARG(double, double(localMs(QStringLiteral("2026-02-01 00:00:00")))),
                                              Q_ARG(double, double(localMs(QStringLiteral("2026-03-07 00:00:00"))))));
            QTRY_VERIFY(!detail->property("loading").toBool());
            // A range within one year shows the year once, then both days as month.day.
            QCOMPARE(detail->property("title").toString(), QStringLiteral("2026.02.01-03.07"));
            picture(QStringLiteral("book_range"));

            // June 2025 has no bills, so the detail turns empty.
            QVERIFY(QMetaObject::invokeMethod(detail, "showMonth", Q_ARG(int, 2025), Q_ARG(int, 6)));
            QTRY_VERIFY(detail->property("empty").toBool());
            picture(QStringLiteral("book_empty"));
            // Returns to March 2026 so the statistics open on the month with bills.
            QVERIFY(QMetaObject::invokeMethod(detail, "showMonth", Q_ARG(int, 2026), Q_ARG(int, 3)));
            QTRY_VERIFY(!detail->property("loading").toBool());

            // The statistics from the analysis button: month (today highlighted), week and
            // year, narrow (2 columns) and wide (3).
            call(detailPage, "openStats");
            QObject *statsPage = nullptr;
            QTRY_VERIFY((statsPage = stack->property("currentItem").value<QObject *>()) != detailPage && statsPage);
            QObject *stats = statsPage->property("statsModel").value<QObject *>();
            QVERIFY2(stats, "the analysis button opens the statistics screen");
            QTRY_VERIFY(!stats->property("loading").toBool());
            // The stack must finish its transition before the grid and chart sizes are read.
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            QCOMPARE(stats->property("accountBookId").toLongLong(), home);
            QCOMPARE(stats->property("periodText").toString(), QStringLiteral("2026.03"));
            QObject *statsGrid = statsPage->property("grid").value<QObject *>();
            QVERIFY(statsGrid);
            const qreal statsSidebar = window->width() - statsPage->property("width").toReal();
            for (const bool wide : {false, true}) {
                // Content widths of 1179 and 1180 px.
                window->resize(int((wide ? 1180 : 1179) + statsSidebar), 900);
                QTRY_COMPARE(statsGrid->property("columns").toInt(), wide ? 3 : 2);
                const QString width = wide ? QStringLiteral("wide") : QStringLiteral("narrow");
                // Set on every pass, because the previous pass leaves the range type on year.
                stats->setProperty("rangeType", QStringLiteral("month"));
                QTRY_VERIFY(!stats->property("loading").toBool());
                // The chart fills its card below the two texts, its layer painted at its size.
                auto *chart = statsPage->findChild<StatsLineChart *>();
                QVERIFY(chart);
                const qreal cell = statsGrid->property("cellSize").toReal();
                const qreal ratio = window->effectiveDevicePixelRatio();
                // The chart's layer must match its size in device pixels, rounded up: at ratio 2 a
                // 300.5 px wide chart needs a 601 px layer.
                QTRY_COMPARE(chart->layer().size(),
                             QSize(int(std::ceil(chart->width() * ratio)), int(std::ceil(chart->height() * ratio))));
                // The chart takes nearly the whole cell, leaving less than 80 px for the texts
                // above it.
                QVERIFY2(chart->height() > cell - 80, qPrintable(QString::number(chart->height())));
                // In grid coordinates the chart's bottom edge sits 8 px above the bottom of the
                // first row of cells.
                QCOMPARE(
                    qRound(chart->mapToItem(qobject_cast<QQuickItem *>(statsGrid), QPointF(0, chart->height())).y()),
                    qRound(cell - 8));
                picture(QStringLiteral("stats_month_") + width);
                // Scrolled down, another range type starts at the top again.
                auto *content = statsPage->property("content").value<QQuickItem *>();
                QVERIFY(content);
                // How far the content can scroll; only the narrow layout is required to scroll
                // more than 100 px.
                const qreal scrolled = content->property("contentHeight").toReal() - content->height();
                if (!wide) {
                    QVERIFY(scrolled > 100);
                    content->setProperty("contentY", scrolled);
                }
                stats->setProperty("rangeType", QStringLiteral("week"));
                QTRY_VERIFY(!stats->property("loading").toBool());
                // After the range type changes, the content must be back at the top even when it
                // was scrolled to the end.
                QCOMPARE(content->property("contentY").toReal(), 0.0);
                picture(QStringLiteral("stats_week_") + width);
                stats->setProperty("rangeType", QStringLiteral("year"));
                QTRY_VERIFY(!stats->property("loading").toBool());
                picture(QStringLiteral("stats_year_") + width);
            }
            stats->setProperty("kind", QStringLiteral("income"));
            QTRY_VERIFY(!stats->property("loading").toBool());
            picture(QStringLiteral("stats_year_income"));
            // Switching to income keeps the year range, so the period still reads 2026.
            QCOMPARE(stats->property("periodText").toString(), QStringLiteral("2026"));
            // The picker opens at the shown year, at rest from its first frame: confirming
            // at once keeps the period.
            QPointer<QObject> wheel = call(statsPage, "openTimePicker").value<QObject *>();
            QVERIFY(wheel);
            QTRY_VERIFY(wheel->property("opened").toBool());
            QObject *yearWheel = wheel->property("yearWheel").value<QObject *>();
            // The year wheel starts at 2000, so index 26 is 2026; it must already be still and
            // centred on that entry.
            QCOMPARE(yearWheel->property("currentIndex").toInt(), 26); // 2026, from 2000
            QCOMPARE(yearWheel->property("moving").toBool(), false);
            QCOMPARE(middleEntry(yearWheel), QStringLiteral("2026"));
            // Confirming straight away must keep the period at 2026.
            QVERIFY(QMetaObject::invokeMethod(wheel, "confirm"));
            QTRY_VERIFY(!wheel);
            QCOMPARE(stats->property("periodText").toString(), QStringLiteral("2026"));
            QTRY_VERIFY(!stats->property("loading").toBool());

            wheel = call(statsPage, "openTimePicker").value<QObject *>();
            QTRY_VERIFY(wheel->property("opened").toBool());
            picture(QStringLiteral("stats_year_picker"));
            // The wheels answer from their middle entries: 2025 has no bills of this book.
            yearWheel = wheel->property("yearWheel").value<QObject *>();
            // Index 25 is 2025, a year with no bills in this book, so the ranking is empty in the
            // next picture.
            yearWheel->setProperty("currentIndex", 25);
            QVERIFY(QMetaObject::invokeMethod(wheel, "confirm"));
            QTRY_COMPARE(stats->property("periodText").toString(), QStringLiteral("2025"));
            QTRY_VERIFY(!stats->property("loading").toBool());
            QTRY_VERIFY(!wheel);
            picture(QStringLiteral("stats_empty_ranking"));
            stats->setProperty("rangeType", QStringLiteral("month"));
            QTRY_VERIFY(!stats->property("loading").toBool());
            wheel = call(statsPage, "openTimePicker").value<QObject *>();
            QTRY_VERIFY(wheel->property("opened").toBool());
            QObject *monthWheel = wheel->property("monthWheel").value<QObject *>();
            // The month wheel holds month numbers from 1 at index 0, so its centred entry must
            // equal the index plus one.
            QCOMPARE(middleEntry(monthWheel), QString::number(monthWheel->property("currentIndex").toInt() + 1));
            // Year index 24 and month index 1 select February 2024, shown as 2024.02.
            wheel->property("yearWheel").value<QObject *>()->setProperty("currentIndex", 24);
            wheel->property("monthWheel").value<QObject *>()->setProperty("currentIndex", 1);
            QVERIFY(QMetaObject::invokeMethod(wheel, "confirm"));
            QTRY_COMPARE(stats->property("periodText").toString(), QStringLiteral("2024.02"));
            QTRY_VERIFY(!stats->property("loading").toBool());
            QTRY_VERIFY(!wheel);
            // close is called with an empty QVariant as its single argument.
            QVERIFY(QMetaObject::invokeMethod(statsPage, "close", Q_ARG(QVariant, QVariant())));
            QTRY_COMPARE(stack->property("currentItem").value<QObject *>(), detailPage);
            QTRY_COMPARE(stack->property("busy").toBool(), false);
            // Restores the window size changed by the statistics loop before the picker pictures.
            window->resize(1100, 760);

            // The picker in both modes.
            QPointer<QObject> picker = call(detailPage, "showMonthPicker").value<QObject *>();
            QVERIFY(picker);
            QTRY_VERIFY(picker->property("opened").toBool());
            picture(QStringLiteral("picker_month"));
            QObject *pickerModel = picker->property("pickerModel").value<QObject *>();
            pickerModel->setProperty("rangeMode", true);
            // Switches the picker to range mode, applies preset 3, then picks 2025-12-01 as the
            // end; the picture taken next is named for the warning this shows.
            QVERIFY(QMetaObject::invokeMethod(pickerModel, "applyPreset", Q_ARG(int, 3)));
            QVERIFY(QMetaObject::invokeMethod(pickerModel, "pickEnd", Q_ARG(QString, QStringLiteral("2025-12-01"))));
            picture(QStringLiteral("picker_range_warning"));
            QVERIFY(QMetaObject::invokeMethod(picker, "close"));
            // Passes whether the picker is destroyed or only hidden after closing.
            QTRY_VERIFY(!picker || !picker->property("visible").toBool());

            // The sheet: the inline error, then a message that must show above the sheet.
            call(detailPage, "addBill");
            QObject *sheet = nullptr;
            QObject *sheetModel = nullptr;
            // The sheet is found as the first child of the detail page with a sheetModel property;
            // the loop keeps retrying until that sheet reports opened.
            QTRY_VERIFY([&] {
                for (QObject *candidate : detailPage->findChildren<QObject *>()) {
                    if (candidate->property("sheetModel").isValid()) {
                        sheet = candidate;
                        sheetModel = candidate->property("sheetModel").value<QObject *>();
                        return sheet->property("opened").toBool();
                    }
                }
                return false;
            }());
            QObject *amountField = sheet->property("amountField").value<QObject *>();
            // An amount of 1e9 must set the model's tooLarge flag, shown as the inline error in
            // the picture.
            amountField->setProperty("text", QStringLiteral("1e9"));
            QVERIFY(sheetModel->property("tooLarge").toBool());
            picture(QStringLiteral("sheet_too_large"));

            amountField->setProperty("text", QString());
            // Submitting with an empty amount produces the message that must appear above the
            // sheet.
            QVERIFY(QMetaObject::invokeMethod(sheetModel, "submit", Q_ARG(QString, QString())));
            // The snack bar's body comes to rest centred, 84 px above the sheet's bottom edge.
            const auto barPixel = [&] {
                const QImage grab = window->grabWindow();
                // Samples a column near the middle and a row 108 px up from the bottom, scaled by
                // the grab's device pixel ratio to reach physical rows.
                return grab.pixelColor(grab.width() / 2 + int(window->width() - grab.width()) / 2,
                                       grab.height() - int((84 + 24) * grab.devicePixelRatio()));
            };
            // Each colour channel must be within 12 of the bar's expected value; the failure text
            // prints the colour actually found.
            QTRY_VERIFY2(qAbs(barPixel().red() - 0x2F) < 12 && qAbs(barPixel().green() - 0x31) < 12 &&
                             qAbs(barPixel().blue() - 0x42) < 12,
                         qPrintable(barPixel().name()));
            picture(QStringLiteral("sheet_message"));
            // Guarded by QPointer so the wait also ends if closing destroys the sheet.
            QPointer<QObject> closing(sheet);
            QVERIFY(QMetaObject::invokeMethod(sheet, "close"));
            QTRY_VERIFY(!closing || !closing->property("visible").toBool());
        }
        // Both pointed into the inner scope, whose engine, composition and pictures are already
        // destroyed here.
        pictures = nullptr;
        window = nullptr;
        // Restored only after teardown, so warnings logged while the engine was destroyed are also
        // checked.
        qInstallMessageHandler(previous);
        // Fails with every collected warning, one per line.
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestAccountingScreensWindow)
#include "tst_accounting_screens_window.moc"
