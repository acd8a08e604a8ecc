/*
 * Checks TextCatalogue, which loads the texts for the language a LanguageController is set to and
 * emits changed once per successful switch. The controller runs on an in-memory service, so it
 * starts in its default language; the first test shows that is simplified Chinese. A switch that
 * cannot load leaves the old catalogue and language name in force and logs a line, which
 * LogCapture collects. QML reaches the same texts through the Tr and Language singletons once both
 * setInstance calls are made. Tr.op exposes TextCatalogueOperations for key lookups and
 * placeholder filling.
 */
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"
#include "ui/ui_module.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace tarnu;

namespace {

// Swaps in a handler that stores every message, of any type, for as long as the object lives.
class LogCapture
{
public:
    LogCapture()
    {
        // lines() is shared by all captures, so it is emptied first to hold only this capture's
        // messages.
        lines().clear();
        // The lambda captures nothing, so it converts to the plain function pointer
        // qInstallMessageHandler takes. That is why the store is a static reached through lines().
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); });
    }
    // Puts back the handler that was in force before this capture.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    // True if any captured message starts with prefix.
    static bool has(const QString &prefix)
    {
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// A language controller that stores nothing, so these tests need no database.
LanguageService memoryService()
{
    // The first function yields no saved language and the second drops whatever it is given.
    return LanguageService({[] { return std::optional<QString>(); }, [](const QString &) {}});
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Creates missing parent folders, such as l10n or legal, under the temporary dir.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // qFatal ends the whole test run when the file cannot be written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

} // namespace

class TestTextCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void followsTheLanguage();
    void failedLoadKeepsTheCatalogueInForce();
    void qmlBindingsFollowTheLanguage();
    void qmlOperations();
};

void TestTextCatalogue::followsTheLanguage()
{
    LanguageController language{memoryService()};
    TextCatalogue catalogue(&language);
    QCOMPARE(catalogue.languageName(), QStringLiteral("simplifiedChinese"));
    QCOMPARE(catalogue.recycleBin(), QStringLiteral("回收箱"));
    // catalogue() entries take arguments and format them for the current language.
    QCOMPARE(catalogue.catalogue().planCount(3), QStringLiteral("3 个"));

    QSignalSpy changed(&catalogue, &TextCatalogue::changed);
    language.setLanguage(AppLanguage::english);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(catalogue.languageName(), QStringLiteral("english"));
    QCOMPARE(catalogue.recycleBin(), QStringLiteral("Recycle Bin"));
    QCOMPARE(catalogue.catalogue().dialogDeletePlanContent(QStringLiteral("A")),
             QStringLiteral("Delete plan \"A\"? You can restore it from the Recycle Bin."));

    language.setLanguage(AppLanguage::traditionalChinese);
    // The count is cumulative: the second switch brings it to 2.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(catalogue.catalogue().subtitleYearsMonths(1, 2), QStringLiteral("共 1 年 2 個月"));
    QVERIFY(!catalogue.uaSectionTitles().isEmpty());
}

void TestTextCatalogue::failedLoadKeepsTheCatalogueInForce()
{
    // Only the simplified Chinese files exist here: switching to English cannot load.
    QTemporaryDir dir;
    // Only the zh_CN catalogue and the two zh_CN legal files exist, each with minimal content.
    writeFile(dir.filePath(QStringLiteral("l10n/zh_CN.json")),
              QJsonDocument(QJsonObject{{QStringLiteral("navTools"), QStringLiteral("工具")}}).toJson());
    writeFile(dir.filePath(QStringLiteral("legal/user_agreement_zh_CN.json")), "[]");
    writeFile(dir.filePath(QStringLiteral("legal/privacy_policy_zh_CN.json")), "[]");

    LanguageController language{memoryService()};
    TextCatalogue catalogue(&language, dir.path());
    QCOMPARE(catalogue.navTools(), QStringLiteral("工具"));
    QSignalSpy changed(&catalogue, &TextCatalogue::changed);
    // Started after the catalogue is built, so only messages from the switch below are captured.
    LogCapture log;
    language.setLanguage(AppLanguage::english);
    QCOMPARE(changed.count(), 0);
    QVERIFY(LogCapture::has(QStringLiteral("[TextCatalogue] Failed to load en_US:")));
    QCOMPARE(catalogue.languageName(), QStringLiteral("simplifiedChinese"));
    QCOMPARE(catalogue.navTools(), QStringLiteral("工具"));
    // Back to a language that loads: the catalogue is installed again.
    language.setLanguage(AppLanguage::simplifiedChinese);
    // Going back to simplified Chinese still counts as a switch that loads, so changed fires once.
    QCOMPARE(changed.count(), 1);
}

void TestTextCatalogue::qmlBindingsFollowTheLanguage()
{
    LanguageController language{memoryService()};
    TextCatalogue catalogue(&language);
    // Both instances are set before the engine is created, since the component reads Tr and
    // Language when it is built.
    LanguageController::setInstance(&language);
    TextCatalogue::setInstance(&catalogue);
    {
        // The engine lives only in this block, so it is destroyed before the instances are cleared
        // below.
        QQmlEngine engine;
        initUiModule(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Tarnu.Ui\n"
                          "QtObject {\n"
                          "  property int count: 3\n"
                          "  property string title: Tr.accountingTitle\n"
                          "  property string prefixed: Tr.atrAdvantages\n"
                          "  property string bills: Tr.op.accountingTotalBills(count)\n"
                          "  property string weekday: Tr.op.weekdayShort(1)\n"
                          "  property string language: Language.language\n"
                          "}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), QStringLiteral("记账"));
        QCOMPARE(object->property("bills").toString(), QStringLiteral("共 3 笔"));
        QCOMPARE(object->property("weekday").toString(), QStringLiteral("一"));
        // Only checked for being non-empty; no expected text is fixed for it here.
        QVERIFY(!object->property("prefixed").toString().isEmpty());

        // The bindings read the new language right after the switch, with no event-loop turn in
        // between.
        language.setLanguage(AppLanguage::english);
        QCOMPARE(object->property("language").toString(), QStringLiteral("english"));
        QCOMPARE(object->property("title").toString(), QStringLiteral("Bookkeeping"));
        QCOMPARE(object->property("bills").toString(), QStringLiteral("Bills: 3"));
        QCOMPARE(object->property("weekday").toString(), QStringLiteral("Mon"));
        // Changing count re-runs Tr.op.accountingTotalBills(count), now in English.
        object->setProperty("count", 4);
        QCOMPARE(object->property("bills").toString(), QStringLiteral("Bills: 4"));
    }
    // Cleared so nothing later reaches these stack objects through the singletons.
    TextCatalogue::setInstance(nullptr);
    LanguageController::setInstance(nullptr);
}

void TestTextCatalogue::qmlOperations()
{
    LanguageController language{memoryService()};
    TextCatalogue catalogue(&language);
    TextCatalogueOperations *op = catalogue.operations();
    QCOMPARE(op->languageName(QStringLiteral("english")), QStringLiteral("English"));
    // An unknown language key gives an empty string.
    QCOMPARE(op->languageName(QStringLiteral("martian")), QString());
    QCOMPARE(op->themeName(QStringLiteral("darkBlack")), QStringLiteral("午夜黑"));
    QCOMPARE(op->categoryName(QStringLiteral("宠物")), QStringLiteral("宠物"));
    // A missing key returns the given fallback.
    QCOMPARE(op->text(QStringLiteral("noSuchKey"), QStringLiteral("fb")), QStringLiteral("fb"));
    // recycleBinDeletedCount holds a {count} placeholder, which fill replaces with 5.
    QCOMPARE(op->fill(catalogue.recycleBinDeletedCount(), {{QStringLiteral("count"), 5}}), QStringLiteral("共 5 项"));
    // fill makes a single pass, so the "{name}" put in for {title} is not filled again: the result
    // is "{name}/n", not "n/n".
    QCOMPARE(op->fill(QStringLiteral("{title}/{name}"), {{QStringLiteral("title"), QStringLiteral("{name}")},
                                                         {QStringLiteral("name"), QStringLiteral("n")}}),
             QStringLiteral("{name}/n"));
    // The amount 35 is written with two decimals, 35.00.
    QCOMPARE(op->scheduledAccountingNotificationBodyResolved(QStringLiteral("家庭"), QStringLiteral("餐饮美食"), 35),
             QStringLiteral("「家庭」有一笔餐饮美食 35.00 元待记账，点击确认后入账"));
}

QTEST_MAIN(TestTextCatalogue)
#include "tst_text_catalogue.moc"
