/*
 * Checks the app's localized text catalogues against a vocabulary of keys written out by hand in
 * this file. Each test reads JSON assets from the Qt resource system through readAsset, which ends
 * the whole run with qFatal when a file can't be opened or parsed. A broken asset therefore stops
 * every test rather than failing one row. Data-driven tests run once per language code from
 * addLanguageRows, or once per AppLanguage value. They compare the files with what
 * AppLocalizations reports: its key list, its template placeholders and its accessors. Legal texts
 * are checked separately, as JSON arrays of title and body sections.
 */
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/text_keys.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace tarnu;

namespace {

// The vocabulary of the text files, written out independently of the code's own list.
const char *const expectedKeyText = R"(
navTools navPlan navAI navNotes navAccounting navSettings scheduledAccountingNotificationTitle cancel confirm
save btnDelete aboutApp aboutDescription appTitle desktopStartup desktopStartupFailed displaySettings
displaySettingsTitle fontLarge fontLargeDesc fontSizeSetting fontSizeTitle fontSmall fontSmallDesc
fontStandard fontStandardDesc langEnglish langEnglishDesc langSimplifiedChinese langSimplifiedChineseDesc
langTraditionalChinese langTraditionalChineseDesc languageTitle multiLanguage previewBodySample
previewCaptionSample previewEffect previewTitleSample privacySettings settingsTitle themeDescAlmondYellow
themeDescDarkBlack themeDescEyeCare themeDescLightBlue themeDescLightPurple themeDescPureWhite
themeNameAlmondYellow themeNameElegantPurple themeNameEyeCareGreen themeNameLightBlue themeNameMidnightBlack
themeNamePureWhite themePicker themePickerTitle versionPrefix accountingCategorySettings scheduledAccounting
planNotifications helpFaqDataAnswer helpFaqDataQuestion helpFaqMigrationAnswer helpFaqMigrationQuestion
helpFaqNotificationAnswer helpFaqNotificationQuestion helpFaqScheduledAccountingAnswer
helpFaqScheduledAccountingQuestion helpFaqTitle helpFeedback helpFeedbackContactEmail helpFeedbackCopied
helpFeedbackCopyTemplate helpFeedbackSectionDesc helpFeedbackSectionTitle helpFeedbackTemplate
helpGuideAccountingStep1 helpGuideAccountingStep2 helpGuideAccountingStep3 helpGuideAccountingStep4
helpGuideAccountingTitle helpGuideNotesStep1 helpGuideNotesStep2 helpGuideNotesStep3 helpGuideNotesTitle
helpGuidePlanStep1 helpGuidePlanStep2 helpGuidePlanStep3 helpGuidePlanStep4 helpGuidePlanTitle
helpGuideReminderStep1 helpGuideReminderStep2 helpGuideReminderStep3 helpGuideReminderStep4
helpGuideReminderTitle helpGuideSettingsStep1 helpGuideSettingsStep2 helpGuideSettingsStep3
helpGuideSettingsTitle helpGuideTitle helpHeroDesc helpHeroTitle helpQuickStartAccountingDesc
helpQuickStartAccountingTitle helpQuickStartMigrationDesc helpQuickStartMigrationTitle helpQuickStartPlanDesc
helpQuickStartPlanTitle helpQuickStartReminderDesc helpQuickStartReminderTitle helpQuickStartTitle
userAgreement privacyPolicy uaLastUpdated ppLastUpdated featureInDevelopment stayTuned recycleBin
recycleBinAccountBook recycleBinAccountBookRestoreHint recycleBinBillCategory recycleBinBillRecord
recycleBinCategory recycleBinClear recycleBinClearedAll recycleBinClearedModule recycleBinCompleted
recycleBinConfirmClearAll recycleBinConfirmClearModule recycleBinConfirmDelete recycleBinConfirmDeleteContent
recycleBinDeletePermanently recycleBinDeletedCount recycleBinEmpty recycleBinEmptyAll
recycleBinOriginalLocation recycleBinRestore recycleBinRestoredBill recycleBinRestoredBook
recycleBinRestoredCategory recycleBinRestoredGroup recycleBinRestoredNote recycleBinRestoredPlan
recycleBinRetention recycleBinRootCategory recycleBinTitle recycleBinUncategorized savingsPlanRestored
notificationPermissionContinue notificationPermissionPromptDesc notificationPermissionPromptTitle
notificationPermissionSettingsDesc permissionAutoStart permissionAutoStartDesc permissionBatteryOptimization
permissionBatteryOptimizationDesc permissionCamera permissionCameraDesc permissionDenied permissionExactAlarm
permissionExactAlarmDesc permissionGranted permissionHuaweiAutoStartDesc permissionLimited
permissionNotifications permissionNotificationsDesc permissionPermanentlyDenied permissionPhotos
permissionPhotosDesc permissionRestricted permissionUnavailable systemPermissions notifyOpenSettings
dataMigration dataMigrationCloud dataMigrationCloudComingSoon dataMigrationCloudDesc dataMigrationDevice
dataMigrationDeviceDesc migrationFailed migrationImportModeDesc migrationImportModeTitle migrationMergeData
migrationMergeDataDesc migrationOverwriteData migrationOverwriteDataDesc migrationQrSubtitleReceive
migrationQrSubtitleSend migrationQrTitleReceive migrationQrTitleSend migrationReceive migrationReceiveDesc
migrationSameWifiHint migrationSend migrationSendDesc migrationSuccess accountingCat_baby accountingCat_beauty
accountingCat_business accountingCat_car accountingCat_clothing accountingCat_credit accountingCat_daily
accountingCat_deposit accountingCat_digital accountingCat_donation accountingCat_education
accountingCat_entertainment accountingCat_family accountingCat_food accountingCat_home accountingCat_hotel
accountingCat_housing accountingCat_income accountingCat_insurance accountingCat_insurance2
accountingCat_investment accountingCat_life accountingCat_medical accountingCat_other accountingCat_pet
accountingCat_public accountingCat_recharge accountingCat_refund accountingCat_settings accountingCat_sports
accountingCat_transfer accountingCat_transport scheduledAccountingAdd scheduledAccountingBook
scheduledAccountingDate scheduledAccountingDeleteDesc scheduledAccountingDeleteTitle scheduledAccountingEdit
scheduledAccountingEmpty scheduledAccountingEmptyDesc scheduledAccountingNextDue scheduledAccountingNoBooks
scheduledAccountingNotificationBody scheduledAccountingRepeat scheduledAccountingRepeatCustomWeekly
scheduledAccountingRepeatDaily scheduledAccountingRepeatDoubleRest scheduledAccountingRepeatOnce
scheduledAccountingRepeatSingleRest scheduledAccountingRuleDisabled scheduledAccountingSaving
scheduledAccountingSelectBook scheduledAccountingSelectFutureTime scheduledAccountingSelectWeekday
scheduledAccountingTime accountingAddBill accountingAddCategory accountingAmountHint accountingAmountTooLarge
accountingAnalysis accountingAverage accountingBillEmpty accountingBillEmptyDesc accountingBookNameHint
accountingCategory accountingCategoryNameHint accountingCompareMonth accountingCompareWeek
accountingCompareYear accountingCustom accountingCustomTime accountingDelete accountingDeleteAnyway
accountingDeleteBillConfirm accountingDeleteBookConfirm accountingDeleteCategory
accountingDeleteCategoryConfirm accountingDeleteCategoryWithBills accountingDeleteConfirmBills
accountingEditBookName accountingEditBookNameHint accountingEditName accountingEmpty accountingEmptyDesc
accountingEnterAmount accountingExpense accountingIncome accountingInvalidAmount accountingMigrateFailed
accountingMigrateSelect accountingMigrateSuccess accountingMigrating accountingMonthSelect accountingMonthly
accountingNewBook accountingNextStep accountingNoData accountingNoDataToMigrate accountingNoTargetCategory
accountingNoteHint accountingRankExpense accountingRankIncome accountingRecent3Months accountingRecent6Months
accountingRecentWeek accountingRecentYear accountingSelectAll accountingSelectCategory
accountingSelectTargetCategory accountingSelectTime accountingSunday accountingThisWeek accountingTitle
accountingTo accountingToday accountingTodayExpense accountingTodayIncome accountingTotalBills
accountingTotalExpense accountingTotalIncome accountingTransactionTime accountingWeekdayFri
accountingWeekdayMon accountingWeekdaySat accountingWeekdayThu accountingWeekdayTue accountingWeekdayWed
accountingWeekly accountingYearly accountingYesterday labelExpectedDuration labelInitialPrincipal
labelMonthlyTable labelTargetAmount labelYearlyTable paramInitial paramMonthlyContribution paramMonthlyRate
paramTarget paramYearlyContribution paramYearlyRate statCumulativeInterest statCumulativePrincipal
statFinalAmount toastNoRateNoContribution toastParamsInvalid unitMonth unitMonths unitWanShort unitYear
unitYears addCompoundPlanTitle btnAutoGenerate btnCreatePlan compoundPlanDesc compoundPlanEmpty
compoundPlanEmptyDesc footerAllPeriodsDone footerCheckCompletedPeriods formTitlePlan hintContributionMonthly
hintContributionYearly hintInitialAmount hintPlanName hintRateMonthly hintRateYearly hintTargetAmountWan
hintTargetAmountYuan labelCompleted labelCompletionRate labelContribution labelCreatedAtPrefix
labelCurrentBalance labelExecutionDetail labelInitialAmount labelInvested labelPlanInterest labelPlanPrincipal
labelPreviewResult labelRate labelTargetTotal noDetailData planCountTpl planTitle savingsPlanDesc
statusCompletedCelebrate statusInProgressTpl suffixPercent suffixWanYuan suffixYuan suffixYuanPerMonth
suffixYuanPerYear thClosingBalance thCompleted thContribution thCumulativeInterest thCumulativePrincipal
thInterest thOpeningBalance toastPlanCreatedTpl compoundPlan labelPlanName toastEnterPlanName
dialogDeletePlanTitle swipePin swipeUnpin toastPlanPinned toastPlanUnpinned savingsAddEntry
savingsBalanceInsufficient savingsCurrent savingsDeleteEntry savingsDeleteEntryDesc savingsDeposit
savingsEditEntry savingsEntryAmount savingsEntryDate savingsEntryNoteHint savingsEntrySaved
savingsInvalidAmount savingsNoRecords savingsPlan savingsPlanCreated savingsPlanEmpty savingsPlanEmptyDesc
savingsPlanUnavailable savingsPlanUpdated savingsProgress savingsRecordCount savingsRecords savingsRemaining
savingsTarget savingsWithdrawal addSavingsPlan editSavingsPlan notifications notifyDeleteConfirm
notifyDeleteReminder notifyPermissionDenied planReminderAdd planReminderEdit planReminderEmpty
planReminderEmptyDesc planReminderHuaweiAutoStartGuideDesc planReminderHuaweiAutoStartGuideTitle
planReminderNoNextTime planReminderNoPlans planReminderPushBody planReminderPushTitle planReminderSelectPlan
planReminderTargetUnavailable planReminderUnavailable trainingPlan discard done edit noteDelete
noteDeleteConfirm noteEmpty noteEmptyDesc noteGroupCount noteGroupDeleteConfirm noteGroupNameHint
noteGroupUpdated noteMove noteMoveToGroup noteNewGroup noteNewNote notePin noteRename noteRootDirectory
noteSameTitleError noteSearchEmpty noteSearchEmptyDesc noteSearchHint noteSearchLoading
noteSearchMatchedContent noteSearchMatchedTitle noteTitleHint noteUnpin notesTitle saveNoteConfirm untitled
aiApiKeyHint aiApiKeyMissing aiApiKeyTitle aiConversationNameHint aiConvertToNote aiCopied aiCopy aiDelete
aiDisclaimer aiInputHint aiModelName aiNewChat aiRegenerate aiRename aiRenameConversationTitle aiSuggestion1
aiSuggestion2 aiSuggestion3 aiSuggestion4 aiWelcomeDesc aiWelcomeTitle chatTimeToday chatTimeYesterday
btnStartCalculate calcTitle clearHistory clearHistoryDialogContent clearHistoryDialogTitle
compoundInterestCalc compoundInterestCalcDesc confirmClear decisionTitle footerGoalReached formTitleInvestment
historyClearedToast historyDetailTitle historyEmpty historyEmptyDesc historyTitle kellyFormula
kellyFormulaDesc labelDetailTableWithCountTpl labelTotalPeriodsReachedTpl navHistory riskParityDesc
statInterestShort statPrincipalShort statTotalShort swipeConvertToPlan swipeDelete toolAtrStopDesc
toolCalmarRatioDesc toolFixedRisk toolFixedRiskDesc toolMeanVarianceDesc toolMonteCarloDesc
toolSharpeRatioDesc riskParityTitle toolAtrStop toolCalmarRatio toolMeanVariance toolMonteCarlo
toolSharpeRatio toastInvalidParams calcBtn resetBtn kellyBtnCalculate kellyBtnReset kellyCalculatorTitle
kellyExplanation kellyFormulaMeaning kellyFormulaText kellyFraction kellyFullKelly kellyHalfKelly kellyIntro
kellyInvalidParamsToast kellyLoseProbQ kellyLoseProbQHint kellyOddsB kellyOddsBHint kellyQuarterKelly
kellySuggestedPosition kellyUnitPercent kellyWarning kellyWinProbP kellyWinProbPHint atrAdvantage
atr_advantages atr_atrFormula atr_atrValue atr_atrValueHint atr_desc atr_direction atr_entryPrice
atr_entryPriceHint atr_example atr_explanationTitle atr_formulaTitle atr_long atr_multiplier
atr_multiplierHint atr_riskPerShare atr_short atr_stopFormula atr_stopFormulaTitle atr_stopLoss atr_stopPrice
atr_trFormula fr_cons fr_entryPrice fr_entryPriceHint fr_example fr_explanationDesc fr_explanationTitle
fr_formula1 fr_formula2 fr_formula3 fr_formulaTitle fr_positionSize fr_positionValue fr_pros fr_resultTitle
fr_riskAmount fr_riskPercent fr_riskPercentHint fr_stopLoss fr_stopLossHint fr_title fr_totalCapital
fr_totalCapitalHint fr_unitShares fr_unitYuan sc_annualReturn sc_annualReturnHint sc_annualVol
sc_annualVolHint sc_badCalmar sc_badSharpe sc_calmarDesc sc_calmarFormula sc_calmarNotes sc_calmarRatio
sc_calmarTitle sc_diffDesc sc_diffTitle sc_explanationTitle sc_goodCalmar sc_goodSharpe sc_interpretation
sc_maxDrawdown sc_maxDrawdownHint sc_riskFreeRate sc_riskFreeRateHint sc_sharpeDesc sc_sharpeFormula
sc_sharpeNotes sc_sharpeRatio sc_sharpeTitle sc_unitPercent toolSharpeCalmar mv_correlation mv_expectedReturn
mv_explanationTitle mv_mptDesc mv_mptLimit mv_mptTitle mv_mvWeights mv_portfolioReturn mv_portfolioVol
mv_rpWeights mv_unitPercent mv_volatility rpAsset1 rpAsset2 rpPrincipleDesc rpRiskContribution
rpWorkingPrinciple rp_advantage rp_compare rp_desc rp_explanationTitle rp_formula mcKeyConclusions
mcPracticalScenario mc_avg mc_desc mc_expectedReturn mc_expectedReturnHint mc_explanationTitle
mc_initialCapital mc_initialCapitalHint mc_median mc_outputs mc_pct25 mc_pct5 mc_pct75 mc_pct95 mc_scenario
mc_simulations mc_simulationsHint mc_unitYuan mc_volatility mc_volatilityHint mc_years mc_yearsHint wd1 wd2
wd3 wd4 wd5 wd6 wd7
)";

// Keys the screens added to that first vocabulary.
const char *const addedKeyText = R"(
retry loadFailed actionFailed periodCapHintTpl
noteImageFilter noteNoLongerExists noteSearchFailed historySaveFailed aiDeleteConversationConfirm
historyUnreadableRows notifyServiceUnavailable notifyRefusedNotSaved
recycleBinDeletionLine recycleBinDaysLeft recycleBinOneDayLeft recycleBinAutoPurge accountingComparison
accountingLastWeek accountingRangeOverYear atr_stopSummary
noteJustNow noteMinutesAgo noteHoursAgo noteDaysAgo noteMonthsAgo noteYearsAgo settingsAiModels
aiModelKeyHint aiModelKeyTitle aiModelDeleteTitle aiModelDeleteConfirm aiModelDelete aiModelAddCustom aiModelKeySet
aiModelKeyNeeded aiModelInUse aiModelSwitchTo aiModelIdentifier aiModelDisplayName aiModelModelId aiModelExample
aiModelAdd aiModelIdentifierError aiModelBaseUrlError aiModelKeySaveFailed aiModelSwitchFailed aiModelAddFailed
aiModelDeleteFailed
snapshotInvalidRowTpl snapshotInvalidValueTpl snapshotInvalidValueUnknownColumnTpl snapshotBrokenReferenceTpl
snapshotImportFailed
migrationUseOtherCode migrationUseOtherCodeDesc migrationScanSubtitle migrationScanPasteTitle
migrationScanPasteHint migrationScanReadText migrationScanImageTitle migrationScanImageDesc
migrationScanOpenImage migrationScanPasteImage migrationScanImageFilter migrationScanTypeTitle
migrationScanAddress migrationScanAddressHint migrationScanToken migrationScanTokenHint
migrationScanOtherSends migrationScanOtherReceives migrationScanConnect migrationScanFoundTitle
migrationScanDevice migrationScanWillReceive migrationScanWillSend migrationScanDecoding
migrationScanExporting migrationScanConnecting migrationScanSending migrationScanReceiving
migrationScanImporting migrationReceivedRows migrationSentRows migrationSendInterrupted migrationScanAnother migrationDone
migrationErrorNotCode migrationErrorNewerVersion migrationErrorNoCodeInImage migrationErrorImageUnreadable
migrationErrorNoClipboardImage migrationErrorAddress migrationErrorToken migrationErrorUnreachable
migrationErrorTokenRejected migrationErrorExpired migrationErrorBusy migrationErrorImportRejected
migrationErrorTooLarge migrationErrorUnexpected migrationErrorInterrupted migrationErrorTimedOut
migrationErrorReceivedInvalid migrationErrorLocalData migrationErrorCancelled migrationHostManualHint
migrationCopyCode migrationCodeCopied migrationHostImportFailed migrationHostStartFailed
migrationHostFinishedHint
migrationCancelledTitle migrationCancelledNothingChanged migrationCancelUnavailableSaving
migrationScanSaving migrationScanAwaitingOther migrationScanTypedTitle
migrationErrorCancelledByOther migrationHostImportCancelled migrationHostImportMode
migrationCancelledCodeUsed migrationCodeUsedAskAgain migrationCancelling migrationCancelledOtherMayImport
scheduledAccountingReviewAction scheduledAccountingPendingTitle scheduledAccountingConfirmAll
scheduledAccountingPendingEmpty scheduledAccountingSavedWithoutNotices scheduledAccountingPendingSummary
scheduledAccountingPendingCount scheduledAccountingConfirmedCount
)";

// Returns both vocabularies as one list of keys, in the order they are written, with any repeated
// key kept as a second entry. Keeping repeats is what lets expectedListHasDistinctKeys notice a
// key that was entered twice.
QStringList expectedKeys()
{
    // The raw strings start and end on their own lines, so joining them needs no separator.
    // Splitting on runs of whitespace with SkipEmptyParts drops the empty pieces those newlines
    // would leave. Example: "\nretry loadFailed\n" gives {"retry", "loadFailed"}.
    return (QString::fromUtf8(expectedKeyText) + QString::fromUtf8(addedKeyText))
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Reads a resource file whole and parses it as JSON; callers pick the shape they expect, object or
// array. On failure to open or parse, qFatal ends the process, so no later test runs.
QJsonDocument readAsset(const QString &path)
{
    QFile file(path);
    // The fatal message names the path, so a misspelled resource or a file left out of the
    // resource list is easy to spot.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // The error's text from Qt is printed with the path, so a syntax slip in one language file
    // names that file.
    if (error.error != QJsonParseError::NoError)
        qFatal("%s: %s", qPrintable(path), qPrintable(error.errorString()));
    return document;
}

QJsonObject textFile(const QString &code)
{
    // Builds the resource path from the language code; "en_US" gives ":/assets/l10n/en_US.json".
    // If the file's top level is an array, object() returns an empty object. Such a file then
    // shows as missing every key in fileHasExactlyTheExpectedKeys instead of failing here.
    return readAsset(QStringLiteral(":/assets/l10n/%1.json").arg(code)).object();
}

// Returns every brace group in text order, braces included, with duplicates kept. "{count} {unit}"
// gives {"{count}", "{unit}"}.
QStringList placeholdersIn(const QString &text)
{
    // The pattern is a brace, then no braces, then a closing brace, so in "{{x}}" only the inner
    // "{x}" matches. It is static so it is compiled once for all calls.
    static const QRegularExpression placeholder(QStringLiteral("\\{[^{}]*\\}"));
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    return found;
}

// Shared data function giving one row per catalogue file. Row names equal the codes, so a failure
// report says which language broke. The same rows serve every file test, so a new language is
// added in one place.
void addLanguageRows()
{
    QTest::addColumn<QString>("code");
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW");
    QTest::newRow("en_US") << QStringLiteral("en_US");
}

} // namespace

// Each private slot is a test. A slot ending in _data fills the rows for the slot of the same
// name, and QTest then calls that slot once per row.
class TestTextCatalogueFiles : public QObject
{
    Q_OBJECT

private slots:
    void expectedListHasDistinctKeys();
    void codeKnowsExactlyTheExpectedKeys();
    void fileHasExactlyTheExpectedKeys_data() { addLanguageRows(); }
    void fileHasExactlyTheExpectedKeys();
    void everyTextIsNonEmpty_data() { addLanguageRows(); }
    void everyTextIsNonEmpty();
    void templatesKeepTheirPlaceholders_data() { addLanguageRows(); }
    void templatesKeepTheirPlaceholders();
    void everyAccessorAnswers_data();
    void everyAccessorAnswers();
    void legalFilesHaveTitledSections_data();
    void legalFilesHaveTitledSections();
    void legalFilesHaveTheSameSectionsInEveryLanguage();
    void simplifiedChineseMatchesTheCodeFallbacks();
    void lastWeekCaptionNamesTheComparedWeek_data() { addLanguageRows(); }
    void lastWeekCaptionNamesTheComparedWeek();
};

// Checks the hand-written vocabulary before other tests use it as the reference. The first list
// must hold exactly 690 entries, all distinct, so a key that is dropped or entered twice changes
// one of the counts.
void TestTextCatalogueFiles::expectedListHasDistinctKeys()
{
    const QStringList first =
        QString::fromUtf8(expectedKeyText).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // The total and the distinct count are checked separately. A duplicate key paired with a
    // missing one would leave the total at 690 but lower the distinct count.
    QCOMPARE(first.size(), 690);
    QCOMPARE(QSet<QString>(first.cbegin(), first.cend()).size(), 690);
    // Added keys are new names, not second entries of old ones.
    const QStringList keys = expectedKeys();
    // The joined list must have no repeats either, so an added key can't repeat one from the first
    // list or from the added list itself.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
}

// Compares the code's own key list with the vocabulary as sets. First it checks the code's list
// has no repeats, because a set comparison alone would hide a key listed twice in code.
void TestTextCatalogueFiles::codeKnowsExactlyTheExpectedKeys()
{
    const QStringList codeKeys = AppLocalizations::allKeys();
    QCOMPARE(QSet<QString>(codeKeys.cbegin(), codeKeys.cend()).size(), codeKeys.size());
    const QStringList keys = expectedKeys();
    QCOMPARE(QSet<QString>(codeKeys.cbegin(), codeKeys.cend()), QSet<QString>(keys.cbegin(), keys.cend()));
}

// Compares one file's keys with the vocabulary in both directions. Each failure message lists the
// offending keys, space-separated.
void TestTextCatalogueFiles::fileHasExactlyTheExpectedKeys()
{
    QFETCH(QString, code);
    const QStringList fileKeys = textFile(code).keys();
    const QStringList keys = expectedKeys();
    const QSet<QString> expected(keys.cbegin(), keys.cend());
    const QSet<QString> actual(fileKeys.cbegin(), fileKeys.cend());
    // Expected minus actual gives keys the file lacks. Example: a file without "retry" fails here
    // with "retry" as the message.
    QVERIFY2((expected - actual).isEmpty(), qPrintable(QStringList((expected - actual).values()).join(u' ')));
    // Actual minus expected gives keys the file has that the vocabulary doesn't, such as a
    // misspelt key. QJsonObject keeps one value per key, so a key written twice in a file can't be
    // seen here.
    QVERIFY2((actual - expected).isEmpty(), qPrintable(QStringList((actual - expected).values()).join(u' ')));
}

// Every value must be a JSON string with something in it besides whitespace. Both "" and " " fail;
// the key is the failure message.
void TestTextCatalogueFiles::everyTextIsNonEmpty()
{
    QFETCH(QString, code);
    const QJsonObject texts = textFile(code);
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        QVERIFY2(it.value().isString(), qPrintable(it.key()));
        QVERIFY2(!it.value().toString().trimmed().isEmpty(), qPrintable(it.key()));
    }
}

// For each text in a file, its brace groups must match the placeholders that AppLocalizations
// lists for that key. A key with no entry gets an empty list from QHash::value, so any brace group
// in a plain text fails the second loop. Both loops use contains, so counts don't matter: a text
// with "{count}" twice passes where one "{count}" is wanted.
void TestTextCatalogueFiles::templatesKeepTheirPlaceholders()
{
    QFETCH(QString, code);
    const QJsonObject texts = textFile(code);
    QHash<QString, QStringList> expected;
    // templatePlaceholders yields key and placeholder-list pairs, which are copied into a hash so
    // each file key can be looked up directly.
    for (const auto &[key, placeholders] : AppLocalizations::templatePlaceholders())
        expected.insert(key, placeholders);
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        // A value that isn't a string reads as empty here. Only the check for wanted placeholders
        // can then fail; everyTextIsNonEmpty reports the type.
        const QStringList found = placeholdersIn(it.value().toString());
        const QStringList wanted = expected.value(it.key());
        // Every placeholder the operation fills is there, and nothing that would stay unfilled.
        for (const QString &placeholder : wanted)
            QVERIFY2(found.contains(placeholder), qPrintable(it.key() + QLatin1Char(' ') + placeholder));
        for (const QString &placeholder : found)
            QVERIFY2(wanted.contains(placeholder), qPrintable(it.key() + QLatin1Char(' ') + placeholder));
    }
}

// Rows carry the language as an int column. The test casts it back to AppLanguage and compares it
// with the loaded catalogue's language.
void TestTextCatalogueFiles::everyAccessorAnswers_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("simplified") << int(AppLanguage::simplifiedChinese);
    QTest::newRow("traditional") << int(AppLanguage::traditionalChinese);
    QTest::newRow("english") << int(AppLanguage::english);
}

void TestTextCatalogueFiles::everyAccessorAnswers()
{
    QFETCH(int, language);
    // Checking language() after load confirms that the catalogue reports the language it was asked
    // for.
    const AppLocalizations catalogue = AppLocalizations::load(static_cast<AppLanguage>(language));
    QCOMPARE(int(catalogue.language()), language);
// TARNU_PLAIN_TEXT_KEYS calls this helper once per entry, giving one QVERIFY2 per accessor with
// the key as the message, so keys added to that list are checked here with no edit. The fallback
// list below is handled the same way, and its fallback argument is ignored.
#define TARNU_CHECK_ACCESSOR(accessor, key) QVERIFY2(!catalogue.accessor().isEmpty(), key);
    TARNU_PLAIN_TEXT_KEYS(TARNU_CHECK_ACCESSOR)
#undef TARNU_CHECK_ACCESSOR
#define TARNU_CHECK_FALLBACK_ACCESSOR(accessor, key, fallback) QVERIFY2(!catalogue.accessor().isEmpty(), key);
    TARNU_FALLBACK_TEXT_KEYS(TARNU_CHECK_FALLBACK_ACCESSOR)
#undef TARNU_CHECK_FALLBACK_ACCESSOR
    QVERIFY(!catalogue.planNotifications().isEmpty());
    // Weekdays are asked for as 1 through 7, and both the short and the full name must be
    // non-empty for each.
    for (int weekday = 1; weekday <= 7; ++weekday) {
        QVERIFY(!catalogue.weekdayShort(weekday).isEmpty());
        QVERIFY(!catalogue.weekdayName(weekday).isEmpty());
    }
    // Every built-in category name reads as a text of its own language.
    for (const QString &name :
         {QStringLiteral("餐饮美食"), QStringLiteral("互助保障"), QStringLiteral("保险"), QStringLiteral("设置")})
        QVERIFY(!catalogue.categoryName(name).isEmpty());
    // The user agreement's titles and bodies must come in equal numbers, and there must be at
    // least one title. For the privacy policy, only the titles are checked to be non-empty.
    QCOMPARE(catalogue.uaSectionTitles().size(), catalogue.uaSectionBodies().size());
    QVERIFY(!catalogue.uaSectionTitles().isEmpty());
    QVERIFY(!catalogue.ppSectionTitles().isEmpty());
}

// Six rows, one per document and language. For example, row "privacy_policy_en_US" carries
// ":/assets/legal/privacy_policy_en_US.json".
void TestTextCatalogueFiles::legalFilesHaveTitledSections_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &code : {QStringLiteral("zh_CN"), QStringLiteral("zh_TW"), QStringLiteral("en_US")}) {
        for (const QString &name : {QStringLiteral("user_agreement"), QStringLiteral("privacy_policy")}) {
            const QString path = QStringLiteral(":/assets/legal/%1_%2.json").arg(name, code);
            QTest::newRow(qPrintable(name + QLatin1Char('_') + code)) << path;
        }
    }
}

// Each legal file must be an array of at least five sections. A file whose top level is an object
// fails the isArray check before anything else is read.
void TestTextCatalogueFiles::legalFilesHaveTitledSections()
{
    QFETCH(QString, path);
    const QJsonDocument document = readAsset(path);
    QVERIFY(document.isArray());
    const QJsonArray sections = document.array();
    QVERIFY(sections.size() >= 5);
    for (const QJsonValue &section : sections) {
        QVERIFY(section.isObject());
        // QJsonObject::keys() returns keys sorted, so the expected list is in alphabetical order,
        // body before title. A section with any extra or missing key fails this comparison.
        QCOMPARE(section.toObject().keys(), QStringList({QStringLiteral("body"), QStringLiteral("title")}));
        // Title and body must each hold text other than whitespace. A missing or non-string field
        // reads as empty and fails too.
        QVERIFY(!section[QStringLiteral("title")].toString().trimmed().isEmpty());
        QVERIFY(!section[QStringLiteral("body")].toString().trimmed().isEmpty());
    }
}

// Only section counts are compared, per document, with zh_CN as the reference that zh_TW and en_US
// must equal. Titles and bodies aren't compared across languages. The lambda captures name by
// reference, so each call reads the document of the current loop pass.
void TestTextCatalogueFiles::legalFilesHaveTheSameSectionsInEveryLanguage()
{
    for (const QString &name : {QStringLiteral("user_agreement"), QStringLiteral("privacy_policy")}) {
        const auto count = [&](const QString &code) {
            return readAsset(QStringLiteral(":/assets/legal/%1_%2.json").arg(name, code)).array().size();
        };
        QCOMPARE(count(QStringLiteral("zh_TW")), count(QStringLiteral("zh_CN")));
        QCOMPARE(count(QStringLiteral("en_US")), count(QStringLiteral("zh_CN")));
    }
}

void TestTextCatalogueFiles::simplifiedChineseMatchesTheCodeFallbacks()
{
    // A missing text and a present one read the same in the default language.
    const QJsonObject texts = textFile(QStringLiteral("zh_CN"));
    // Exact strings are compared, so a change of wording in the zh_CN file has to be made here as
    // well. A missing key reads as an empty string and fails the comparison.
    QCOMPARE(texts[QStringLiteral("labelYearlyTable")].toString(), QStringLiteral("年度明细"));
    QCOMPARE(texts[QStringLiteral("labelMonthlyTable")].toString(), QStringLiteral("月度明细"));
    QCOMPARE(texts[QStringLiteral("btnStartCalculate")].toString(), QStringLiteral("开始计算"));
    QCOMPARE(texts[QStringLiteral("calcTitle")].toString(), QStringLiteral("复利计算"));
    // The placeholder names inside these expected templates are the same ones
    // templatesKeepTheirPlaceholders checks against AppLocalizations.
    QCOMPARE(texts[QStringLiteral("statusInProgressTpl")].toString(),
             QStringLiteral("已完成 {completed} / {total} {unit}"));
    QCOMPARE(texts[QStringLiteral("labelDetailTableWithCountTpl")].toString(),
             QStringLiteral("执行明细表（共 {count} {unit}）"));
    QCOMPARE(texts[QStringLiteral("labelTotalPeriodsReachedTpl")].toString(), QStringLiteral("共达到 {count} {unit}"));
    QCOMPARE(texts[QStringLiteral("planCountTpl")].toString(), QStringLiteral("{count} 个"));
    QCOMPARE(texts[QStringLiteral("toastPlanCreatedTpl")].toString(), QStringLiteral("计划「{name}」创建成功"));
    // The recycle bin's own wording for where a deleted plan goes.
    QCOMPARE(texts[QStringLiteral("recycleBin")].toString(), QStringLiteral("回收箱"));
}

// Runs once per language file. The legend caption must be a proper suffix of the comparison text.
void TestTextCatalogueFiles::lastWeekCaptionNamesTheComparedWeek()
{
    QFETCH(QString, code);
    // The week chart's legend ("accountingLastWeek") names the week that the summary's
    // comparison ("accountingCompareWeek": "较上周", "vs last week") compares with.
    const QJsonObject texts = textFile(code);
    const QString caption = texts[QStringLiteral("accountingLastWeek")].toString();
    const QString comparison = texts[QStringLiteral("accountingCompareWeek")].toString();
    // Without this check, an empty or missing caption would pass, since every string ends with the
    // empty string.
    QVERIFY(!caption.isEmpty());
    // The failure message shows both texts, separated by a slash, so a wording mismatch can be
    // read directly from the report.
    QVERIFY2(comparison.endsWith(caption), qPrintable(comparison + QStringLiteral(" / ") + caption));
    // The comparison must be strictly longer, so a caption equal to the whole comparison fails.
    // With "vs last week" as the comparison, the caption "last week" passes, and the caption "vs
    // last week" fails here.
    QVERIFY(comparison.size() > caption.size());
}

// QTEST_GUILESS_MAIN provides main with a QCoreApplication and no GUI. The moc include below
// supplies the meta-object code for the Q_OBJECT class defined in this source file.
QTEST_GUILESS_MAIN(TestTextCatalogueFiles)
#include "tst_text_catalogue_files.moc"
