/*
 * Tests the logic behind the settings screens: the entry list and its cards, the screen addresses,
 * the launch-at-log-on switch, font size and language choice, layout breakpoints, help content,
 * the feedback template and the legal sections. The startup tests run a DesktopStartupService over
 * either an XdgAutostart writing into a temporary folder or FailingRegistration, whose writes
 * always throw. The switch's changes finish asynchronously, so those tests wait with QTRY and
 * check that the switch shows the old value while busy. The display tests open a TempDatabase
 * first and then install a DisplayScopeFixture, so that stored levels reach a live scale record.
 * init resets the display service before each test.
 */
#include "app/pages/settings/display_settings_models.h"
#include "app/pages/settings/help_feedback_model.h"
#include "app/pages/settings/legal_document_model.h"
#include "app/pages/settings/settings_page_model.h"
#include "core/models/display_prefs.h"
#include "database/dao/preferences_dao.h"
#include "domain/display/display_prefs_service.h"
#include "infrastructure/permissions/desktop_startup_service.h"
#include "infrastructure/platform/xdg_autostart.h"
#include "support/event_loop_marker.h"
#include "support/temp_database.h"
#include "ui/controls/display_prefs_scope.h"
#include "ui/controls/icon_font.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnu;

namespace {

// A launch-at-log-on facility that fails on purpose (the desktop's own cannot be made
// to fail here: the tests run as a user who may write anywhere).
class FailingRegistration : public IStartupRegistration
{
public:
    // enabled is what isEnabled reports while reads succeed; failReads makes isEnabled throw
    // instead; writes counts the attempted enable and disable calls.
    bool enabled = false;
    bool failReads = false;
    int writes = 0;

    // No setup is needed, since nothing here touches the disk.
    void setup(const StartupRegistrationSetup &) override {}
    bool isEnabled() override
    {
        // The throwing read lets a test check how a screen starts when the registration cannot be
        // read.
        if (failReads)
            throw StartupRegistrationError(QStringLiteral("no autostart folder"));
        return enabled;
    }
    void enable() override
    {
        // The attempt is counted before the throw, so a test can see how many writes were tried
        // even though none succeeds.
        ++writes;
        throw StartupRegistrationError(QStringLiteral("read-only autostart folder"));
    }
    void disable() override
    {
        ++writes;
        throw StartupRegistrationError(QStringLiteral("read-only autostart folder"));
    }
};

// The process-wide display record the screens reach, for the life of a test.
struct DisplayScopeFixture
{
    // prefs is declared before scope because scope is built from prefs' address, and members are
    // constructed in declaration order.
    DisplayPrefs prefs;
    DisplayPrefsScope scope{&prefs};
    DisplayScopeFixture() { DisplayPrefsScope::setInstance(&scope); }
    // The destructor body runs before the members are destroyed, so the instance is cleared while
    // scope still exists.
    ~DisplayScopeFixture() { DisplayPrefsScope::setInstance(nullptr); }
};

} // namespace

// The settings screens' logic on real database files and a real autostart folder.
class TestSettingsModels : public QObject
{
    Q_OBJECT

private slots:
    void init() { DisplayPrefsService::resetForTests(); }

    // Each entry becomes "card:id"; the expected list fixes both the order and the card of every
    // entry: 7 in card 0, then 3 and 3.
    void entriesAreTheThreeCardsInOrder()
    {
        const QList<SettingsEntry> entries = SettingsPageModel::entries();
        QStringList ids;
        for (const SettingsEntry &entry : entries)
            ids.append(QStringLiteral("%1:%2").arg(entry.card).arg(entry.id));
        QCOMPARE(ids, QStringList({"0:display", "0:aiModels", "0:startup", "0:notifications", "0:categories",
                                   "0:recurringBills", "0:recycleBin", "1:privacySettings", "1:userAgreement",
                                   "1:privacyPolicy", "2:dataMigration", "2:helpFeedback", "2:about"}));
        for (const SettingsEntry &entry : entries) {
            // Every entry but the switch and the about entry ends in a chevron; the
            // about entry shows the version too.
            QCOMPARE(entry.chevron, entry.action != QLatin1String("switch"));
            // Each icon must exist in the icon font; the failure message names the missing one.
            QVERIFY2(IconFont::hasGlyph(entry.icon), qPrintable(entry.icon));
        }
        const auto about = std::find_if(entries.cbegin(), entries.cend(),
                                        [](const SettingsEntry &e) { return e.id == QLatin1String("about"); });
        QCOMPARE(about->trailingText, QStringLiteral("v1.0.0"));
        // QCOMPARE on doubles uses a fuzzy comparison, so 0.18 need not match bit for bit.
        QCOMPARE(about->tintOpacity, 0.18);
        // The assistant models entry is a catalogue text that reads the same in every
        // language.
        QCOMPARE(entries.at(1).titleKey, QStringLiteral("settingsAiModels"));
        // Each language's catalogue is loaded directly, without a controller, to check that the
        // key reads "AI 模型" in all of them.
        for (const AppLanguage language :
             {AppLanguage::simplifiedChinese, AppLanguage::traditionalChinese, AppLanguage::english})
            QCOMPARE(AppLocalizations::load(language).s(entries.at(1).titleKey), QStringLiteral("AI 模型"));
        QCOMPARE(entries.at(3).titleFallbackKey, QStringLiteral("notifications"));

        // The card grouping agrees with the card numbers above: 7, 3 and 3 entries.
        SettingsPageModel model(nullptr, nullptr);
        const QVariantList cards = model.cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0).toList().size(), 7);
        QCOMPARE(cards.at(1).toList().size(), 3);
        QCOMPARE(cards.at(2).toList().size(), 3);
    }

    void screensNotOfferedYetOpenThePlaceholder()
    {
        // Known screens map to .qml resources under qrc:/; unknown and empty names map to an empty
        // string.
        QVERIFY(SettingsPageModel::screenUrl(QStringLiteral("DisplaySettingsPage")).startsWith(QLatin1String("qrc:/")));
        QVERIFY(SettingsPageModel::screenUrl(QStringLiteral("HelpFeedbackPage")).endsWith(QLatin1String(".qml")));
        QCOMPARE(SettingsPageModel::screenUrl(QStringLiteral("NoSuchPage")), QString());
        QCOMPARE(SettingsPageModel::screenUrl(QString()), QString());
    }

    void startupSwitchShowsTheRegistration()
    {
        QTemporaryDir config;
        // A real autostart folder inside a temporary directory, so the registration is actually
        // written and read back.
        DesktopStartupService startup(std::make_unique<XdgAutostart>(config.path()),
                                      [] { return QStringLiteral("/opt/tarnu/tarnu"); });
        {
            SettingsPageModel model(&startup);
            QVERIFY(!model.startupEnabled());
            QSignalSpy finished(&model, &SettingsPageModel::startupChangeFinished);
            // The change is asynchronous: the model turns busy and keeps showing false until
            // startupChangeFinished arrives.
            model.setStartupEnabled(true);
            // The switch keeps the old value until the change is confirmed.
            QVERIFY(model.startupBusy());
            QVERIFY(!model.startupEnabled());
            QTRY_COMPARE(finished.size(), 1);
            QVERIFY(model.startupEnabled());
            QVERIFY(!model.startupBusy());
        }
        // A new screen reads the registration afresh.
        SettingsPageModel again(&startup);
        // The first model is gone with its block; this one reads the registration written through
        // it.
        QVERIFY(again.startupEnabled());
        QVERIFY(startup.isEnabled());
        // Flips the shown value from true to false through the same busy/finished cycle.
        again.toggleStartup();
        QTRY_VERIFY(!again.startupBusy());
        QVERIFY(!again.startupEnabled());
        QVERIFY(!startup.isEnabled());
    }

    void twoQuickTapsMakeOneChange()
    {
        QTemporaryDir config;
        DesktopStartupService startup(std::make_unique<XdgAutostart>(config.path()),
                                      [] { return QStringLiteral("/opt/tarnu/tarnu"); });
        SettingsPageModel model(&startup);
        QSignalSpy finished(&model, &SettingsPageModel::startupChangeFinished);
        // The first toggle starts enabling; the second toggle and the explicit false arrive while
        // the model is busy and are dropped.
        model.toggleStartup();
        model.toggleStartup(); // falls into the busy time
        model.setStartupEnabled(false);
        QTRY_COMPARE(finished.size(), 1);
        // Lets further queued events run, so that a second, late finish would be caught by the
        // count check below.
        QVERIFY(test::waitForQueuedEvents(3));
        QCOMPARE(finished.size(), 1);
        // Only the first request took effect: the switch and the folder both say enabled.
        QVERIFY(model.startupEnabled());
        QVERIFY(startup.isEnabled());
    }

    void failedChangeKeepsTheOldValueAndSaysSo()
    {
        auto registration = std::make_unique<FailingRegistration>();
        FailingRegistration *facility = registration.get();
        DesktopStartupService startup(std::move(registration), [] { return QStringLiteral("/opt/tarnu/tarnu"); });
        SettingsPageModel model(&startup);
        QSignalSpy failed(&model, &SettingsPageModel::startupChangeFailed);
        QSignalSpy enabledChanged(&model, &SettingsPageModel::startupEnabledChanged);
        // enable throws in FailingRegistration, so the change fails and the switch stays off.
        model.setStartupEnabled(true);
        QTRY_VERIFY(!model.startupBusy()); // the entry takes input again
        QCOMPARE(failed.size(), 1);
        QVERIFY(!model.startupEnabled());
        // The shown value never changed, so no change signal was sent, only the failure.
        QCOMPARE(enabledChanged.size(), 0);
        // One write attempt and no retry.
        QCOMPARE(facility->writes, 1);
    }

    void unreadableRegistrationShowsOff()
    {
        auto registration = std::make_unique<FailingRegistration>();
        registration->failReads = true;
        DesktopStartupService startup(std::move(registration), [] { return QStringLiteral("/opt/tarnu/tarnu"); });
        SettingsPageModel model(&startup);
        // A registration that cannot be read is shown as off rather than stopping the screen from
        // opening.
        QVERIFY(!model.startupEnabled());
    }

    void closingTheScreenDuringAChangeDropsOnlyTheAnswer()
    {
        QTemporaryDir config;
        DesktopStartupService startup(std::make_unique<XdgAutostart>(config.path()),
                                      [] { return QStringLiteral("/opt/tarnu/tarnu"); });
        // Made on the heap so it can be deleted while its change is still running.
        auto *model = new SettingsPageModel(&startup);
        model->setStartupEnabled(true);
        delete model;
        // The registration is still made.
        QTRY_VERIFY(startup.isEnabled());
    }

    void displayScreenLoadsTheStoredLevel()
    {
        test::TempDatabase temp;
        // Written into the temporary database opened just above, before any display object exists.
        PreferencesDao::setString(DisplayPrefsService::fontSizeKey, QStringLiteral("large"));
        DisplayScopeFixture display;
        QSignalSpy rescaled(&display.scope, &DisplayPrefsScope::changed);
        // Building the screen's model loads the stored level and hands it to the installed scope:
        // large gives text scale 1.15, one changed signal.
        DisplaySettingsModel model;
        QCOMPARE(model.fontSize(), QStringLiteral("large"));
        // The record above the screen takes the level, so the application rescales.
        QCOMPARE(display.prefs.fontSize(), FontSizeLevel::large);
        QCOMPARE(display.scope.textScale(), 1.15);
        QCOMPARE(rescaled.size(), 1);
    }

    void choosingAFontSizeRescalesAtOnceAndIsStored()
    {
        test::TempDatabase temp;
        DisplayScopeFixture display;
        DisplaySettingsModel displayScreen;
        QCOMPARE(displayScreen.fontSize(), QStringLiteral("standard"));

        FontSizePageModel page;
        QCOMPARE(page.selected(), QStringLiteral("standard"));
        QSignalSpy rescaled(&display.scope, &DisplayPrefsScope::changed);
        page.select(QStringLiteral("large"));
        QCOMPARE(page.selected(), QStringLiteral("large"));
        // Previews scale the base sizes by the level's factor: 17 × 1.15 and 14 × 1.15.
        QCOMPARE(page.previewTitleSize(), 17 * 1.15);
        QCOMPARE(page.previewBodySize(), 14 * 1.15);
        // The same products checked against their decimal values, 19.55 and 16.1, with a tolerance
        // for floating-point rounding.
        QVERIFY(qFuzzyCompare(page.previewTitleSize(), 19.55));
        QVERIFY(qFuzzyCompare(page.previewBodySize(), 16.1));
        QCOMPARE(display.scope.textScale(), 1.15);
        QCOMPARE(rescaled.size(), 1);
        // The choice is stored at once as its name.
        QCOMPARE(PreferencesDao::getString(DisplayPrefsService::fontSizeKey),
                 std::optional<QString>(QStringLiteral("large")));

        // Coming back, the display screen's entry shows the new level.
        displayScreen.fontSizePageClosed();
        QCOMPARE(displayScreen.fontSize(), QStringLiteral("large"));
    }

    void choosingTheSameFontSizeStoresItAgainWithoutRescaling()
    {
        test::TempDatabase temp;
        DisplayScopeFixture display;
        FontSizePageModel page;
        QSignalSpy selected(&page, &FontSizePageModel::selectedChanged);
        QSignalSpy rescaled(&display.scope, &DisplayPrefsScope::changed);
        // Choosing the level already in force sends neither selectedChanged nor a rescale, but the
        // level is still written to the store.
        page.select(FontSizeLevel::standard);
        QCOMPARE(selected.size(), 0);
        QCOMPARE(rescaled.size(), 0);
        QCOMPARE(PreferencesDao::getString(DisplayPrefsService::fontSizeKey),
                 std::optional<QString>(QStringLiteral("standard")));
        // Names that are not levels are ignored and the selection stays.
        page.select(QStringLiteral("huge")); // not a level: ignored
        QCOMPARE(page.selected(), QStringLiteral("standard"));
    }

    void fontSizePageStartsAtTheCachedLevel()
    {
        test::TempDatabase temp;
        // Saved before the page exists, so the page must start from this level: small, factor 0.9.
        DisplayPrefsService::saveFontSize(FontSizeLevel::small);
        FontSizePageModel page;
        QCOMPARE(page.selected(), QStringLiteral("small"));
        QCOMPARE(page.factor(), 0.9);
        const QVariantList options = page.options();
        QCOMPARE(options.size(), 3);
        // Options carry catalogue keys, not texts, so the screen reads them in the language in
        // force.
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("titleKey")).toString(), QStringLiteral("fontSmall"));
        QCOMPARE(options.at(2).toMap().value(QStringLiteral("descKey")).toString(), QStringLiteral("fontLargeDesc"));
    }

    void languageChoiceIsReadOnceAndApplied()
    {
        test::TempDatabase temp;
        LanguageController controller{LanguageService()};
        LanguagePageModel page(&controller);
        // With an empty database the page starts at simplified Chinese.
        QCOMPARE(page.selected(), QStringLiteral("simplifiedChinese"));
        QSignalSpy languageChanged(&controller, &LanguageController::languageChanged);

        // Selecting a language applies it to the controller at once, with one languageChanged.
        page.select(QStringLiteral("english"));
        QCOMPARE(page.selected(), QStringLiteral("english"));
        QCOMPARE(controller.language(), AppLanguage::english);
        QCOMPARE(languageChanged.size(), 1);
        // The same language again changes nothing.
        page.select(QStringLiteral("english"));
        QCOMPARE(languageChanged.size(), 1);
        // A change around the screen leaves its mark where it was.
        controller.setLanguage(AppLanguage::traditionalChinese);
        QCOMPARE(page.selected(), QStringLiteral("english"));
        // Names are matched exactly, so "English" is no member and is ignored.
        page.select(QStringLiteral("English")); // no such member
        QCOMPARE(page.selected(), QStringLiteral("english"));

        const QVariantList options = page.options();
        QCOMPARE(options.size(), 3);
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("badge")).toString(), QStringLiteral("🇨🇳"));
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("badgeLetters")).toString(), QStringLiteral("CN"));
        QCOMPARE(options.at(1).toMap().value(QStringLiteral("badgeLetters")).toString(), QStringLiteral("TW"));
        QCOMPARE(options.at(2).toMap().value(QStringLiteral("badgeLetters")).toString(), QStringLiteral("US"));
    }

    void themeGridColumnsFollowTheWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("ratio");
        // Rows sit on both sides of 900, 560 and 420, plus 720: 900 and above gives 6 columns, 560
        // gives 4, 420 gives 3, below 420 gives 2. The aspect ratio is 0.86 at 4 or more columns
        // and 0.9 at 3 or fewer.
        QTest::newRow("900") << 900.0 << 6 << 0.86;
        QTest::newRow("899") << 899.0 << 5 << 0.86;
        QTest::newRow("720") << 720.0 << 5 << 0.86;
        QTest::newRow("560") << 560.0 << 4 << 0.86;
        QTest::newRow("559") << 559.0 << 3 << 0.9;
        QTest::newRow("420") << 420.0 << 3 << 0.9;
        QTest::newRow("419") << 419.0 << 2 << 0.9;
        QTest::newRow("0") << 0.0 << 2 << 0.9;
    }
    void themeGridColumnsFollowTheWidth()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, ratio);
        QCOMPARE(ThemeGridLayout::columnsFor(width), columns);
        QCOMPARE(ThemeGridLayout::aspectRatioFor(columns), ratio);
    }

    void quickStartTilesTwoPerRowFrom520_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        // Below 520 one tile fills the width; from 520 two tiles share it with 12 left over: (520
        // − 12) / 2 = 254, (1000 − 12) / 2 = 494.
        QTest::newRow("519") << 519.0 << 1 << 519.0;
        QTest::newRow("520") << 520.0 << 2 << 254.0;
        QTest::newRow("1000") << 1000.0 << 2 << 494.0;
    }
    void quickStartTilesTwoPerRowFrom520()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tile);
        QCOMPARE(HelpFeedbackModel::quickStartColumns(width), columns);
        QCOMPARE(HelpFeedbackModel::quickStartTileWidth(width), tile);
    }

    void guidesHaveTheirSteps()
    {
        HelpFeedbackModel help(nullptr, nullptr);
        QList<int> steps;
        for (const QVariant &guide : help.guides())
            steps.append(guide.toMap().value(QStringLiteral("stepKeys")).toStringList().size());
        // Step counts of the five guides in order; the fourth guide's last step key is checked by
        // name as well.
        QCOMPARE(steps, QList<int>({4, 4, 4, 3, 3}));
        QCOMPARE(help.guides().at(3).toMap().value(QStringLiteral("stepKeys")).toStringList().last(),
                 QStringLiteral("helpGuideNotesStep3"));
        QCOMPARE(help.quickStart().size(), 4);
        QCOMPARE(help.faqs().size(), 4);
        // Icons of both the quick start tiles and the guides must exist in the icon font.
        for (const QVariantList &list : {help.quickStart(), help.guides()}) {
            for (const QVariant &item : list) {
                const QString icon = item.toMap().value(QStringLiteral("icon")).toString();
                QVERIFY2(IconFont::hasGlyph(icon), qPrintable(icon));
            }
        }
    }

    void feedbackTemplateIsCopiedEachTime()
    {
        test::TempDatabase temp;
        LanguageController language{LanguageService()};
        TextCatalogue catalogue(&language);
        HelpFeedbackModel help(&catalogue);
        const QString text = help.feedbackTemplate();
        QVERIFY(!text.isEmpty());
        // The {platform} placeholder is filled with the platform's name before the template is
        // handed out.
        QVERIFY(!text.contains(QStringLiteral("{platform}")));
        QVERIFY(text.contains(HelpFeedbackModel::platformName()));
        QGuiApplication::clipboard()->clear();
        QVERIFY(help.copyFeedbackTemplate());
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Copying again after other text reached the clipboard puts the template back, so each
        // copy writes it anew.
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        QVERIFY(help.copyFeedbackTemplate());
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void legalSectionsAreNumberedInFileOrder()
    {
        test::TempDatabase temp;
        LanguageController language{LanguageService()};
        TextCatalogue catalogue(&language);
        LegalDocumentModel model(&catalogue);
        // The tester checks the model's structure on each change, including the document and
        // language switches below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QStringList titles = catalogue.uaSectionTitles();
        QVERIFY(!titles.isEmpty());
        QCOMPARE(model.rowCount(), titles.size());
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            // Section numbers are 1-based and follow the order of the catalogue's lists.
            QCOMPARE(index.data(LegalDocumentModel::NumberRole).toInt(), row + 1);
            QCOMPARE(index.data(LegalDocumentModel::TitleRole).toString(), titles.at(row));
            QCOMPARE(index.data(LegalDocumentModel::BodyRole).toString(), catalogue.uaSectionBodies().at(row));
        }

        // Switching the document swaps in the privacy policy's sections.
        model.setDocument(QStringLiteral("privacyPolicy"));
        QCOMPARE(model.rowCount(), catalogue.ppSectionTitles().size());
        QCOMPARE(model.index(0).data(LegalDocumentModel::TitleRole).toString(), catalogue.ppSectionTitles().first());

        // A new language brings its own sections.
        const QString chineseTitle = model.index(0).data(LegalDocumentModel::TitleRole).toString();
        language.setLanguage(AppLanguage::english);
        // Read right after the language change with no wait, so the model shows the new language's
        // sections at once.
        QCOMPARE(model.index(0).data(LegalDocumentModel::TitleRole).toString(), catalogue.ppSectionTitles().first());
        QVERIFY(model.index(0).data(LegalDocumentModel::TitleRole).toString() != chineseTitle);
    }
};

QTEST_MAIN(TestSettingsModels)
#include "tst_settings_models.moc"
