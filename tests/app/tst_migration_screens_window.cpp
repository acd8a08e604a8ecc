#include "app/app_composition.h"
#include "app/pages/migration/migration_host_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "database/database_helper.h"
#include "domain/accounting/accounting_service.h"
#include "domain/note/note_service.h"
#include "domain/plan/plan_service.h"
#include "domain/savings/savings_plan_service.h"
#include "support/temp_database.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

using namespace tarnu;

namespace {

using test::findStack;
using test::IdleWork;

QStringList screenMessages;

const QStringList ownFiles{
    QStringLiteral("RecycleBin"), QStringLiteral("SystemPermissions"), QStringLiteral("NotificationPermissionDialog"),
    QStringLiteral("Migration"),  QStringLiteral("ImportModeDialog"),  QStringLiteral("DeviceMigrationRolePage")};

void collectMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    for (const auto &name : ownFiles) {
        if (message.contains(name)) {
            screenMessages.append(message);
            return;
        }
    }
}

void fillRecycleBin()
{
    PlanService plans;
    PlanRecord plan;
    plan.name = QStringLiteral("十年复利计划");
    plan.periodsNeeded = 120;
    plan.completedPeriods = {1, 2, 3, 4};
    plans.deletePlan(plans.addPlan(plan).id);
    SavingsPlanService savings;
    savings.deletePlan(savings.createPlan(QStringLiteral("旅行基金"), 20000).id);
    NoteService notes;
    const auto group = notes.createGroup(QStringLiteral("工作"), std::nullopt);
    const auto child = notes.createGroup(QStringLiteral("周报"), group.id);
    NoteDao::deleteGroup(child.id);
    const auto note = notes.createNote(QStringLiteral("<b>不是标记</b> 读书笔记"), std::nullopt);
    NoteDao::deleteNote(note.id);
    AccountingService accounting;
    const auto book = accounting.createAccountBook(QStringLiteral("家庭账本"));
    const auto bill = accounting.createBillRecord(book.id, -1, QStringLiteral("餐饮"), QStringLiteral("🍚"), 12.5, true,
                                                  QStringLiteral("午饭"));
    accounting.deleteBillRecord(bill.id, book.id);
    accounting.deleteCategory(accounting.createCategory(true, QStringLiteral("咖啡")).id);
}

} // namespace

// Opens each of the screens in the settings tab of the real window: no QML warning of
// theirs may appear. With SCREENSHOT_DIR set, pictures in a light and a dark theme.
class TestMigrationScreensWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void screensLoadInTheWindow()
    {
        test::TempDatabase temp;
        fillRecycleBin();
        screenMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            auto work = std::make_shared<IdleWork>();
            QQmlApplicationEngine engine;
            AppComposition composition(work);
            composition.load(engine);
            engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
            QCOMPARE(engine.rootObjects().size(), 1);
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
            QVERIFY(window);
            window->resize(1100, 760);
            composition.start();
            QTRY_VERIFY(composition.state()->ready());
            const int settingsTab = 5;
            composition.shell()->selectTab(settingsTab);
            QQuickItem *stack = nullptr;
            QTRY_VERIFY((stack = findStack(window->contentItem(), settingsTab)) != nullptr);

            test::ScreenPictures pictures(window, composition, QStringLiteral("migration"));

            struct Screen
            {
                QString name;
                QVariantMap properties;
                QString state; // the picture's suffix for a screen shown in another state
                std::function<void()> before = [] {};
                std::function<void()> after = [] {};
            };
            const QString databasePath = DatabaseHelper::databasePath();
            const QString movedPath = databasePath + QStringLiteral(".moved");
            // The database file out of reach: every read fails until it is back.
            const auto blockDatabase = [&] {
                DatabaseHelper::close();
                QFile::rename(databasePath, movedPath);
                QDir().mkpath(databasePath);
            };
            const auto unblockDatabase = [&] {
                QDir(databasePath).removeRecursively();
                QFile::rename(movedPath, databasePath);
            };
            const QVariantMap download{{QStringLiteral("mode"), QStringLiteral("download")},
                                       {QStringLiteral("importMode"), QStringLiteral("overwrite")}};
            const QList<Screen> screens{
                {QStringLiteral("RecycleBinPage"), {}},
                {QStringLiteral("RecycleBinPage"), {}, QStringLiteral("error"), blockDatabase, unblockDatabase},
                {QStringLiteral("SystemPermissionsPage"), {}},
                {QStringLiteral("DataMigrationPage"), {}},
                {QStringLiteral("DeviceMigrationRolePage"), {}},
                {QStringLiteral("MigrationQrHostPage"), download},
                {QStringLiteral("MigrationQrHostPage"),
                 {{QStringLiteral("mode"), QStringLiteral("upload")},
                  {QStringLiteral("importMode"), QStringLiteral("merge")}}},
                {QStringLiteral("MigrationQrHostPage"), download, QStringLiteral("error"),
                 [] {
                     MigrationHostPageModel::setStarter([](MigrationHostPageModel *) -> DeviceMigrationHostSession {
                         throw std::runtime_error("no network interface to listen on");
                     });
                 },
                 [] { MigrationHostPageModel::setStarter({}); }},
            };
            int index = 0;
            for (const auto &[name, properties, state, before, after] : screens) {
                before();
                QVariant ignored;
                QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                                  Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/%1.qml").arg(name)),
                                                  Q_ARG(QVariant, properties)));
                QTRY_COMPARE(stack->property("depth").toInt(), 2);
                QTRY_COMPARE(stack->property("busy").toBool(), false);
                QQuickItem *page = stack->property("currentItem").value<QQuickItem *>();
                QTRY_VERIFY(!test::busyShown(page));
                pictures.take(QStringLiteral("%1_%2%3").arg(index).arg(
                    name, state.isEmpty() ? QString() : QLatin1Char('_') + state));
                QVERIFY(QMetaObject::invokeMethod(stack, "popToRoot"));
                QTRY_COMPARE(stack->property("depth").toInt(), 1);
                after();
                ++index;
            }
        }
        qInstallMessageHandler(previous);
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMigrationScreensWindow)
#include "tst_migration_screens_window.moc"
