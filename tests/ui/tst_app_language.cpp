/*
 * Tests AppLanguage's conversions, LanguageService's load and save of the stored language, and
 * LanguageController's notifications. Cases that use the database get a temporary one, or
 * BrokenDatabase to make every access fail, and LogCapture checks what the service logs. The
 * service reads the ui.locale preference once and caches it: unknown names fall back quietly to
 * simplified Chinese, read failures are logged and also fall back, and a failed save still keeps
 * the chosen language for the run. The controller starts at simplified Chinese, emits
 * languageChanged only on a real change and stores the new name after emitting.
 */
#include "database/dao/preferences_dao.h"
#include "database/database_helper.h"
#include "support/temp_database.h"
#include "ui/l10n/app_language.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tarnu;

namespace {

// Collects the debug log while it lives.
class LogCapture
{
public:
    // The list is static so the captureless handler lambda can reach it; clearing it drops lines
    // left over from earlier captures.
    LogCapture()
    {
        lines().clear();
        // The previous handler is put back by the destructor; messages are not passed on to it, so
        // the log is swallowed while a capture lives.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        // One list for the process, so a second capture made while one lives clears the first
        // one's lines.
        static QStringList captured;
        return captured;
    }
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

// The preference the service reads and writes, as the PreferencesDao checks below show.
const QString localeKey = QStringLiteral("ui.locale");

// Points the database at a folder that cannot be created, so every access fails.
class BrokenDatabase
{
public:
    BrokenDatabase()
    {
        // A plain file named blocker makes blocker/databases impossible to create, since a file
        // cannot hold a folder.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        blocker.open(QIODevice::WriteOnly);
        DatabaseHelper::setDatabasesDirectory(blocker.fileName() + QStringLiteral("/databases"));
    }
    // Closes the shared database so the next test opens afresh.
    ~BrokenDatabase() { DatabaseHelper::close(); }

private:
    QTemporaryDir m_dir;
};

} // namespace

class TestAppLanguage : public QObject
{
    Q_OBJECT

private slots:
    void fromName_data();
    void fromName();
    void fromLocale_data();
    void fromLocale();
    void derivedValues_data();
    void derivedValues();
    void loadReadsStoredLanguage_data();
    void loadReadsStoredLanguage();
    void loadFailureIsLoggedAndCachedAsDefault();
    void saveWritesMemberName();
    void failedSaveKeepsLanguageForTheRun();
    void controllerLoadNotifiesOnlyOnChange();
    void controllerSetLanguageNotifiesThenStores();
    void controllerSameLanguageNeitherNotifiesNorStores();
    void controllerIgnoresUnknownNames();
};

void TestAppLanguage::fromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("simplified") << QStringLiteral("simplifiedChinese") << int(AppLanguage::simplifiedChinese);
    QTest::newRow("traditional") << QStringLiteral("traditionalChinese") << int(AppLanguage::traditionalChinese);
    QTest::newRow("english") << QStringLiteral("english") << int(AppLanguage::english);
    // A name must equal the member name exactly: a capitalised name, a locale code or empty text
    // gives no language.
    QTest::newRow("capitalised") << QStringLiteral("English") << -1;
    QTest::newRow("code") << QStringLiteral("en_US") << -1;
    QTest::newRow("empty") << QString() << -1;
}

void TestAppLanguage::fromName()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    const auto language = AppLanguageX::fromName(name);
    QCOMPARE(language ? int(*language) : -1, expected);
}

void TestAppLanguage::fromLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("expected"); // -1: none
    // Script decides before country: traditional Han script in China still maps to traditional
    // Chinese, while plain zh and zh_SG map to simplified.
    QTest::newRow("zh_Hant_CN") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China)
                                << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh_HK") << QLocale(QStringLiteral("zh_HK")) << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh_MO") << QLocale(QStringLiteral("zh_MO")) << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh_TW") << QLocale(QStringLiteral("zh_TW")) << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh") << QLocale(QStringLiteral("zh")) << int(AppLanguage::simplifiedChinese);
    QTest::newRow("zh_SG") << QLocale(QStringLiteral("zh_SG")) << int(AppLanguage::simplifiedChinese);
    QTest::newRow("zh_CN") << QLocale(QStringLiteral("zh_CN")) << int(AppLanguage::simplifiedChinese);
    QTest::newRow("en_GB") << QLocale(QStringLiteral("en_GB")) << int(AppLanguage::english);
    QTest::newRow("en_US") << QLocale(QStringLiteral("en_US")) << int(AppLanguage::english);
    // A language outside the three, and the C locale, have no match.
    QTest::newRow("fr_FR") << QLocale(QStringLiteral("fr_FR")) << -1;
    QTest::newRow("c") << QLocale::c() << -1;
}

void TestAppLanguage::fromLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, expected);
    const auto language = AppLanguageX::fromLocale(locale);
    QCOMPARE(language ? int(*language) : -1, expected);
}

void TestAppLanguage::derivedValues_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // The code column also has to equal the name of the language's own locale.
    QTest::newRow("simplified") << int(AppLanguage::simplifiedChinese) << QStringLiteral("zh_CN")
                                << QStringLiteral("Saldrik") << QStringLiteral("AppLanguage.simplifiedChinese");
    QTest::newRow("traditional") << int(AppLanguage::traditionalChinese) << QStringLiteral("zh_TW")
                                 << QStringLiteral("Brenmoor") << QStringLiteral("AppLanguage.traditionalChinese");
    QTest::newRow("english") << int(AppLanguage::english) << QStringLiteral("en_US") << QStringLiteral("Quorvell")
                             << QStringLiteral("AppLanguage.english");
}

void TestAppLanguage::derivedValues()
{
    QFETCH(int, language);
    QFETCH(QString, code);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // Rows carry the language as an int, cast back to the enum here.
    const auto member = static_cast<AppLanguage>(language);
    QCOMPARE(AppLanguageX::code(member), code);
    QCOMPARE(AppLanguageX::locale(member).name(), code);
    QCOMPARE(AppLanguageX::applicationTitle(member), title);
    QCOMPARE(AppLanguageX::toString(member), text);
    // A language's own locale leads back to it.
    QCOMPARE(AppLanguageX::fromLocale(AppLanguageX::locale(member)), std::optional<AppLanguage>(member));
}

void TestAppLanguage::loadReadsStoredLanguage_data()
{
    QTest::addColumn<QString>("stored"); // null: no row
    QTest::addColumn<int>("expected");
    QTest::newRow("english") << QStringLiteral("english") << int(AppLanguage::english);
    QTest::newRow("traditional") << QStringLiteral("traditionalChinese") << int(AppLanguage::traditionalChinese);
    // A stored name is matched as exactly as fromName matches it, so this row and the two after it
    // fall back to simplified Chinese.
    QTest::newRow("capitalised") << QStringLiteral("English") << int(AppLanguage::simplifiedChinese);
    QTest::newRow("empty") << QStringLiteral("") << int(AppLanguage::simplifiedChinese);
    QTest::newRow("missing") << QString() << int(AppLanguage::simplifiedChinese);
}

void TestAppLanguage::loadReadsStoredLanguage()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    // The temporary database and the row are in place before the service exists.
    test::TempDatabase database;
    if (!stored.isNull())
        PreferencesDao::setString(localeKey, stored);
    // The capture starts right before the service is made, so the check below sees the service's
    // own lines.
    LogCapture log;
    LanguageService service;
    QCOMPARE(int(service.loadLanguage()), expected);
    // A name that is no member falls back quietly; only read errors are logged.
    QVERIFY(!LogCapture::has(QStringLiteral("[LanguageService]")));
    // The answer is cached: a changed row is not read again in this run.
    PreferencesDao::setString(localeKey, QStringLiteral("traditionalChinese"));
    QCOMPARE(int(service.loadLanguage()), expected);
}

void TestAppLanguage::loadFailureIsLoggedAndCachedAsDefault()
{
    BrokenDatabase broken;
    LogCapture log;
    LanguageService service;
    // The broken folder makes the read fail: the default is answered and the failure logged with
    // this prefix.
    QCOMPARE(service.loadLanguage(), AppLanguage::simplifiedChinese);
    QVERIFY(LogCapture::has(QStringLiteral("[LanguageService] Failed to load language: ")));
    // An unchanged count of database openings after the second load shows the failed read was
    // cached as well, with no new open tried.
    const int openings = DatabaseHelper::openingCount();
    QCOMPARE(service.loadLanguage(), AppLanguage::simplifiedChinese);
    QCOMPARE(DatabaseHelper::openingCount(), openings);
}

void TestAppLanguage::saveWritesMemberName()
{
    test::TempDatabase database;
    LanguageService service;
    service.saveLanguage(AppLanguage::traditionalChinese);
    QCOMPARE(PreferencesDao::getString(localeKey), std::optional<QString>(QStringLiteral("traditionalChinese")));
    // The same service answers from what it just saved.
    QCOMPARE(service.loadLanguage(), AppLanguage::traditionalChinese);
    // A fresh service (the next start) reads it back.
    QCOMPARE(LanguageService().loadLanguage(), AppLanguage::traditionalChinese);
}

void TestAppLanguage::failedSaveKeepsLanguageForTheRun()
{
    BrokenDatabase broken;
    LogCapture log;
    LanguageService service;
    // The write fails and is logged, yet the service then answers the chosen language rather than
    // falling back to the default.
    service.saveLanguage(AppLanguage::english);
    QVERIFY(LogCapture::has(QStringLiteral("[LanguageService] Failed to save language: ")));
    QCOMPARE(service.loadLanguage(), AppLanguage::english);
}

void TestAppLanguage::controllerLoadNotifiesOnlyOnChange()
{
    test::TempDatabase database;
    PreferencesDao::setString(localeKey, QStringLiteral("english"));
    // Constructing the controller reads nothing: it holds simplified Chinese until load() is
    // called.
    LanguageController controller{LanguageService()};
    QCOMPARE(controller.language(), AppLanguage::simplifiedChinese);
    QSignalSpy changed(&controller, &LanguageController::languageChanged);
    controller.load();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.language(), AppLanguage::english);
    QCOMPARE(controller.localeName(), QStringLiteral("en_US"));
    QCOMPARE(controller.applicationTitle(), QStringLiteral("Quorvell"));
    // A second load finds the same language and emits nothing.
    controller.load();
    QCOMPARE(changed.count(), 1);

    // A service built from a reader and a writer function reports the default's name, so loading
    // changes nothing and emits nothing.
    LanguageController defaults{LanguageService(
        {[] { return std::optional<QString>(QStringLiteral("simplifiedChinese")); }, [](const QString &) {}})};
    QSignalSpy unchanged(&defaults, &LanguageController::languageChanged);
    defaults.load();
    QCOMPARE(unchanged.count(), 0);
}

void TestAppLanguage::controllerSetLanguageNotifiesThenStores()
{
    test::TempDatabase database;
    LanguageController controller{LanguageService()};
    // A non-null starting value, so a nullopt afterwards shows the slot ran and found no row.
    std::optional<QString> storedWhenNotified = QStringLiteral("unset");
    // The lambda reads the preference at the moment the signal is emitted.
    connect(&controller, &LanguageController::languageChanged, this,
            [&] { storedWhenNotified = PreferencesDao::getString(localeKey); });
    QSignalSpy changed(&controller, &LanguageController::languageChanged);
    controller.setLanguage(AppLanguage::english);
    QCOMPARE(changed.count(), 1);
    // Listeners hear of the change before it is stored.
    QCOMPARE(storedWhenNotified, std::nullopt);
    QCOMPARE(PreferencesDao::getString(localeKey), std::optional<QString>(QStringLiteral("english")));
}

void TestAppLanguage::controllerSameLanguageNeitherNotifiesNorStores()
{
    test::TempDatabase database;
    LanguageController controller{LanguageService()};
    QSignalSpy changed(&controller, &LanguageController::languageChanged);
    // Both setters, by member and by name, see the current language and do nothing: no signal and
    // no row.
    controller.setLanguage(AppLanguage::simplifiedChinese);
    controller.setLanguageByName(QStringLiteral("simplifiedChinese"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(PreferencesDao::getString(localeKey), std::nullopt);
}

void TestAppLanguage::controllerIgnoresUnknownNames()
{
    test::TempDatabase database;
    LanguageController controller{LanguageService()};
    QSignalSpy changed(&controller, &LanguageController::languageChanged);
    // An unknown name is dropped without a signal; a known one after it still emits, stores the
    // name and updates languageName.
    controller.setLanguageByName(QStringLiteral("klingon"));
    QCOMPARE(changed.count(), 0);
    controller.setLanguageByName(QStringLiteral("traditionalChinese"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(controller.languageName(), QStringLiteral("traditionalChinese"));
    QCOMPARE(PreferencesDao::getString(localeKey), std::optional<QString>(QStringLiteral("traditionalChinese")));
}

QTEST_GUILESS_MAIN(TestAppLanguage)
#include "tst_app_language.moc"
