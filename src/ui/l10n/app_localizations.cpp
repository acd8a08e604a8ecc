/*
 * Holds one language's interface texts and its two legal documents, read from JSON assets, and
 * answers text lookups with fallbacks and placeholder filling. load() builds three file paths from
 * the language code under an asset root and reads them through a process-wide cache guarded by a
 * mutex. It throws TextCatalogueError when a file cannot be opened, is not JSON or has the wrong
 * top-level shape. Every lookup goes through s(), which falls back when a key is absent, not a
 * string or empty; template texts then pass through fillPlaceholders(). A few phrases whose word
 * order differs by language are built in code from m_language instead of the catalogue.
 */
#include "ui/l10n/app_localizations.h"

#include "ui/styles/neumorphic_styles.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

namespace tarnu {

namespace {

// Built-in category names in the order they are compared, with their keys.
const QList<std::pair<QString, QString>> &builtInCategories()
{
    // This is a function-local static built once on first use. categoryName() walks it in this
    // order, and allKeys() lists its second members. Names not in the table are not translated.
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("餐饮美食"), QStringLiteral("accountingCat_food")},
        {QStringLiteral("服饰装扮"), QStringLiteral("accountingCat_clothing")},
        {QStringLiteral("日用百货"), QStringLiteral("accountingCat_daily")},
        {QStringLiteral("家居家装"), QStringLiteral("accountingCat_home")},
        {QStringLiteral("数码电器"), QStringLiteral("accountingCat_digital")},
        {QStringLiteral("运动户外"), QStringLiteral("accountingCat_sports")},
        {QStringLiteral("美容美发"), QStringLiteral("accountingCat_beauty")},
        {QStringLiteral("母婴亲子"), QStringLiteral("accountingCat_baby")},
        {QStringLiteral("宠物"), QStringLiteral("accountingCat_pet")},
        {QStringLiteral("交通出行"), QStringLiteral("accountingCat_transport")},
        {QStringLiteral("爱车养车"), QStringLiteral("accountingCat_car")},
        {QStringLiteral("住房物业"), QStringLiteral("accountingCat_housing")},
        {QStringLiteral("酒店旅游"), QStringLiteral("accountingCat_hotel")},
        {QStringLiteral("文化休闲"), QStringLiteral("accountingCat_entertainment")},
        {QStringLiteral("教育培训"), QStringLiteral("accountingCat_education")},
        {QStringLiteral("医疗健康"), QStringLiteral("accountingCat_medical")},
        {QStringLiteral("生活服务"), QStringLiteral("accountingCat_life")},
        {QStringLiteral("公共服务"), QStringLiteral("accountingCat_public")},
        {QStringLiteral("商业服务"), QStringLiteral("accountingCat_business")},
        {QStringLiteral("公益捐赠"), QStringLiteral("accountingCat_donation")},
        {QStringLiteral("互助保障"), QStringLiteral("accountingCat_insurance")},
        {QStringLiteral("投资理财"), QStringLiteral("accountingCat_investment")},
        {QStringLiteral("保险"), QStringLiteral("accountingCat_insurance2")},
        {QStringLiteral("信用借还"), QStringLiteral("accountingCat_credit")},
        {QStringLiteral("充值缴费"), QStringLiteral("accountingCat_recharge")},
        {QStringLiteral("收入"), QStringLiteral("accountingCat_income")},
        {QStringLiteral("转账红包"), QStringLiteral("accountingCat_transfer")},
        {QStringLiteral("亲友代付"), QStringLiteral("accountingCat_family")},
        {QStringLiteral("账户存取"), QStringLiteral("accountingCat_deposit")},
        {QStringLiteral("退款"), QStringLiteral("accountingCat_refund")},
        {QStringLiteral("其他"), QStringLiteral("accountingCat_other")},
        {QStringLiteral("设置"), QStringLiteral("accountingCat_settings")},
    };
    // The reference stays valid for the rest of the run because the table is static.
    return table;
}

const QList<std::pair<QString, QStringList>> &templates()
{
    // Each template key is paired with the brace-wrapped placeholder names its text carries, and
    // templatePlaceholders() hands this table out. The fill methods below pass arguments under
    // these same names; several keys are filled by other code, as the group comments say.
    static const QList<std::pair<QString, QStringList>> table = {
        {QStringLiteral("scheduledAccountingNotificationBody"),
         {QStringLiteral("{book}"), QStringLiteral("{category}"), QStringLiteral("{amount}")}},
        {QStringLiteral("planReminderPushTitle"), {QStringLiteral("{plan}")}},
        {QStringLiteral("planReminderPushBody"), {QStringLiteral("{plan}")}},
        {QStringLiteral("accountingMigrateFailed"), {QStringLiteral("{error}")}},
        {QStringLiteral("accountingMigrateSuccess"), {QStringLiteral("{count}"), QStringLiteral("{name}")}},
        {QStringLiteral("accountingDeleteCategoryWithBills"), {QStringLiteral("{name}"), QStringLiteral("{count}")}},
        {QStringLiteral("accountingDeleteCategoryConfirm"), {QStringLiteral("{name}")}},
        {QStringLiteral("accountingTotalBills"), {QStringLiteral("{count}")}},
        {QStringLiteral("clearHistoryDialogContent"), {QStringLiteral("{count}")}},
        {QStringLiteral("historyUnreadableRows"), {QStringLiteral("{count}")}},
        {QStringLiteral("noteGroupCount"), {QStringLiteral("{0}")}},
        {QStringLiteral("noteGroupUpdated"), {QStringLiteral("{0}")}},
        {QStringLiteral("toastPlanCreatedTpl"), {QStringLiteral("{name}")}},
        {QStringLiteral("statusInProgressTpl"),
         {QStringLiteral("{completed}"), QStringLiteral("{total}"), QStringLiteral("{unit}")}},
        {QStringLiteral("labelDetailTableWithCountTpl"), {QStringLiteral("{count}"), QStringLiteral("{unit}")}},
        {QStringLiteral("labelTotalPeriodsReachedTpl"), {QStringLiteral("{count}"), QStringLiteral("{unit}")}},
        {QStringLiteral("planCountTpl"), {QStringLiteral("{count}")}},
        {QStringLiteral("periodCapHintTpl"), {QStringLiteral("{count}")}},
        {QStringLiteral("helpFeedbackTemplate"), {QStringLiteral("{platform}")}},
        // Filled by the snapshot import itself (SnapshotMessages).
        {QStringLiteral("snapshotInvalidRowTpl"), {QStringLiteral("{table}"), QStringLiteral("{column}")}},
        {QStringLiteral("snapshotInvalidValueTpl"), {QStringLiteral("{table}"), QStringLiteral("{column}")}},
        {QStringLiteral("snapshotInvalidValueUnknownColumnTpl"), {QStringLiteral("{table}")}},
        {QStringLiteral("snapshotBrokenReferenceTpl"), {QStringLiteral("{table}"), QStringLiteral("{parent}")}},
        {QStringLiteral("scheduledAccountingPendingSummary"),
         {QStringLiteral("{book}"), QStringLiteral("{category}"), QStringLiteral("{amount}"),
          QStringLiteral("{count}")}},
        {QStringLiteral("scheduledAccountingPendingCount"), {QStringLiteral("{count}")}},
        {QStringLiteral("scheduledAccountingConfirmedCount"), {QStringLiteral("{count}")}},
        // Plain texts that the recycle bin fills itself.
        {QStringLiteral("recycleBinDeletedCount"), {QStringLiteral("{count}")}},
        {QStringLiteral("recycleBinConfirmDelete"), {QStringLiteral("{title}")}},
        {QStringLiteral("recycleBinConfirmClearModule"), {QStringLiteral("{title}")}},
        {QStringLiteral("recycleBinClearedModule"), {QStringLiteral("{title}")}},
        {QStringLiteral("recycleBinConfirmDeleteContent"), {QStringLiteral("{name}")}},
        {QStringLiteral("aiDeleteConversationConfirm"), {QStringLiteral("{name}")}},
        // Texts with placeholders that screens fill themselves.
        {QStringLiteral("recycleBinDeletionLine"), {QStringLiteral("{time}"), QStringLiteral("{retention}")}},
        {QStringLiteral("recycleBinDaysLeft"), {QStringLiteral("{days}")}},
        {QStringLiteral("accountingComparison"),
         {QStringLiteral("{compare}"), QStringLiteral("{arrow}"), QStringLiteral("{amount}")}},
        {QStringLiteral("atr_stopSummary"),
         {QStringLiteral("{side}"), QStringLiteral("{entry}"), QStringLiteral("{stop}")}},
        {QStringLiteral("noteMinutesAgo"), {QStringLiteral("{count}")}},
        {QStringLiteral("noteHoursAgo"), {QStringLiteral("{count}")}},
        {QStringLiteral("noteDaysAgo"), {QStringLiteral("{count}")}},
        {QStringLiteral("noteMonthsAgo"), {QStringLiteral("{count}")}},
        {QStringLiteral("noteYearsAgo"), {QStringLiteral("{count}")}},
        {QStringLiteral("aiModelKeyTitle"), {QStringLiteral("{name}")}},
        {QStringLiteral("aiModelDeleteTitle"), {QStringLiteral("{name}")}},
        {QStringLiteral("aiModelExample"), {QStringLiteral("{example}")}},
        // Texts the migration screens fill themselves.
        {QStringLiteral("migrationScanDevice"), {QStringLiteral("{name}")}},
        {QStringLiteral("migrationScanConnecting"), {QStringLiteral("{address}")}},
        {QStringLiteral("migrationReceivedRows"), {QStringLiteral("{count}")}},
        {QStringLiteral("migrationSentRows"), {QStringLiteral("{count}")}},
        {QStringLiteral("migrationHostImportMode"), {QStringLiteral("{mode}")}},
    };
    return table;
}

// The decoded asset files, kept for the rest of the run so that switching back to a
// language does not read and parse its files again.
QJsonDocument readJson(const QString &path)
{
    // The static mutex and cache live for the whole run. The lock covers the lookup, the read and
    // the insert, so two threads asking for the same path never both parse it.
    static QMutex mutex;
    static QHash<QString, QJsonDocument> decoded;
    QMutexLocker lock(&mutex);
    if (const auto found = decoded.constFind(path); found != decoded.constEnd())
        return *found;

    QFile file(path);
    // A failed open or parse throws before the insert, so a failure is never cached and a later
    // call tries the file again.
    if (!file.open(QIODevice::ReadOnly))
        throw TextCatalogueError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // The error message carries the position in the file's bytes at which parsing stopped.
    if (error.error != QJsonParseError::NoError)
        throw TextCatalogueError(
            QStringLiteral("%1 is not valid JSON: %2 at offset %3").arg(path, error.errorString()).arg(error.offset));
    // Only successfully parsed documents are stored, keyed by the full path, so different asset
    // roots are cached apart.
    decoded.insert(path, document);
    return document;
}

QJsonObject readTextFile(const QString &path)
{
    const QJsonDocument document = readJson(path);
    // The text catalogue must be a single JSON object mapping keys to texts. An array or scalar at
    // the top level throws.
    if (!document.isObject())
        throw TextCatalogueError(QStringLiteral("%1 does not hold a JSON object").arg(path));
    return document.object();
}

QList<QJsonObject> readSections(const QString &path)
{
    const QJsonDocument document = readJson(path);
    // Legal documents must be a JSON array of section objects. An object at the top level throws
    // here.
    if (!document.isArray())
        throw TextCatalogueError(QStringLiteral("%1 does not hold a JSON array").arg(path));
    const QJsonArray array = document.array();
    QList<QJsonObject> sections;
    sections.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            throw TextCatalogueError(QStringLiteral("%1: section %2 is not a JSON object").arg(path).arg(i + 1));
        sections.append(array.at(i).toObject());
    }
    return sections;
}

QString number(qint64 value)
{
    // The number is plain decimal with no grouping, whatever the language: 12345 gives "12345".
    return QString::number(value);
}

} // namespace

AppLocalizations::AppLocalizations(AppLanguage language, QJsonObject texts, QList<QJsonObject> userAgreementSections,
                                   QList<QJsonObject> privacyPolicySections)
    : m_language(language)
    , m_texts(std::move(texts))
    , m_userAgreement(std::move(userAgreementSections))
    , m_privacyPolicy(std::move(privacyPolicySections))
{}

QString AppLocalizations::defaultAssetRoot()
{
    // This is a Qt resource path. A directory on disk can be passed to load() in its place.
    return QStringLiteral(":/assets");
}

AppLocalizations AppLocalizations::load(AppLanguage language, const QString &assetRoot)
{
    const QString code = AppLanguageX::code(language);
    // For simplified Chinese under ":/assets" this reads ":/assets/l10n/zh_CN.json", then the user
    // agreement and privacy policy files ending in "_zh_CN.json". Any of the three reads can
    // throw, which aborts the load before any object is built.
    QJsonObject texts = readTextFile(assetRoot + QStringLiteral("/l10n/") + code + QStringLiteral(".json"));
    QList<QJsonObject> agreement =
        readSections(assetRoot + QStringLiteral("/legal/user_agreement_") + code + QStringLiteral(".json"));
    QList<QJsonObject> policy =
        readSections(assetRoot + QStringLiteral("/legal/privacy_policy_") + code + QStringLiteral(".json"));
    return AppLocalizations(language, std::move(texts), std::move(agreement), std::move(policy));
}

AppLocalizations AppLocalizations::load(const QLocale &locale, const QString &assetRoot)
{
    // A locale in a language with no mapping, such as French, loads simplified Chinese.
    return load(AppLanguageX::fromLocale(locale).value_or(AppLanguage::simplifiedChinese), assetRoot);
}

QString AppLocalizations::s(const QString &key, const QString &fallback) const
{
    // A missing key gives an undefined value, which fails the string test below.
    const QJsonValue value = m_texts.value(key);
    if (value.isString()) {
        QString text = value.toString();
        // An empty string in the catalogue counts as untranslated and yields the fallback.
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

QString AppLocalizations::fillPlaceholders(const QString &templateText, const Arguments &arguments)
{
    QString result;
    result.reserve(templateText.size());
    // The template is scanned once, left to right. A '{' followed later by a '}' forms a candidate
    // "{...}", which is replaced when an argument has exactly that name, braces included.
    // Replacement text goes straight into the result and the scan resumes after the '}', so a
    // value that itself contains "{name}" is never filled again.
    qsizetype i = 0;
    while (i < templateText.size()) {
        const QChar c = templateText.at(i);
        if (c == QLatin1Char('{')) {
            const qsizetype close = templateText.indexOf(QLatin1Char('}'), i + 1);
            // indexOf returns -1 when no '}' follows, and -1 fails this test, so a lone '{' is
            // copied as ordinary text.
            if (close > i) {
                const QStringView placeholder = QStringView(templateText).mid(i, close - i + 1);
                // The first argument with a matching name wins; a later duplicate name is never
                // used.
                const auto found = std::find_if(arguments.cbegin(), arguments.cend(),
                                                [&](const auto &argument) { return argument.first == placeholder; });
                // When nothing matches, only the '{' is copied and the scan moves one character
                // on. With count = 3, "{{count}" becomes "{3", and an unknown "{x}" stays exactly
                // as written.
                if (found != arguments.cend()) {
                    result += found->second;
                    i = close + 1;
                    continue;
                }
            }
        }
        result += c;
        ++i;
    }
    return result;
}

QStringList AppLocalizations::allKeys()
{
    QStringList keys;
// The X-macro lists expand to one append per key. The order is: plain keys, fallback keys,
// "planNotifications", template keys, category keys, then wd1 to wd7.
#define TARNU_PLAIN_KEY(accessor, key) keys.append(QStringLiteral(key));
    TARNU_PLAIN_TEXT_KEYS(TARNU_PLAIN_KEY)
#undef TARNU_PLAIN_KEY
#define TARNU_FALLBACK_KEY(accessor, key, fallback) keys.append(QStringLiteral(key));
    TARNU_FALLBACK_TEXT_KEYS(TARNU_FALLBACK_KEY)
#undef TARNU_FALLBACK_KEY
    keys.append(QStringLiteral("planNotifications"));
#define TARNU_TEMPLATE_KEY(key) keys.append(QStringLiteral(key));
    TARNU_TEMPLATE_TEXT_KEYS(TARNU_TEMPLATE_KEY)
#undef TARNU_TEMPLATE_KEY
    for (const auto &category : builtInCategories())
        keys.append(category.second);
    // These are the short weekday keys that weekdayShort() reads, one per weekday from 1 to 7.
    for (int weekday = 1; weekday <= 7; ++weekday)
        keys.append(QStringLiteral("wd%1").arg(weekday));
    return keys;
}

QList<std::pair<QString, QStringList>> AppLocalizations::templatePlaceholders()
{
    // The result is returned by value, so callers get their own list and cannot change the static
    // table.
    return templates();
}

QString AppLocalizations::planNotifications() const
{
    // When the plan-specific key is missing or empty, the text of notifications() is used instead.
    return s(QStringLiteral("planNotifications"), notifications());
}

QStringList AppLocalizations::listOf(const QString &member, const QList<QJsonObject> &sections)
{
    QStringList list;
    list.reserve(sections.size());
    for (const QJsonObject &section : sections) {
        const QJsonValue value = section.value(member);
        // A section lacking this member, or holding a non-string value, contributes an empty
        // string at its index. Title and body lists therefore keep the section count and line up
        // by index.
        list.append(value.isString() ? value.toString() : QString());
    }
    return list;
}

QStringList AppLocalizations::uaSectionTitles() const
{
    return listOf(QStringLiteral("title"), m_userAgreement);
}

QStringList AppLocalizations::uaSectionBodies() const
{
    return listOf(QStringLiteral("body"), m_userAgreement);
}

QStringList AppLocalizations::ppSectionTitles() const
{
    return listOf(QStringLiteral("title"), m_privacyPolicy);
}

QStringList AppLocalizations::ppSectionBodies() const
{
    return listOf(QStringLiteral("body"), m_privacyPolicy);
}

QString AppLocalizations::fill(const QString &key, const Arguments &arguments, const QString &fallback) const
{
    // The fallback also passes through fillPlaceholders. A built-in fallback template with
    // placeholders is filled just as a catalogue text would be.
    return fillPlaceholders(s(key, fallback), arguments);
}

QString AppLocalizations::scheduledAccountingNotificationBodyResolved(const QString &book, const QString &category,
                                                                      double amount) const
{
    // The amount is formatted by NeumorphicStyles::fixed2 before it is substituted, and the book
    // and category go in as given.
    return fill(QStringLiteral("scheduledAccountingNotificationBody"),
                {{QStringLiteral("{book}"), book},
                 {QStringLiteral("{category}"), category},
                 {QStringLiteral("{amount}"), NeumorphicStyles::fixed2(amount)}});
}

QString AppLocalizations::planReminderPushTitle(const QString &plan) const
{
    return fill(QStringLiteral("planReminderPushTitle"), {{QStringLiteral("{plan}"), plan}});
}

QString AppLocalizations::planReminderPushBody(const QString &plan) const
{
    return fill(QStringLiteral("planReminderPushBody"), {{QStringLiteral("{plan}"), plan}});
}

QString AppLocalizations::accountingMigrateFailed(const QString &error) const
{
    return fill(QStringLiteral("accountingMigrateFailed"), {{QStringLiteral("{error}"), error}});
}

QString AppLocalizations::accountingMigrateSuccess(qint64 count, const QString &name) const
{
    return fill(QStringLiteral("accountingMigrateSuccess"),
                {{QStringLiteral("{count}"), number(count)}, {QStringLiteral("{name}"), name}});
}

QString AppLocalizations::accountingDeleteCategoryWithBills(const QString &name, qint64 count) const
{
    return fill(QStringLiteral("accountingDeleteCategoryWithBills"),
                {{QStringLiteral("{name}"), name}, {QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::accountingDeleteCategoryConfirm(const QString &name) const
{
    return fill(QStringLiteral("accountingDeleteCategoryConfirm"), {{QStringLiteral("{name}"), name}});
}

QString AppLocalizations::accountingTotalBills(qint64 count) const
{
    return fill(QStringLiteral("accountingTotalBills"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::clearHistoryDialogContent(qint64 count) const
{
    return fill(QStringLiteral("clearHistoryDialogContent"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::historyUnreadableRows(qint64 count) const
{
    return fill(QStringLiteral("historyUnreadableRows"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::noteGroupCount(qint64 count) const
{
    // The placeholder for this key is the positional "{0}", not a name.
    return fill(QStringLiteral("noteGroupCount"), {{QStringLiteral("{0}"), number(count)}});
}

QString AppLocalizations::noteGroupUpdated(const QString &updatedAt) const
{
    return fill(QStringLiteral("noteGroupUpdated"), {{QStringLiteral("{0}"), updatedAt}});
}

QString AppLocalizations::toastPlanCreated(const QString &name) const
{
    const QString templateText = s(QStringLiteral("toastPlanCreatedTpl"));
    // An absent or empty template gives a sentence built in code, in Chinese whatever the
    // language.
    if (templateText.isEmpty())
        return QStringLiteral("计划「") + name + QStringLiteral("」创建成功");
    return fillPlaceholders(templateText, {{QStringLiteral("{name}"), name}});
}

QString AppLocalizations::statusInProgress(qint64 completed, qint64 total, const QString &unit) const
{
    // If the catalogue entry is missing, the built-in template is filled instead: completed 2,
    // total 5, unit "x" gives "已完成 2 / 5 x".
    return fill(QStringLiteral("statusInProgressTpl"),
                {{QStringLiteral("{completed}"), number(completed)},
                 {QStringLiteral("{total}"), number(total)},
                 {QStringLiteral("{unit}"), unit}},
                QStringLiteral("已完成 {completed} / {total} {unit}"));
}

QString AppLocalizations::labelDetailTableWithCount(qint64 count, const QString &unit) const
{
    // The fallback template here and in the next two methods uses the same placeholder names as
    // the catalogue key.
    return fill(QStringLiteral("labelDetailTableWithCountTpl"),
                {{QStringLiteral("{count}"), number(count)}, {QStringLiteral("{unit}"), unit}},
                QStringLiteral("执行明细表（共 {count} {unit}）"));
}

QString AppLocalizations::labelTotalPeriodsReached(qint64 count, const QString &unit) const
{
    return fill(QStringLiteral("labelTotalPeriodsReachedTpl"),
                {{QStringLiteral("{count}"), number(count)}, {QStringLiteral("{unit}"), unit}},
                QStringLiteral("共达到 {count} {unit}"));
}

QString AppLocalizations::planCount(qint64 count) const
{
    return fill(QStringLiteral("planCountTpl"), {{QStringLiteral("{count}"), number(count)}},
                QStringLiteral("{count} 个"));
}

QString AppLocalizations::periodCapHint(qint64 count) const
{
    return fill(QStringLiteral("periodCapHintTpl"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::helpFeedbackTemplate(const QString &platform) const
{
    return fill(QStringLiteral("helpFeedbackTemplate"), {{QStringLiteral("{platform}"), platform}});
}

QString AppLocalizations::scheduledAccountingPendingSummary(const QString &book, const QString &category, double amount,
                                                            qint64 count) const
{
    return fill(QStringLiteral("scheduledAccountingPendingSummary"),
                {{QStringLiteral("{book}"), book},
                 {QStringLiteral("{category}"), category},
                 {QStringLiteral("{amount}"), NeumorphicStyles::fixed2(amount)},
                 {QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::scheduledAccountingPendingCount(qint64 count) const
{
    return fill(QStringLiteral("scheduledAccountingPendingCount"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::scheduledAccountingConfirmedCount(qint64 count) const
{
    return fill(QStringLiteral("scheduledAccountingConfirmedCount"), {{QStringLiteral("{count}"), number(count)}});
}

QString AppLocalizations::weekdayName(int weekday) const
{
    // 1 is Monday through 7 Sunday, matching wd1 to wd7. Any other number gives an empty string.
    switch (weekday) {
    case 1:
        return accountingWeekdayMon();
    case 2:
        return accountingWeekdayTue();
    case 3:
        return accountingWeekdayWed();
    case 4:
        return accountingWeekdayThu();
    case 5:
        return accountingWeekdayFri();
    case 6:
        return accountingWeekdaySat();
    case 7:
        return accountingSunday();
    default:
        return QString();
    }
}

QString AppLocalizations::weekdayShort(int weekday) const
{
    // The same 1 to 7 range applies. Outside it the result is empty and no lookup is made.
    if (weekday < 1 || weekday > 7)
        return QString();
    return s(QStringLiteral("wd%1").arg(weekday));
}

QString AppLocalizations::fontSizeName(const QString &name) const
{
    if (name == QLatin1String("small"))
        return fontSmall();
    if (name == QLatin1String("standard"))
        return fontStandard();
    if (name == QLatin1String("large"))
        return fontLarge();
    // An unrecognised size name is shown exactly as given.
    return name;
}

QString AppLocalizations::languageName(AppLanguage language) const
{
    switch (language) {
    case AppLanguage::simplifiedChinese:
        return langSimplifiedChinese();
    case AppLanguage::traditionalChinese:
        return langTraditionalChinese();
    case AppLanguage::english:
        return langEnglish();
    }
    // Only an out-of-range enum value reaches here.
    return QString();
}

QString AppLocalizations::themeName(const QString &name) const
{
    // Theme mode names are paired with their display-name keys. An unknown mode returns the mode
    // name itself.
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("lightWhite"), QStringLiteral("themeNamePureWhite")},
        {QStringLiteral("darkBlack"), QStringLiteral("themeNameMidnightBlack")},
        {QStringLiteral("lightBlue"), QStringLiteral("themeNameLightBlue")},
        {QStringLiteral("lightPurple"), QStringLiteral("themeNameElegantPurple")},
        {QStringLiteral("eyeCare"), QStringLiteral("themeNameEyeCareGreen")},
        {QStringLiteral("almondYellow"), QStringLiteral("themeNameAlmondYellow")},
    };
    for (const auto &[mode, key] : keys) {
        if (mode == name)
            return s(key);
    }
    return name;
}

QString AppLocalizations::themeDescription(const QString &name) const
{
    // The same modes are paired with description keys. An unknown mode returns its own name as the
    // description, not an empty string.
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("lightWhite"), QStringLiteral("themeDescPureWhite")},
        {QStringLiteral("darkBlack"), QStringLiteral("themeDescDarkBlack")},
        {QStringLiteral("lightBlue"), QStringLiteral("themeDescLightBlue")},
        {QStringLiteral("lightPurple"), QStringLiteral("themeDescLightPurple")},
        {QStringLiteral("eyeCare"), QStringLiteral("themeDescEyeCare")},
        {QStringLiteral("almondYellow"), QStringLiteral("themeDescAlmondYellow")},
    };
    for (const auto &[mode, key] : keys) {
        if (mode == name)
            return s(key);
    }
    return name;
}

QString AppLocalizations::scheduledAccountingRepeatLabel(const QString &mode) const
{
    if (mode == QLatin1String("once"))
        return scheduledAccountingRepeatOnce();
    if (mode == QLatin1String("daily"))
        return scheduledAccountingRepeatDaily();
    // Both camelCase and snake_case spellings of a mode are accepted. An unknown mode gives an
    // empty string, unlike themeName, which passes the name through.
    if (mode == QLatin1String("singleRestWorkdays") || mode == QLatin1String("single_rest_workdays"))
        return scheduledAccountingRepeatSingleRest();
    if (mode == QLatin1String("doubleRestWorkdays") || mode == QLatin1String("double_rest_workdays"))
        return scheduledAccountingRepeatDoubleRest();
    if (mode == QLatin1String("customWeekly") || mode == QLatin1String("custom_weekly"))
        return scheduledAccountingRepeatCustomWeekly();
    return QString();
}

QString AppLocalizations::categoryName(const QString &name) const
{
    // Only the built-in Chinese names are translated; a user's own category name comes back
    // unchanged.
    for (const auto &[builtInName, key] : builtInCategories()) {
        if (builtInName == name)
            return s(key);
    }
    return name;
}

QString AppLocalizations::subtitleYearsOnly(qint64 years) const
{
    // The text is built in code. The English form takes its unit word from the catalogue, while
    // the two Chinese forms are fixed text and identical.
    switch (m_language) {
    case AppLanguage::english:
        return number(years) + QLatin1Char(' ') + unitYears();
    case AppLanguage::traditionalChinese:
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("共 ") + number(years) + QStringLiteral(" 年");
    }
    return QString();
}

QString AppLocalizations::subtitleYearsMonths(qint64 years, qint64 months) const
{
    // For English, 2 years 3 months gives "2 " + unitYears() + " 3 " + unitMonths(). The two
    // Chinese branches differ only in the character used for months.
    switch (m_language) {
    case AppLanguage::english:
        return number(years) + QLatin1Char(' ') + unitYears() + QLatin1Char(' ') + number(months) + QLatin1Char(' ') +
               unitMonths();
    case AppLanguage::traditionalChinese:
        return QStringLiteral("共 ") + number(years) + QStringLiteral(" 年 ") + number(months) +
               QStringLiteral(" 個月");
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("共 ") + number(years) + QStringLiteral(" 年 ") + number(months) +
               QStringLiteral(" 个月");
    }
    return QString();
}

QString AppLocalizations::planDefaultNameDate(int month, int day) const
{
    // Month 3, day 14 gives "3/14_Plan" in English. Numbers are not zero-padded.
    switch (m_language) {
    case AppLanguage::english:
        return number(month) + QLatin1Char('/') + number(day) + QStringLiteral("_Plan");
    case AppLanguage::traditionalChinese:
        return number(month) + QStringLiteral("月") + number(day) + QStringLiteral("日_計劃");
    case AppLanguage::simplifiedChinese:
        return number(month) + QStringLiteral("月") + number(day) + QStringLiteral("日_计划");
    }
    return QString();
}

QString AppLocalizations::planDefaultNameDateTarget(int month, int day, const QString &target) const
{
    switch (m_language) {
    case AppLanguage::english:
        // The target follows a space in English and is appended directly in both Chinese forms.
        return number(month) + QLatin1Char('/') + number(day) + QStringLiteral("_Target ") + target;
    case AppLanguage::traditionalChinese:
        return number(month) + QStringLiteral("月") + number(day) + QStringLiteral("日_目標") + target;
    case AppLanguage::simplifiedChinese:
        return number(month) + QStringLiteral("月") + number(day) + QStringLiteral("日_目标") + target;
    }
    return QString();
}

QString AppLocalizations::planAutoNamePrefix(const QString &text) const
{
    // The prefix is fixed per language and does not come from the catalogue.
    switch (m_language) {
    case AppLanguage::english:
        return QStringLiteral("Plan_") + text;
    case AppLanguage::traditionalChinese:
        return QStringLiteral("計劃_") + text;
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("计划_") + text;
    }
    return QString();
}

QString AppLocalizations::dialogDeletePlanContent(const QString &name) const
{
    // The whole sentence is built in code for each language, and the catalogue is not consulted.
    // The name is inserted unescaped between the quotation marks.
    switch (m_language) {
    case AppLanguage::english:
        return QStringLiteral("Delete plan \"") + name + QStringLiteral("\"? You can restore it from the Recycle Bin.");
    case AppLanguage::traditionalChinese:
        return QStringLiteral("確定要刪除計劃「") + name + QStringLiteral("」嗎？刪除後可在回收箱恢復。");
    case AppLanguage::simplifiedChinese:
        return QStringLiteral("确定要删除计划「") + name + QStringLiteral("」吗？删除后可在回收箱恢复。");
    }
    return QString();
}

} // namespace tarnu
