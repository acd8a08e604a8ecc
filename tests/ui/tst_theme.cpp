/*
 * Exercises the theme layer: the fixed token sets of each AppThemeMode, mode names, the
 * AppThemeData derived from tokens, ThemeService loading and saving the stored mode through
 * PreferencesDao, and ThemeController switching modes with or without an animated transition. The
 * anonymous-namespace helpers set up the surroundings. LogCapture records Qt log lines so a test
 * can look for a `[ThemeService]` message. BrokenDatabase makes every database open fail.
 * storedService builds a service that reads a fixed name without a database. The QML tests
 * register a stack controller with ThemeController::setInstance and clear it after the engine is
 * gone, then hold text and fill pairs to a 4.5:1 contrast ratio.
 */
#include "database/dao/preferences_dao.h"
#include "database/database_helper.h"
#include "support/temp_database.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/app_theme_mode.h"
#include "ui/theme/app_theme_tokens.h"
#include "ui/theme/theme_controller.h"
#include "ui/theme/theme_service.h"
#include "ui/ui_module.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <tuple>

using namespace tarnu;

namespace {

// Routes every Qt log message into one process-wide list while an instance lives and restores the
// previous handler on destruction. The constructor clears that shared list, so a second live
// instance would wipe the lines the first had gathered.
class LogCapture
{
public:
    LogCapture()
    {
        // Clearing first means has() only sees messages logged after this capture began, not those
        // left by an earlier test.
        lines().clear();
        // The lambda captures nothing, so it converts to the plain function pointer
        // QtMessageHandler and reaches the list through the static lines(). Message type and
        // context are ignored, so debug, warning and critical lines all land in the same list.
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines().append(message); });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    // A function-local static keeps one list for the whole process, shared by every LogCapture and
    // by the handler lambda.
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    // Matches on a prefix so a test can check the fixed start of a message whose tail, such as an
    // error text, varies.
    static bool has(const QString &prefix)
    {
        for (const QString &line : lines()) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }

private:
    // Handler that was installed before this capture; the destructor puts it back so later tests
    // log as before.
    QtMessageHandler m_previous = nullptr;
};

// Points DatabaseHelper at a directory that cannot be created. It first makes a regular file named
// blocker in a temporary directory, then asks for databases under blocker/databases. That path
// lies beneath a file, so creating or opening the database fails for as long as the object lives.
class BrokenDatabase
{
public:
    BrokenDatabase()
    {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        // The file has to exist on disk, so it is opened for writing; the QFile closes when it
        // leaves scope, leaving an empty file behind.
        blocker.open(QIODevice::WriteOnly);
        DatabaseHelper::setDatabasesDirectory(blocker.fileName() + QStringLiteral("/databases"));
    }
    // Closes DatabaseHelper's connection when the test ends; m_dir is destroyed after this body
    // runs, which removes the blocker file.
    ~BrokenDatabase() { DatabaseHelper::close(); }

private:
    // Holds the blocker file; it lives as long as the object, so the path stays blocked for the
    // whole test.
    QTemporaryDir m_dir;
};

// Preferences key holding the mode name; tests read and write it through PreferencesDao to see
// exactly what ThemeService persisted.
const QString themeKey = QStringLiteral("ui.theme_mode");

// The six token sets, token by token in the order background, surface, primary,
// primaryLight, primaryDark, text, accent, shadowDark, shadowLight.
struct ExpectedSet
{
    AppThemeMode mode;
    // Nine RGB values without alpha, in the order given above; each token is masked to its low 24
    // bits before it is compared with these.
    QList<QRgb> opaque;
    // Expected alpha of insetOverlay; only where it is above zero is the overlay's RGB also
    // checked, and it must then be 0.
    int overlayAlpha;
};

// One entry per mode, six in all, in the same order modeNames() reports; the test compares this
// count with AppThemeModeX::all(), so a new mode needs a new entry here.
const QList<ExpectedSet> expectedSets = {
    {AppThemeMode::lightWhite,
     {0xEBEBEB, 0xFFFFFF, 0x5C7CFA, 0xA0B4FD, 0x3C5DE6, 0x33334D, 0x7EDDD3, 0xC9CAD4, 0xFFFFFF},
     0},
    {AppThemeMode::darkBlack,
     {0x1A1A1E, 0x2B2B32, 0x9AB8FF, 0xB9CDFF, 0x7A9EFF, 0xE8E8F0, 0x85E0D5, 0x131317, 0x29292F},
     18},
    {AppThemeMode::lightBlue,
     {0xEBEBEB, 0xFFFFFF, 0x82AAFF, 0xBDD7FF, 0x5A93FF, 0x4A4A68, 0x7EDDD3, 0xD1D1D6, 0xFFFFFF},
     0},
    {AppThemeMode::lightPurple,
     {0xEBEBEB, 0xFFFFFF, 0xB39DDB, 0xD1C4E9, 0x9575CD, 0x4A4658, 0x7EDDD3, 0xCFC8DF, 0xFFFFFF},
     0},
    {AppThemeMode::eyeCare,
     {0xE8EEDB, 0xF5F8EC, 0x7CB688, 0xAAD4B3, 0x5C9A6C, 0x425045, 0x7EDDD3, 0xCBD4B8, 0xFBFFF0},
     0},
    {AppThemeMode::almondYellow,
     {0xF5EBD3, 0xFFF8E7, 0xE0B26A, 0xEFD09E, 0xC38F4A, 0x5C4A2F, 0xC9B27A, 0xE0D0AA, 0xFFFBF0},
     0},
};

// Builds a ThemeService whose first function always returns name and whose second ignores its
// argument. Controller tests therefore load name as the stored mode, as loadJumpsWithoutAnimation
// shows with darkBlack, with no database and no write.
ThemeService storedService(const QString &name)
{
    return ThemeService({[name] { return std::optional<QString>(name); }, [](const QString &) {}});
}

} // namespace

// Qt Test class: each private slot runs as one test function, and a slot ending in _data supplies
// the rows for the slot of the same name without that suffix.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    void tokenSetsOfEveryMode();
    void modeNames_data();
    void modeNames();
    void themeDataOfDarkAndLightModes();
    void loadReadsStoredMode_data();
    void loadReadsStoredMode();
    void loadFailureIsLoggedAndCachedAsDefault();
    void failedSaveKeepsModeForTheRun();
    void setThemeNotifiesStoresAndAnimates();
    void setThemeWithCurrentModeDoesNothing();
    void loadJumpsWithoutAnimation();
    void tokensOfAnyMode();
    void tintsReadOnEveryCard_data();
    void tintsReadOnEveryCard();
    void qmlSingletonIsTheProcessController();
    void textOnTintsReadsInEveryMode_data();
    void textOnTintsReadsInEveryMode();
};

// Compares each mode's nine opaque tokens with expectedSets. Alpha must be 255, and rgb() &
// 0xFFFFFF drops the alpha byte so only the colour is compared, e.g. 0xFFEBEBEB becomes 0xEBEBEB.
void TestTheme::tokenSetsOfEveryMode()
{
    QCOMPARE(AppThemeModeX::all().size(), expectedSets.size());
    for (const ExpectedSet &set : expectedSets) {
        const AppThemeTokens tokens = AppThemeTokens::of(set.mode);
        const QList<QColor> opaque = {tokens.background,   tokens.surface,     tokens.primary,
                                      tokens.primaryLight, tokens.primaryDark, tokens.text,
                                      tokens.accent,       tokens.shadowDark,  tokens.shadowLight};
        for (qsizetype i = 0; i < opaque.size(); ++i) {
            QCOMPARE(opaque[i].alpha(), 255);
            QCOMPARE(opaque[i].rgb() & 0xFFFFFF, set.opaque[i]);
        }
        // insetOverlay is the one translucent token; in expectedSets only darkBlack gives it a
        // nonzero alpha, 18 of 255.
        QCOMPARE(tokens.insetOverlay.alpha(), set.overlayAlpha);
        // With alpha 0 the overlay is fully transparent, so its RGB channels are left unchecked.
        if (set.overlayAlpha > 0)
            QCOMPARE(tokens.insetOverlay.rgb() & 0xFFFFFF, QRgb(0));
    }
}

// Rows pair a name with the expected enum value. The rejected rows show that matching is
// case-sensitive, that the AppThemeMode. prefix is not accepted, and that a null string yields
// nothing.
void TestTheme::modeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("lightWhite") << QStringLiteral("lightWhite") << int(AppThemeMode::lightWhite);
    QTest::newRow("darkBlack") << QStringLiteral("darkBlack") << int(AppThemeMode::darkBlack);
    QTest::newRow("almondYellow") << QStringLiteral("almondYellow") << int(AppThemeMode::almondYellow);
    QTest::newRow("capitalised") << QStringLiteral("DarkBlack") << -1;
    QTest::newRow("prefixed") << QStringLiteral("AppThemeMode.darkBlack") << -1;
    QTest::newRow("empty") << QString() << -1;
}

// For a name that parses, the round trip must hold: name() gives the same text back and toString()
// adds the prefix, e.g. darkBlack gives AppThemeMode.darkBlack.
void TestTheme::modeNames()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    const auto mode = AppThemeModeX::fromName(name);
    // An empty optional is mapped to -1, so one comparison covers accepted and rejected rows
    // alike.
    QCOMPARE(mode ? int(*mode) : -1, expected);
    if (mode) {
        QCOMPARE(AppThemeModeX::name(*mode), name);
        QCOMPARE(AppThemeModeX::toString(*mode), QStringLiteral("AppThemeMode.") + name);
    }
}

// Checks that AppTheme::themeDataOf derives every field from the mode's tokens. Only darkBlack
// counts as dark; its onPrimary equals the darkBlack background, while every other mode uses white
// on primary.
void TestTheme::themeDataOfDarkAndLightModes()
{
    for (AppThemeMode mode : AppThemeModeX::all()) {
        const AppThemeTokens tokens = AppThemeTokens::of(mode);
        const AppThemeData data = AppTheme::themeDataOf(mode);
        const bool dark = mode == AppThemeMode::darkBlack;
        QCOMPARE(data.dark, dark);
        QCOMPARE(data.onPrimary, dark ? QColor(0x1A, 0x1A, 0x1E) : QColor(Qt::white));
        QCOMPARE(data.primary, tokens.primary);
        QCOMPARE(data.secondary, tokens.accent);
        QCOMPARE(data.surface, tokens.background);
        QCOMPARE(data.onSurface, tokens.text);
        QCOMPARE(data.pageBackground, tokens.background);
        QCOMPARE(data.appBarBackground, tokens.surface);
        QCOMPARE(data.appBarForeground, tokens.text);
        // The app bar icon is the text colour at alpha 153 of 255, i.e. 60%, so colour and alpha
        // are compared separately.
        QCOMPARE(data.appBarIcon.rgb(), tokens.text.rgb());
        QCOMPARE(data.appBarIcon.alpha(), 153);
        QCOMPARE(data.appBarElevation, 0.0);
        QVERIFY(data.appBarCenterTitle);
        QCOMPARE(data.appBarTitleSize, 22.0);
        QCOMPARE(data.appBarTitleWeight, 600);
        QCOMPARE(data.iconColor, tokens.text);
        // The divider is shadowDark at alpha 77 of 255, about 30%.
        QCOMPARE(data.dividerColor.rgb(), tokens.shadowDark.rgb());
        QCOMPARE(data.dividerColor.alpha(), 77);
        QCOMPARE(data.fontFamily, QStringLiteral("PingFang SC"));
        // font() and palette() are built from the same data, so the font family and the Window and
        // Highlight roles must agree with the plain fields.
        QCOMPARE(data.font().families().first(), QStringLiteral("PingFang SC"));
        QCOMPARE(data.palette().color(QPalette::Window), tokens.background);
        QCOMPARE(data.palette().color(QPalette::Highlight), tokens.primary);
    }
}

// An unknown name such as midnight and a missing row both fall back to lightWhite, and neither is
// treated as a failure worth logging.
void TestTheme::loadReadsStoredMode_data()
{
    QTest::addColumn<QString>("stored"); // null: no row
    QTest::addColumn<int>("expected");
    QTest::newRow("dark") << QStringLiteral("darkBlack") << int(AppThemeMode::darkBlack);
    QTest::newRow("eye-care") << QStringLiteral("eyeCare") << int(AppThemeMode::eyeCare);
    QTest::newRow("no-member") << QStringLiteral("midnight") << int(AppThemeMode::lightWhite);
    QTest::newRow("missing") << QString() << int(AppThemeMode::lightWhite);
}

// Loads from a temporary database, then checks the result, that nothing was logged under the
// [ThemeService] prefix, and that the first answer is cached.
void TestTheme::loadReadsStoredMode()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    test::TempDatabase database;
    // isNull, not isEmpty, separates the no-row case from a stored value.
    if (!stored.isNull())
        PreferencesDao::setString(themeKey, stored);
    // The capture starts after the row is written, so it only sees messages from loading.
    LogCapture log;
    ThemeService service;
    QCOMPARE(int(service.loadThemeMode()), expected);
    QVERIFY(!LogCapture::has(QStringLiteral("[ThemeService]")));
    // After the row changes to lightBlue the same service still returns its first result, so
    // loadThemeMode reads storage once and keeps even the lightWhite fallback.
    PreferencesDao::setString(themeKey, QStringLiteral("lightBlue"));
    QCOMPARE(int(service.loadThemeMode()), expected);
}

// With the database unopenable, load logs a failure and returns lightWhite. The second call must
// not open the database again, shown by DatabaseHelper::openingCount staying put, so the fallback
// is cached like a real value.
void TestTheme::loadFailureIsLoggedAndCachedAsDefault()
{
    BrokenDatabase broken;
    LogCapture log;
    ThemeService service;
    QCOMPARE(service.loadThemeMode(), AppThemeMode::lightWhite);
    QVERIFY(LogCapture::has(QStringLiteral("[ThemeService] Failed to load theme mode: ")));
    const int openings = DatabaseHelper::openingCount();
    QCOMPARE(service.loadThemeMode(), AppThemeMode::lightWhite);
    QCOMPARE(DatabaseHelper::openingCount(), openings);
}

// Saving into a broken database logs the failure, but the controller keeps the new mode. The
// service's next load answers almondYellow instead of the default, so the choice holds for the
// rest of the run.
void TestTheme::failedSaveKeepsModeForTheRun()
{
    BrokenDatabase broken;
    LogCapture log;
    ThemeController controller{ThemeService()};
    controller.setTheme(AppThemeMode::almondYellow);
    QVERIFY(LogCapture::has(QStringLiteral("[ThemeService] Failed to save theme mode: ")));
    QCOMPARE(controller.mode(), AppThemeMode::almondYellow);
    QCOMPARE(controller.service().loadThemeMode(), AppThemeMode::almondYellow);
}

// Switching from the starting lightWhite to eyeCare emits modeChanged once and writes the name
// under themeKey. tokens() changes at once, while shownTokens() moves towards the target over the
// transition.
void TestTheme::setThemeNotifiesStoresAndAnimates()
{
    test::TempDatabase database;
    ThemeController controller{ThemeService()};
    QSignalSpy modeChanged(&controller, &ThemeController::modeChanged);
    QSignalSpy colorsChanged(&controller, &ThemeController::colorsChanged);
    controller.setTheme(AppThemeMode::eyeCare);
    QCOMPARE(modeChanged.count(), 1);
    QCOMPARE(PreferencesDao::getString(themeKey), std::optional<QString>(QStringLiteral("eyeCare")));
    // The constant tokens answer at once; what is painted travels there.
    QCOMPARE(controller.tokens(), AppThemeTokens::of(AppThemeMode::eyeCare));
    QVERIFY(controller.isAnimating());
    QVERIFY(controller.shownTokens() != AppThemeTokens::of(AppThemeMode::eyeCare));
    // Waits up to five seconds for the transition to end; shown tokens then equal the target, and
    // background() reports the eyeCare background from expectedSets.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isAnimating(), 5000);
    QCOMPARE(controller.shownTokens(), AppThemeTokens::of(AppThemeMode::eyeCare));
    QCOMPARE(controller.background(), QColor(0xE8, 0xEE, 0xDB));
    // Only a lower bound is checked, since the number of colour notifications depends on how many
    // animation steps run.
    QVERIFY(colorsChanged.count() >= 2);
    // shownData follows the shown mode as well, giving white on primary for this light mode.
    QCOMPARE(controller.shownData().onPrimary, QColor(Qt::white));
}

// The controller starts at lightWhite, so setting that mode again by enum or by name, or an
// unknown name like neon, emits nothing, starts no animation and writes no preference row.
void TestTheme::setThemeWithCurrentModeDoesNothing()
{
    test::TempDatabase database;
    ThemeController controller{ThemeService()};
    QSignalSpy modeChanged(&controller, &ThemeController::modeChanged);
    controller.setTheme(AppThemeMode::lightWhite);
    controller.setThemeByName(QStringLiteral("lightWhite"));
    controller.setThemeByName(QStringLiteral("neon"));
    QCOMPARE(modeChanged.count(), 0);
    QVERIFY(!controller.isAnimating());
    // nullopt means the key was never written, not merely written with the same value.
    QCOMPARE(PreferencesDao::getString(themeKey), std::nullopt);
}

// load() applies the stored darkBlack at once, with no transition; a second load() emits no
// further modeChanged because the mode stays the same.
void TestTheme::loadJumpsWithoutAnimation()
{
    ThemeController controller{storedService(QStringLiteral("darkBlack"))};
    QSignalSpy modeChanged(&controller, &ThemeController::modeChanged);
    controller.load();
    QCOMPARE(modeChanged.count(), 1);
    QVERIFY(controller.isDark());
    QVERIFY(!controller.isAnimating());
    // Dark from the first frame.
    QCOMPARE(controller.shownTokens(), AppThemeTokens::of(AppThemeMode::darkBlack));
    // The darkBlack onPrimary equals that mode's background colour in expectedSets.
    QCOMPARE(controller.shownData().onPrimary, QColor(0x1A, 0x1A, 0x1E));
    controller.load();
    QCOMPARE(modeChanged.count(), 1);
}

// Six modes times five tints gives thirty rows. accent and primary name the mode's own tokens, and
// the other tints are hex strings parsed by QColor.
void TestTheme::tintsReadOnEveryCard_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("tint");
    for (const QString &mode :
         {QStringLiteral("lightWhite"), QStringLiteral("darkBlack"), QStringLiteral("lightBlue"),
          QStringLiteral("lightPurple"), QStringLiteral("eyeCare"), QStringLiteral("almondYellow")}) {
        for (const QString &tint : {QStringLiteral("accent"), QStringLiteral("primary"), QStringLiteral("#FFC107"),
                                    QStringLiteral("#009688"), QStringLiteral("#E5484D")})
            QTest::addRow("%s-%s", qPrintable(mode), qPrintable(tint)) << mode << tint;
    }
}

// The teal accent drawn as badge text was 1.6:1 on white; every tint the screens write
// with reaches 4.5:1 on the cards of every mode, and a tint that already reads stays.
void TestTheme::tintsReadOnEveryCard()
{
    QFETCH(QString, mode);
    QFETCH(QString, tint);
    const auto mod = AppThemeModeX::fromName(mode);
    QVERIFY(mod.has_value());
    const AppThemeTokens tokens = AppThemeTokens::of(*mod);
    // The two token names select from the mode's tokens; any other tint text goes through QColor's
    // name parsing.
    const QColor color = tint == QLatin1String("accent")    ? tokens.accent
                         : tint == QLatin1String("primary") ? tokens.primary
                                                            : QColor(tint);
    // readableOn must return a colour that reaches 4.5:1 against the card surface; a failure
    // prints that colour's name.
    const QColor readable = readableOn(color, tokens.surface);
    QVERIFY2(contrastRatio(readable, tokens.surface) >= 4.5, qPrintable(readable.name()));
    // A tint already at 4.5:1 must come back unchanged. One below it may be altered, but its hue,
    // rounded to whole degrees, must stay the same; e.g. a hue of 0.5 compares as 180.
    if (contrastRatio(color, tokens.surface) >= 4.5)
        QCOMPARE(readable, color);
    else
        QCOMPARE(qRound(readable.hslHueF() * 360), qRound(color.hslHueF() * 360));
}

// tokensOf takes any mode name, independent of the controller's own lightBlue mode, and gives
// lightWhite's tokens for an unknown one. modeNames lists all six in the same order as
// expectedSets.
void TestTheme::tokensOfAnyMode()
{
    ThemeController controller{storedService(QStringLiteral("lightBlue"))};
    QCOMPARE(controller.tokensOf(QStringLiteral("darkBlack")), AppThemeTokens::of(AppThemeMode::darkBlack));
    QCOMPARE(controller.tokensOf(QStringLiteral("unknown")), AppThemeTokens::of(AppThemeMode::lightWhite));
    QCOMPARE(controller.modeNames(),
             QStringList({QStringLiteral("lightWhite"), QStringLiteral("darkBlack"), QStringLiteral("lightBlue"),
                          QStringLiteral("lightPurple"), QStringLiteral("eyeCare"), QStringLiteral("almondYellow")}));
}

// Registers a loaded controller as the process instance. QML's Theme from Tarnu.Ui must read its
// mode, colours, tokensOf and data, and follow a change made from C++.
void TestTheme::qmlSingletonIsTheProcessController()
{
    ThemeController controller{storedService(QStringLiteral("almondYellow"))};
    controller.load();
    // The instance is set before the engine exists and cleared only after the inner block has
    // destroyed the engine and object, so no QML sees it cleared.
    ThemeController::setInstance(&controller);
    {
        QQmlEngine engine;
        initUiModule(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tarnu.Ui\n"
                          "QtObject {\n"
                          "  property string mode: Theme.mode\n"
                          "  property color background: Theme.background\n"
                          "  property color darkSurface: Theme.tokensOf('darkBlack').surface\n"
                          "  property color onPrimary: Theme.data.onPrimary\n"
                          "}",
                          QUrl());
        // Declared after the engine, so the object is deleted before the engine at the end of the
        // block.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("mode").toString(), QStringLiteral("almondYellow"));
        // The almondYellow background from expectedSets, showing load() applied the stored mode
        // without a transition.
        QCOMPARE(object->property("background").value<QColor>(), QColor(0xF5, 0xEB, 0xD3));
        QCOMPARE(object->property("darkSurface").value<QColor>(), QColor(0x2B, 0x2B, 0x32));
        QCOMPARE(object->property("onPrimary").value<QColor>(), QColor(Qt::white));
        // mode changes at once, but background is animated, so it is polled until it reaches the
        // darkBlack background.
        controller.setThemeByName(QStringLiteral("darkBlack"));
        QCOMPARE(object->property("mode").toString(), QStringLiteral("darkBlack"));
        QTRY_COMPARE_WITH_TIMEOUT(object->property("background").value<QColor>(), QColor(0x1A, 0x1A, 0x1E), 5000);
    }
    ThemeController::setInstance(nullptr);
}

void TestTheme::textOnTintsReadsInEveryMode_data()
{
    QTest::addColumn<QString>("mode");
    for (const QString &mode :
         {QStringLiteral("lightWhite"), QStringLiteral("darkBlack"), QStringLiteral("lightBlue"),
          QStringLiteral("lightPurple"), QStringLiteral("eyeCare"), QStringLiteral("almondYellow")})
        QTest::newRow(qPrintable(mode)) << mode;
}

// What the screens draw as text on the theme's own tints, evaluated as the screens do:
// the accent column of the period tables and the stat values (Theme.accentText), the
// header of the period tables, a tonal button's label (the model in use), the badge of
// a configured model, a message on the accent-coloured success snack bar, the primary
// as text (preview figures), faded secondary labels (descriptions, sidebar entries) and
// labels on fixed-colour boxes (the fixed-risk calculator's pros and cons).
void TestTheme::textOnTintsReadsInEveryMode()
{
    QFETCH(QString, mode);
    ThemeController controller{storedService(mode)};
    // load() jumps straight to the stored mode, so the QML reads final colours without waiting.
    controller.load();
    ThemeController::setInstance(&controller);
    {
        QQmlEngine engine;
        initUiModule(engine);
        QQmlComponent component(&engine);
        // Each text and fill is computed as the screens do. A tinted fill is Qt.tint of the
        // surface with a theme colour at low alpha, e.g. primary at 0.08 for a table header. The
        // tonal and outlined AppButtons supply their own foregroundColor.
        component.setData("import QtQuick\nimport Tarnu.Ui\n"
                          "Item {\n"
                          "  property color accentText: Theme.accentText\n"
                          "  property color headerFill: Qt.tint(Theme.surface, Qt.alpha(Theme.primary, 0.08))\n"
                          "  property color headerAccent: Theme.readableOn(Theme.accent, headerFill)\n"
                          "  property color badgeFill: Qt.tint(Theme.surface, Qt.alpha(Theme.accent, 0.14))\n"
                          "  property color badgeText: Theme.readableOn(Theme.accent, badgeFill)\n"
                          "  property color tonalFill: Qt.tint(Theme.surface, Qt.alpha(Theme.primary, 0.14))\n"
                          "  property color tonalText: tonal.foregroundColor\n"
                          "  property color outlinedText: outlined.foregroundColor\n"
                          "  property color snackText: Theme.readableOn('#FFFFFF', Theme.accent)\n"
                          "  property color primaryText: Theme.primaryText\n"
                          "  property color fadedText: Theme.fadedText(0.55)\n"
                          "  property color sidebarFill: Qt.tint(Theme.surface, Qt.alpha(Theme.text, 0.06))\n"
                          "  property color fadedOnSidebar: Theme.fadedText(0.66, sidebarFill)\n"
                          "  property color onOrange: Theme.textOn('#FF9800')\n"
                          "  property color onGreen: Theme.textOn('#69F0AE')\n"
                          "  property color onDeepBlue: Theme.textOn('#1565C0')\n"
                          "  AppButton { id: tonal; kind: 'tonal'; text: 'x' }\n"
                          "  AppButton { id: outlined; kind: 'outlined'; text: 'x' }\n"
                          "}",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // Reads a colour property of the created item by name.
        const auto colour = [&](const char *name) { return object->property(name).value<QColor>(); };
        const AppThemeTokens tokens = AppThemeTokens::of(*AppThemeModeX::fromName(mode));
        // Each entry names what is drawn, with its text colour and the fill it sits on; every pair
        // must reach 4.5:1, and the name appears in the failure message.
        const QList<std::tuple<const char *, QColor, QColor>> pairs{
            {"accent text on the surface", colour("accentText"), tokens.surface},
            {"accent on the table header", colour("headerAccent"), colour("headerFill")},
            {"badge", colour("badgeText"), colour("badgeFill")},
            {"tonal button", colour("tonalText"), colour("tonalFill")},
            {"outlined button", colour("outlinedText"), tokens.surface},
            {"success snack bar", colour("snackText"), tokens.accent},
            {"primary text on the surface", colour("primaryText"), tokens.surface},
            {"faded text on the surface", colour("fadedText"), tokens.surface},
            {"faded text on a hovered sidebar entry", colour("fadedOnSidebar"), colour("sidebarFill")},
            {"label on an orange box", colour("onOrange"), QColor(0xFF, 0x98, 0x00)},
            {"label on a green box", colour("onGreen"), QColor(0x69, 0xF0, 0xAE)},
            {"label on a deep blue box", colour("onDeepBlue"), QColor(0x15, 0x65, 0xC0)},
        };
        // A faded label stays quieter than the main text; white stays on a dark fill.
        QVERIFY(contrastRatio(colour("fadedText"), tokens.surface) < contrastRatio(tokens.text, tokens.surface));
        QCOMPARE(colour("onDeepBlue"), QColor(Qt::white));
        // A failing pair reports, e.g., "badge: <text> on <fill> is 3.20:1", with the ratio to two
        // decimals.
        for (const auto &[what, text, fill] : pairs)
            QVERIFY2(contrastRatio(text, fill) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                    .arg(QLatin1String(what), text.name(), fill.name())
                                    .arg(contrastRatio(text, fill), 0, 'f', 2)));
    }
    // Cleared after the engine is gone, so no later code finds this stack-allocated controller.
    ThemeController::setInstance(nullptr);
}

// Creates the application object Qt Test needs and runs every slot; the moc include supplies the
// meta-object of a class declared in this .cpp.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
