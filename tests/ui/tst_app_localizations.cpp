/*
 * Tests AppLocalizations, a text catalogue built either from a JSON object of texts plus
 * user-agreement and privacy-policy section lists, or by load() reading per-language JSON files
 * under a root folder. In-memory catalogues from catalogueOf cover key lookup, fixed and per-call
 * fallbacks, name mappings and one-pass placeholder filling. The load() tests use a temporary
 * directory filled by writeLanguage: which files a locale selects, failure with TextCatalogueError
 * naming the bad path, and reuse of decoded files across calls. Each data-driven test pairs a
 * _data slot that declares columns and rows with a body slot that fetches them, and QtTest runs
 * the body once per row.
 */
#include "ui/l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnu;

namespace {

// Creates the parent folders first so paths under l10n/ or legal/ can be written inside a fresh
// temporary directory. Truncate lets a rewrite fully replace earlier content, which
// loadKeepsDecodedFilesForTheRun relies on. A failed open aborts the whole run through qFatal
// rather than failing one test.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(content);
}

// Indented JSON text of an object, the shape load() expects for the texts file.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

// Array overload for the legal files; the default empty arrays of writeLanguage become "[]", which
// load() accepts as no sections.
QByteArray json(const QJsonArray &array)
{
    return QJsonDocument(array).toJson();
}

// A folder laid out like the built-in assets, for one language code.
void writeLanguage(const QString &root, const QString &code, const QJsonObject &texts, const QJsonArray &agreement = {},
                   const QJsonArray &policy = {})
{
    // Three files per language code, at the relative paths that loadFailsOnMissingOrMalformedFiles
    // later removes or overwrites one at a time.
    writeFile(root + QStringLiteral("/l10n/") + code + QStringLiteral(".json"), json(texts));
    writeFile(root + QStringLiteral("/legal/user_agreement_") + code + QStringLiteral(".json"), json(agreement));
    writeFile(root + QStringLiteral("/legal/privacy_policy_") + code + QStringLiteral(".json"), json(policy));
}

// Catalogue with texts only; the two empty lists leave both legal documents without sections.
AppLocalizations catalogueOf(AppLanguage language, const QJsonObject &texts)
{
    return AppLocalizations(language, texts, {}, {});
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data feeds rows to the slot of the
// same name without it. Q_OBJECT needs the moc include at the end of the file.
class TestAppLocalizations : public QObject
{
    Q_OBJECT

private slots:
    void lookupFallsBackForMissingEmptyAndNonText_data();
    void lookupFallsBackForMissingEmptyAndNonText();
    void fixedFallbacksApplyOnlyWhenTextIsMissing_data();
    void fixedFallbacksApplyOnlyWhenTextIsMissing();
    void planNotificationsFallsBackToNotifications();
    void weekdayMappings();
    void categoryNamesOfBuiltInCategories();
    void nameMappingsReturnUnknownNamesUnchanged();
    void repeatLabels_data();
    void repeatLabels();
    void notificationBodyWritesAmountWithTwoDecimals_data();
    void notificationBodyWritesAmountWithTwoDecimals();
    void substitutionIsOnePassOverTheTemplate();
    void parameterisedTexts();
    void templateFallbacksWhenMissing();
    void textsBuiltInCodePerLanguage();
    void legalSectionsReadMissingMembersAsEmpty();
    void emptyLegalFilesGiveEmptyLists();
    void loadReadsTheFilesOfTheLocale_data();
    void loadReadsTheFilesOfTheLocale();
    void loadFailsOnMissingOrMalformedFiles_data();
    void loadFailsOnMissingOrMalformedFiles();
    void loadKeepsDecodedFilesForTheRun();
};

void TestAppLocalizations::lookupFallsBackForMissingEmptyAndNonText_data()
{
    // The stored value is put under accountingTitle; expected is what s() returns when called with
    // the fallback "fb".
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text") << QJsonValue(QStringLiteral("账本")) << QStringLiteral("账本");
    // A single space counts as text, so only an empty string falls back; nothing is trimmed.
    QTest::newRow("blank-is-text") << QJsonValue(QStringLiteral(" ")) << QStringLiteral(" ");
    QTest::newRow("empty") << QJsonValue(QString()) << QStringLiteral("fb");
    // Numbers, null, arrays and objects all read as missing, not converted to text.
    QTest::newRow("number") << QJsonValue(5) << QStringLiteral("fb");
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringLiteral("fb");
    QTest::newRow("list") << QJsonValue(QJsonArray{QStringLiteral("a")}) << QStringLiteral("fb");
    QTest::newRow("object") << QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}) << QStringLiteral("fb");
    // Undefined marks the row where the key is left out of the object entirely.
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QStringLiteral("fb");
}

void TestAppLocalizations::lookupFallsBackForMissingEmptyAndNonText()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QString, expected);
    QJsonObject texts;
    // Skipping the insert keeps the missing row a truly absent key rather than a stored value.
    if (!stored.isUndefined())
        texts.insert(QStringLiteral("accountingTitle"), stored);
    const AppLocalizations catalogue = catalogueOf(AppLanguage::simplifiedChinese, texts);
    // s(key, fallback) returns the stored string only when it is a non-empty string; every other
    // row gives "fb".
    QCOMPARE(catalogue.s(QStringLiteral("accountingTitle"), QStringLiteral("fb")), expected);
    // Without a fallback of its own the caller gets the empty text.
    QCOMPARE(catalogue.accountingTitle(), expected == QLatin1String("fb") ? QString() : expected);
}

void TestAppLocalizations::fixedFallbacksApplyOnlyWhenTextIsMissing_data()
{
    // key names both the JSON key and its accessor; fallback is the fixed text that accessor
    // returns when the catalogue has no usable text.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fallback");
    QTest::newRow("prompt-title") << QStringLiteral("notificationPermissionPromptTitle")
                                  << QStringLiteral("Enable notifications");
    QTest::newRow("prompt-desc") << QStringLiteral("notificationPermissionPromptDesc")
                                 << QStringLiteral("Please enable notifications so Tarnu can send plan reminders and "
                                                   "scheduled accounting reminders.");
    QTest::newRow("settings-desc") << QStringLiteral("notificationPermissionSettingsDesc")
                                   << QStringLiteral(
                                          "Please enable notifications so Tarnu can send plan reminders and scheduled "
                                          "accounting reminders. You can turn them on manually in system settings.");
    QTest::newRow("continue") << QStringLiteral("notificationPermissionContinue") << QStringLiteral("Continue");
    QTest::newRow("open-settings") << QStringLiteral("notifyOpenSettings") << QStringLiteral("Settings");
    // These fallbacks are the same whatever the catalogue language, since the body checks them on
    // an English catalogue.
    QTest::newRow("yearly") << QStringLiteral("labelYearlyTable") << QStringLiteral("年度明细");
    QTest::newRow("monthly") << QStringLiteral("labelMonthlyTable") << QStringLiteral("月度明细");
    QTest::newRow("start") << QStringLiteral("btnStartCalculate") << QStringLiteral("开始计算");
    QTest::newRow("calc-title") << QStringLiteral("calcTitle") << QStringLiteral("复利计算");
}

void TestAppLocalizations::fixedFallbacksApplyOnlyWhenTextIsMissing()
{
    QFETCH(QString, key);
    QFETCH(QString, fallback);
    // Maps a key to its accessor so one table drives all nine accessors. Every row key must appear
    // here: value() of an absent key gives an empty std::function, whose call throws
    // std::bad_function_call. The lambdas capture the catalogue by reference and live only for
    // this call.
    const auto read = [&key](const AppLocalizations &catalogue) {
        const QHash<QString, std::function<QString()>> accessors = {
            {QStringLiteral("notificationPermissionPromptTitle"),
             [&] { return catalogue.notificationPermissionPromptTitle(); }},
            {QStringLiteral("notificationPermissionPromptDesc"),
             [&] { return catalogue.notificationPermissionPromptDesc(); }},
            {QStringLiteral("notificationPermissionSettingsDesc"),
             [&] { return catalogue.notificationPermissionSettingsDesc(); }},
            {QStringLiteral("notificationPermissionContinue"),
             [&] { return catalogue.notificationPermissionContinue(); }},
            {QStringLiteral("notifyOpenSettings"), [&] { return catalogue.notifyOpenSettings(); }},
            {QStringLiteral("labelYearlyTable"), [&] { return catalogue.labelYearlyTable(); }},
            {QStringLiteral("labelMonthlyTable"), [&] { return catalogue.labelMonthlyTable(); }},
            {QStringLiteral("btnStartCalculate"), [&] { return catalogue.btnStartCalculate(); }},
            {QStringLiteral("calcTitle"), [&] { return catalogue.calcTitle(); }},
        };
        return accessors.value(key)();
    };
    // Key absent: fixed fallback.
    QCOMPARE(read(catalogueOf(AppLanguage::english, {})), fallback);
    // Key present but empty: still the fixed fallback, matching the empty-text rule of s().
    QCOMPARE(read(catalogueOf(AppLanguage::english, {{key, QString()}})), fallback);
    // Any non-empty own text wins over the fixed fallback.
    QCOMPARE(read(catalogueOf(AppLanguage::english, {{key, QStringLiteral("own")}})), QStringLiteral("own"));
}

void TestAppLocalizations::planNotificationsFallsBackToNotifications()
{
    // planNotifications reads the notifications text when its own key is missing.
    QCOMPARE(
        catalogueOf(AppLanguage::english, {{QStringLiteral("notifications"), QStringLiteral("N")}}).planNotifications(),
        QStringLiteral("N"));
    // With both keys present the plan-specific text wins.
    QCOMPARE(catalogueOf(AppLanguage::english, {{QStringLiteral("notifications"), QStringLiteral("N")},
                                                {QStringLiteral("planNotifications"), QStringLiteral("P")}})
                 .planNotifications(),
             QStringLiteral("P"));
    // With neither key there is no fixed fallback, so the result is empty.
    QCOMPARE(catalogueOf(AppLanguage::english, {}).planNotifications(), QString());
}

void TestAppLocalizations::weekdayMappings()
{
    QJsonObject texts;
    // Index i maps to weekday i + 1, Monday 1 through Sunday 7; the Sunday long key has a
    // different shape from the other six. Short names come from wd1 to wd7.
    const QStringList longKeys = {QStringLiteral("accountingWeekdayMon"), QStringLiteral("accountingWeekdayTue"),
                                  QStringLiteral("accountingWeekdayWed"), QStringLiteral("accountingWeekdayThu"),
                                  QStringLiteral("accountingWeekdayFri"), QStringLiteral("accountingWeekdaySat"),
                                  QStringLiteral("accountingSunday")};
    for (int i = 0; i < 7; ++i) {
        texts.insert(longKeys[i], QStringLiteral("long%1").arg(i + 1));
        texts.insert(QStringLiteral("wd%1").arg(i + 1), QStringLiteral("short%1").arg(i + 1));
    }
    const AppLocalizations catalogue = catalogueOf(AppLanguage::simplifiedChinese, texts);
    // E.g. weekday 7 reads accountingSunday as "long7" and wd7 as "short7".
    for (int weekday = 1; weekday <= 7; ++weekday) {
        QCOMPARE(catalogue.weekdayName(weekday), QStringLiteral("long%1").arg(weekday));
        QCOMPARE(catalogue.weekdayShort(weekday), QStringLiteral("short%1").arg(weekday));
    }
    // Weekdays outside 1 to 7 give empty strings for both forms.
    for (int outside : {0, 8, -1}) {
        QCOMPARE(catalogue.weekdayName(outside), QString());
        QCOMPARE(catalogue.weekdayShort(outside), QString());
    }
}

void TestAppLocalizations::categoryNamesOfBuiltInCategories()
{
    const AppLocalizations catalogue =
        catalogueOf(AppLanguage::english, {{QStringLiteral("accountingCat_pet"), QStringLiteral("Pets")},
                                           {QStringLiteral("accountingCat_insurance"), QStringLiteral("Mutual aid")},
                                           {QStringLiteral("accountingCat_insurance2"), QStringLiteral("Insurance")}});
    // categoryName maps built-in category names, stored in Chinese, to accountingCat_ keys; the
    // two insurance-like names map to two different keys.
    QCOMPARE(catalogue.categoryName(QStringLiteral("宠物")), QStringLiteral("Pets"));
    QCOMPARE(catalogue.categoryName(QStringLiteral("互助保障")), QStringLiteral("Mutual aid"));
    QCOMPARE(catalogue.categoryName(QStringLiteral("保险")), QStringLiteral("Insurance"));
    // A built-in name whose key has no text reads empty, not as the Chinese name.
    QCOMPARE(catalogue.categoryName(QStringLiteral("餐饮美食")), QString());
    // A category the user made keeps its name.
    QCOMPARE(catalogue.categoryName(QStringLiteral("猫粮")), QStringLiteral("猫粮"));
    // Matching is exact: a trailing space makes it an unknown name, returned unchanged.
    QCOMPARE(catalogue.categoryName(QStringLiteral("宠物 ")), QStringLiteral("宠物 "));
}

void TestAppLocalizations::nameMappingsReturnUnknownNamesUnchanged()
{
    const AppLocalizations catalogue =
        catalogueOf(AppLanguage::english, {{QStringLiteral("fontLarge"), QStringLiteral("Large")},
                                           {QStringLiteral("themeNameMidnightBlack"), QStringLiteral("Midnight")},
                                           {QStringLiteral("themeDescEyeCare"), QStringLiteral("Green")},
                                           {QStringLiteral("langTraditionalChinese"), QStringLiteral("繁體中文")}});
    // fontSizeName has three outcomes: a known id with text gives the text, a known id without
    // text ("small") gives empty, and an unknown id ("huge") comes back unchanged.
    QCOMPARE(catalogue.fontSizeName(QStringLiteral("large")), QStringLiteral("Large"));
    QCOMPARE(catalogue.fontSizeName(QStringLiteral("small")), QString());
    QCOMPARE(catalogue.fontSizeName(QStringLiteral("huge")), QStringLiteral("huge"));
    // The theme id darkBlack reads the key themeNameMidnightBlack, so ids and key suffixes need
    // not match.
    QCOMPARE(catalogue.themeName(QStringLiteral("darkBlack")), QStringLiteral("Midnight"));
    QCOMPARE(catalogue.themeName(QStringLiteral("neon")), QStringLiteral("neon"));
    QCOMPARE(catalogue.themeDescription(QStringLiteral("eyeCare")), QStringLiteral("Green"));
    // Matching is case-sensitive: "DarkBlack" is treated as unknown and returned as given, not as
    // an empty text.
    QCOMPARE(catalogue.themeDescription(QStringLiteral("DarkBlack")), QStringLiteral("DarkBlack"));
    // languageName reads the lang-prefixed key of the enum value.
    QCOMPARE(catalogue.languageName(AppLanguage::traditionalChinese), QStringLiteral("繁體中文"));
}

void TestAppLocalizations::repeatLabels_data()
{
    // mode is the string passed to scheduledAccountingRepeatLabel; key is the text it should read,
    // or empty when no label applies.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("key");
    QTest::newRow("once") << QStringLiteral("once") << QStringLiteral("scheduledAccountingRepeatOnce");
    QTest::newRow("daily") << QStringLiteral("daily") << QStringLiteral("scheduledAccountingRepeatDaily");
    QTest::newRow("single") << QStringLiteral("singleRestWorkdays")
                            << QStringLiteral("scheduledAccountingRepeatSingleRest");
    // The snake_case spellings map to the same keys as their camelCase forms for single-rest and
    // custom-weekly modes.
    QTest::newRow("single-stored") << QStringLiteral("single_rest_workdays")
                                   << QStringLiteral("scheduledAccountingRepeatSingleRest");
    QTest::newRow("double") << QStringLiteral("doubleRestWorkdays")
                            << QStringLiteral("scheduledAccountingRepeatDoubleRest");
    QTest::newRow("custom") << QStringLiteral("customWeekly")
                            << QStringLiteral("scheduledAccountingRepeatCustomWeekly");
    QTest::newRow("custom-stored") << QStringLiteral("custom_weekly")
                                   << QStringLiteral("scheduledAccountingRepeatCustomWeekly");
    // An unknown mode yields an empty label.
    QTest::newRow("unknown") << QStringLiteral("hourly") << QString();
}

void TestAppLocalizations::repeatLabels()
{
    QFETCH(QString, mode);
    QFETCH(QString, key);
    QJsonObject texts;
    // Each text is its own key plus "!", so the result shows which key was read, e.g. mode "daily"
    // gives "scheduledAccountingRepeatDaily!".
    for (const QString &name :
         {QStringLiteral("scheduledAccountingRepeatOnce"), QStringLiteral("scheduledAccountingRepeatDaily"),
          QStringLiteral("scheduledAccountingRepeatSingleRest"), QStringLiteral("scheduledAccountingRepeatDoubleRest"),
          QStringLiteral("scheduledAccountingRepeatCustomWeekly")})
        texts.insert(name, name + QStringLiteral("!"));
    // An empty key in a row means the expected result is empty.
    const QString expected = key.isEmpty() ? QString() : key + QStringLiteral("!");
    QCOMPARE(catalogueOf(AppLanguage::english, texts).scheduledAccountingRepeatLabel(mode), expected);
}

void TestAppLocalizations::notificationBodyWritesAmountWithTwoDecimals_data()
{
    // amount goes into the notification body; written is its expected text form.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("written");
    // No thousands grouping and rounding to two decimals: 1234567.891 becomes "1234567.89".
    QTest::newRow("large-no-grouping") << 1234567.891 << QStringLiteral("1234567.89");
    QTest::newRow("one-decimal") << 12.5 << QStringLiteral("12.50");
    QTest::newRow("whole") << 3.0 << QStringLiteral("3.00");
    // 0.125 is exact in binary, so this row shows a true half rounding up to "0.13".
    QTest::newRow("exact-half") << 0.125 << QStringLiteral("0.13");
}

void TestAppLocalizations::notificationBodyWritesAmountWithTwoDecimals()
{
    QFETCH(double, amount);
    QFETCH(QString, written);
    const AppLocalizations catalogue =
        catalogueOf(AppLanguage::simplifiedChinese, {{QStringLiteral("scheduledAccountingNotificationBody"),
                                                      QStringLiteral("{book}/{category}/{amount}/{amount}")}});
    QCOMPARE(
        catalogue.scheduledAccountingNotificationBodyResolved(QStringLiteral("家庭"), QStringLiteral("餐饮"), amount),
        QStringLiteral("家庭/餐饮/") + written + QLatin1Char('/') + written);
}

void TestAppLocalizations::substitutionIsOnePassOverTheTemplate()
{
    const AppLocalizations catalogue = catalogueOf(
        AppLanguage::simplifiedChinese,
        {{QStringLiteral("scheduledAccountingNotificationBody"), QStringLiteral("「{book}」{category} {amount}")},
         {QStringLiteral("accountingMigrateSuccess"), QStringLiteral("{count} → {name}")}});
    // Names the user typed keep their braces; only the template's own placeholders are filled.
    QCOMPARE(catalogue.scheduledAccountingNotificationBodyResolved(QStringLiteral("my {amount} book"),
                                                                   QStringLiteral("{book}"), 5),
             QStringLiteral("「my {amount} book」{book} 5.00"));
    // {count} becomes 2, and the name value "{count}" is inserted as is, never scanned again.
    QCOMPARE(catalogue.accountingMigrateSuccess(2, QStringLiteral("{count}")), QStringLiteral("2 → {count}"));
    // fillPlaceholders takes literal placeholders including braces; names without a value, lone
    // braces and the unclosed "{a" stay as written.
    QCOMPARE(AppLocalizations::fillPlaceholders(QStringLiteral("{a} {b} {c} { {a"),
                                                {{QStringLiteral("{a}"), QStringLiteral("1")}}),
             QStringLiteral("1 {b} {c} { {a"));
    // In "{{a}}" the inner "{a}" matches at position 1 and the outer braces remain, giving "{1}".
    QCOMPARE(
        AppLocalizations::fillPlaceholders(QStringLiteral("{{a}}"), {{QStringLiteral("{a}"), QStringLiteral("1")}}),
        QStringLiteral("{1}"));
}

void TestAppLocalizations::parameterisedTexts()
{
    // Each template marks its slots distinctly so the result shows which argument went where.
    // Several keys end in Tpl while the accessor drops that suffix, and noteGroupCount and
    // noteGroupUpdated use the positional {0}.
    const AppLocalizations catalogue =
        catalogueOf(AppLanguage::english,
                    {{QStringLiteral("planReminderPushTitle"), QStringLiteral("T:{plan}")},
                     {QStringLiteral("planReminderPushBody"), QStringLiteral("B:{plan}{plan}")},
                     {QStringLiteral("accountingMigrateFailed"), QStringLiteral("E:{error}")},
                     {QStringLiteral("accountingDeleteCategoryWithBills"), QStringLiteral("{name} has {count}")},
                     {QStringLiteral("accountingDeleteCategoryConfirm"), QStringLiteral("del {name}?")},
                     {QStringLiteral("accountingTotalBills"), QStringLiteral("{count} bills")},
                     {QStringLiteral("clearHistoryDialogContent"), QStringLiteral("{count} records")},
                     {QStringLiteral("noteGroupCount"), QStringLiteral("{0} notes")},
                     {QStringLiteral("noteGroupUpdated"), QStringLiteral("updated {0}")},
                     {QStringLiteral("toastPlanCreatedTpl"), QStringLiteral("created {name}")},
                     {QStringLiteral("statusInProgressTpl"), QStringLiteral("{completed}|{total}|{unit}")},
                     {QStringLiteral("labelDetailTableWithCountTpl"), QStringLiteral("{count}-{unit}")},
                     {QStringLiteral("labelTotalPeriodsReachedTpl"), QStringLiteral("{unit}:{count}")},
                     {QStringLiteral("planCountTpl"), QStringLiteral("n={count}")},
                     {QStringLiteral("helpFeedbackTemplate"), QStringLiteral("on {platform}")}});
    QCOMPARE(catalogue.planReminderPushTitle(QStringLiteral("Run")), QStringLiteral("T:Run"));
    // Both {plan} occurrences are filled with the same value.
    QCOMPARE(catalogue.planReminderPushBody(QStringLiteral("Run")), QStringLiteral("B:RunRun"));
    QCOMPARE(catalogue.accountingMigrateFailed(QStringLiteral("disk full")), QStringLiteral("E:disk full"));
    QCOMPARE(catalogue.accountingDeleteCategoryWithBills(QStringLiteral("Food"), 12), QStringLiteral("Food has 12"));
    QCOMPARE(catalogue.accountingDeleteCategoryConfirm(QStringLiteral("Food")), QStringLiteral("del Food?"));
    // Counts are written without grouping: 1234567 stays "1234567".
    QCOMPARE(catalogue.accountingTotalBills(1234567), QStringLiteral("1234567 bills"));
    // Zero is filled in like any other count, not treated as missing.
    QCOMPARE(catalogue.clearHistoryDialogContent(0), QStringLiteral("0 records"));
    QCOMPARE(catalogue.noteGroupCount(0), QStringLiteral("0 notes"));
    QCOMPARE(catalogue.noteGroupUpdated(QStringLiteral("3 h ago")), QStringLiteral("updated 3 h ago"));
    QCOMPARE(catalogue.toastPlanCreated(QStringLiteral("A")), QStringLiteral("created A"));
    // Three arguments fill completed, total and unit in the order the template sets, independent
    // of call order.
    QCOMPARE(catalogue.statusInProgress(3, 10, QStringLiteral("years")), QStringLiteral("3|10|years"));
    QCOMPARE(catalogue.labelDetailTableWithCount(24, QStringLiteral("months")), QStringLiteral("24-months"));
    QCOMPARE(catalogue.labelTotalPeriodsReached(5, QStringLiteral("years")), QStringLiteral("years:5"));
    QCOMPARE(catalogue.planCount(7), QStringLiteral("n=7"));
    QCOMPARE(catalogue.helpFeedbackTemplate(QStringLiteral("windows")), QStringLiteral("on windows"));
}

void TestAppLocalizations::templateFallbacksWhenMissing()
{
    // An empty catalogue: some template accessors carry a built-in fallback template, others
    // return empty.
    const AppLocalizations catalogue = catalogueOf(AppLanguage::english, {});
    QCOMPARE(catalogue.toastPlanCreated(QStringLiteral("养老")), QStringLiteral("计划「养老」创建成功"));
    // The per-call fallback never treats the name as a template.
    QCOMPARE(catalogue.toastPlanCreated(QStringLiteral("{name}")), QStringLiteral("计划「{name}」创建成功"));
    // The fallback template takes the numbers and the unit given by the caller.
    QCOMPARE(catalogue.statusInProgress(2, 12, QStringLiteral("月")), QStringLiteral("已完成 2 / 12 月"));
    QCOMPARE(catalogue.labelDetailTableWithCount(30, QStringLiteral("年")), QStringLiteral("执行明细表（共 30 年）"));
    QCOMPARE(catalogue.labelTotalPeriodsReached(30, QStringLiteral("年")), QStringLiteral("共达到 30 年"));
    QCOMPARE(catalogue.planCount(4), QStringLiteral("4 个"));
    // accountingTotalBills and the notification body have no fallback, so a missing template gives
    // an empty string.
    QCOMPARE(catalogue.accountingTotalBills(4), QString());
    QCOMPARE(catalogue.scheduledAccountingNotificationBodyResolved(QStringLiteral("b"), QStringLiteral("c"), 1),
             QString());
}

void TestAppLocalizations::textsBuiltInCodePerLanguage()
{
    // The English results match these unit texts, while neither Chinese result contains "years" or
    // "months", so they do not read these units.
    const QJsonObject units = {{QStringLiteral("unitYears"), QStringLiteral("years")},
                               {QStringLiteral("unitMonths"), QStringLiteral("months")}};
    const AppLocalizations simplified = catalogueOf(AppLanguage::simplifiedChinese, units);
    const AppLocalizations traditional = catalogueOf(AppLanguage::traditionalChinese, units);
    const AppLocalizations english = catalogueOf(AppLanguage::english, units);

    QCOMPARE(simplified.subtitleYearsOnly(3), QStringLiteral("共 3 年"));
    // Simplified and traditional give the same text for years only.
    QCOMPARE(traditional.subtitleYearsOnly(3), QStringLiteral("共 3 年"));
    QCOMPARE(english.subtitleYearsOnly(3), QStringLiteral("3 years"));

    QCOMPARE(simplified.subtitleYearsMonths(2, 5), QStringLiteral("共 2 年 5 个月"));
    // The two Chinese forms differ in one character of the months phrase.
    QCOMPARE(traditional.subtitleYearsMonths(2, 5), QStringLiteral("共 2 年 5 個月"));
    QCOMPARE(english.subtitleYearsMonths(2, 5), QStringLiteral("2 years 5 months"));

    QCOMPARE(simplified.planDefaultNameDate(12, 13), QStringLiteral("12月13日_计划"));
    QCOMPARE(traditional.planDefaultNameDate(12, 13), QStringLiteral("12月13日_計劃"));
    // English writes month/day with a slash, e.g. 12 and 13 become "12/13_Plan".
    QCOMPARE(english.planDefaultNameDate(12, 13), QStringLiteral("12/13_Plan"));

    QCOMPARE(simplified.planDefaultNameDateTarget(12, 13, QStringLiteral("50万")), QStringLiteral("12月13日_目标50万"));
    QCOMPARE(traditional.planDefaultNameDateTarget(1, 2, QStringLiteral("3")), QStringLiteral("1月2日_目標3"));
    // The target text is inserted unchanged, whatever its language.
    QCOMPARE(english.planDefaultNameDateTarget(1, 2, QStringLiteral("50.00万")), QStringLiteral("1/2_Target 50.00万"));

    QCOMPARE(simplified.planAutoNamePrefix(QStringLiteral("x")), QStringLiteral("计划_x"));
    QCOMPARE(traditional.planAutoNamePrefix(QStringLiteral("x")), QStringLiteral("計劃_x"));
    QCOMPARE(english.planAutoNamePrefix(QStringLiteral("x")), QStringLiteral("Plan_x"));

    // Delete-plan text is built in per language and wraps the name in the quoting style of that
    // language.
    QCOMPARE(simplified.dialogDeletePlanContent(QStringLiteral("养老")),
             QStringLiteral("确定要删除计划「养老」吗？删除后可在回收箱恢复。"));
    QCOMPARE(traditional.dialogDeletePlanContent(QStringLiteral("養老")),
             QStringLiteral("確定要刪除計劃「養老」嗎？刪除後可在回收箱恢復。"));
    QCOMPARE(english.dialogDeletePlanContent(QStringLiteral("Retire")),
             QStringLiteral("Delete plan \"Retire\"? You can restore it from the Recycle Bin."));
}

void TestAppLocalizations::legalSectionsReadMissingMembersAsEmpty()
{
    // Three sections: complete, title missing, and title a number with an empty body.
    const QList<QJsonObject> sections = {
        {{QStringLiteral("title"), QStringLiteral("T1")}, {QStringLiteral("body"), QStringLiteral("B1")}},
        {{QStringLiteral("body"), QStringLiteral("B2")}},
        {{QStringLiteral("title"), 7}, {QStringLiteral("body"), QString()}},
    };
    // The constructor takes the language, texts, user-agreement sections and privacy-policy
    // sections; the policy gets only the first section.
    const AppLocalizations catalogue(AppLanguage::english, {}, sections, {sections.first()});
    // A missing or non-string title reads as empty, so the titles and bodies lists both have one
    // entry per section and line up by index.
    QCOMPARE(catalogue.uaSectionTitles(), QStringList({QStringLiteral("T1"), QString(), QString()}));
    QCOMPARE(catalogue.uaSectionBodies(), QStringList({QStringLiteral("B1"), QStringLiteral("B2"), QString()}));
    QCOMPARE(catalogue.ppSectionTitles(), QStringList({QStringLiteral("T1")}));
    QCOMPARE(catalogue.ppSectionBodies(), QStringList({QStringLiteral("B1")}));
}

void TestAppLocalizations::emptyLegalFilesGiveEmptyLists()
{
    QTemporaryDir dir;
    // writeLanguage leaves both legal files as empty arrays; load() for English reads the en_US
    // files.
    writeLanguage(dir.path(), QStringLiteral("en_US"), {{QStringLiteral("uaLastUpdated"), QStringLiteral("today")}});
    const AppLocalizations catalogue = AppLocalizations::load(AppLanguage::english, dir.path());
    // An empty array is valid and gives empty lists, unlike a missing file or a JSON object, which
    // make load() fail.
    QVERIFY(catalogue.uaSectionTitles().isEmpty());
    QVERIFY(catalogue.uaSectionBodies().isEmpty());
    QVERIFY(catalogue.ppSectionTitles().isEmpty());
    QVERIFY(catalogue.ppSectionBodies().isEmpty());
    QCOMPARE(catalogue.uaLastUpdated(), QStringLiteral("today"));
}

void TestAppLocalizations::loadReadsTheFilesOfTheLocale_data()
{
    // locale goes to load(); code is the file set expected to be read; language is the expected
    // AppLanguage as an int.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language");
    // A language with no files of its own, and the C locale, fall back to the zh_CN files and
    // simplified Chinese.
    QTest::newRow("fr") << QLocale(QStringLiteral("fr_FR")) << QStringLiteral("zh_CN")
                        << int(AppLanguage::simplifiedChinese);
    QTest::newRow("c") << QLocale::c() << QStringLiteral("zh_CN") << int(AppLanguage::simplifiedChinese);
    QTest::newRow("zh") << QLocale(QStringLiteral("zh")) << QStringLiteral("zh_CN")
                        << int(AppLanguage::simplifiedChinese);
    // Traditional Han script selects zh_TW even with the China territory.
    QTest::newRow("zh-hant") << QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::China)
                             << QStringLiteral("zh_TW") << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh-tw") << QLocale(QStringLiteral("zh_TW")) << QStringLiteral("zh_TW")
                           << int(AppLanguage::traditionalChinese);
    // Hong Kong and Macao territories also select the zh_TW files.
    QTest::newRow("zh-hk") << QLocale(QStringLiteral("zh_HK")) << QStringLiteral("zh_TW")
                           << int(AppLanguage::traditionalChinese);
    QTest::newRow("zh-mo") << QLocale(QStringLiteral("zh_MO")) << QStringLiteral("zh_TW")
                           << int(AppLanguage::traditionalChinese);
    // An English locale other than en_US still reads the en_US files.
    QTest::newRow("en-gb") << QLocale(QStringLiteral("en_GB")) << QStringLiteral("en_US") << int(AppLanguage::english);
}

void TestAppLocalizations::loadReadsTheFilesOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, code);
    QFETCH(int, language);
    QTemporaryDir dir;
    // Every language folder carries its own code as appTitle and inside its section titles, so the
    // results show which files load() read.
    for (const QString &each : {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en_US")}) {
        writeLanguage(dir.path(), each, {{QStringLiteral("appTitle"), each}},
                      {QJsonObject{{QStringLiteral("title"), QStringLiteral("ua-") + each}}},
                      {QJsonObject{{QStringLiteral("title"), QStringLiteral("pp-") + each}}});
    }
    // Overload of load() that chooses the language from a QLocale.
    const AppLocalizations catalogue = AppLocalizations::load(locale, dir.path());
    QCOMPARE(int(catalogue.language()), language);
    QCOMPARE(catalogue.appTitle(), code);
    QCOMPARE(catalogue.uaSectionTitles(), QStringList({QStringLiteral("ua-") + code}));
    QCOMPARE(catalogue.ppSectionTitles(), QStringList({QStringLiteral("pp-") + code}));
}

void TestAppLocalizations::loadFailsOnMissingOrMalformedFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    // An empty content column means the file is deleted instead of overwritten.
    QTest::newRow("text-missing") << QStringLiteral("l10n/en_US.json") << QByteArray();
    QTest::newRow("text-not-json") << QStringLiteral("l10n/en_US.json") << QByteArray("{\"a\": ");
    // The texts file must hold a JSON object; an array is rejected even though it parses.
    QTest::newRow("text-array") << QStringLiteral("l10n/en_US.json") << QByteArray("[]");
    QTest::newRow("agreement-missing") << QStringLiteral("legal/user_agreement_en_US.json") << QByteArray();
    // Legal files must hold arrays; an object fails.
    QTest::newRow("agreement-object") << QStringLiteral("legal/user_agreement_en_US.json") << QByteArray("{}");
    // A single non-object element fails the whole legal file, even after a valid section.
    QTest::newRow("agreement-element") << QStringLiteral("legal/user_agreement_en_US.json")
                                       << QByteArray("[{\"title\":\"a\"}, \"b\"]");
    QTest::newRow("policy-not-json") << QStringLiteral("legal/privacy_policy_en_US.json") << QByteArray("nope");
    QTest::newRow("policy-element") << QStringLiteral("legal/privacy_policy_en_US.json") << QByteArray("[1]");
}

void TestAppLocalizations::loadFailsOnMissingOrMalformedFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    // Each row starts from a fresh temporary directory with all three en_US files valid, then
    // breaks one of them.
    QTemporaryDir dir;
    writeLanguage(dir.path(), QStringLiteral("en_US"), {{QStringLiteral("appTitle"), QStringLiteral("x")}});
    const QString path = dir.path() + QLatin1Char('/') + file;
    // QVERIFY on remove confirms the file existed, so the row really tests a missing file.
    if (content.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        writeFile(path, content);
    // load() has to throw TextCatalogueError, and its message has to contain the full path of the
    // bad file.
    try {
        AppLocalizations::load(AppLanguage::english, dir.path());
        QFAIL("load succeeded");
    } catch (const TextCatalogueError &error) {
        QVERIFY2(error.message().contains(path), qPrintable(error.message()));
    }
}

void TestAppLocalizations::loadKeepsDecodedFilesForTheRun()
{
    QTemporaryDir dir;
    // Writes and loads a zh_TW catalogue whose appTitle is "first".
    writeLanguage(dir.path(), QStringLiteral("zh_TW"), {{QStringLiteral("appTitle"), QStringLiteral("first")}});
    QCOMPARE(AppLocalizations::load(AppLanguage::traditionalChinese, dir.path()).appTitle(), QStringLiteral("first"));
    // Switching back to a language reuses what was decoded, even if the file changed.
    writeLanguage(dir.path(), QStringLiteral("zh_TW"), {{QStringLiteral("appTitle"), QStringLiteral("second")}});
    // The second load() still gives "first" although the file on disk now says "second".
    QCOMPARE(AppLocalizations::load(AppLanguage::traditionalChinese, dir.path()).appTitle(), QStringLiteral("first"));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"
