/*
 * Holds the AppLocalizations of the controller's language for the whole process and offers it to
 * QML. reload() runs at construction and on every languageChanged; it swaps in a freshly loaded
 * catalogue and emits changed only when loading succeeds. C++ code reads texts through current()
 * or currentOrNone(), while QML reaches them through TextCatalogueOperations, a child object whose
 * methods each forward to catalogue() at call time. The static instance pointer is shared between
 * start-up code and create(), which QML calls to obtain the singleton.
 */
#include "ui/l10n/text_catalogue.h"

#include "core/logging.h"
#include "ui/l10n/language_controller.h"

#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>

namespace tarnu {

namespace {
// QPointer becomes null once the catalogue is destroyed, so instance() and current() then fall
// back instead of touching a dead object.
QPointer<TextCatalogue> &processInstance()
{
    static QPointer<TextCatalogue> catalogue;
    return catalogue;
}
} // namespace

TextCatalogue::TextCatalogue(LanguageController *language, const QString &assetRoot, QObject *parent)
    : QObject(parent)
    , m_language(language)
    , m_assetRoot(assetRoot)
    , m_operations(new TextCatalogueOperations(this))
{
    // With no controller the catalogue loads the default language once and follows no later
    // change.
    if (m_language)
        connect(m_language, &LanguageController::languageChanged, this, &TextCatalogue::reload);
    // If this first load fails, m_catalogue stays default-constructed: an empty simplified Chinese
    // catalogue in which every text reads as its fallback.
    reload();
}

TextCatalogue::~TextCatalogue() = default;

QString TextCatalogue::languageName() const
{
    return AppLanguageX::name(m_catalogue.language());
}

bool TextCatalogue::reload()
{
    const AppLanguage language = m_language ? m_language->language() : LanguageService::defaultLanguage;
    try {
        // load() throws before the assignment, so m_catalogue is replaced whole or not at all.
        m_catalogue = AppLocalizations::load(language, m_assetRoot);
    } catch (const TextCatalogueError &error) {
        // The texts in force stay; screens keep showing the previous language.
        qCWarning(lcUi).noquote() << "[TextCatalogue] Failed to load" << AppLanguageX::code(language) + QLatin1Char(':')
                                  << error.message();
        // No changed signal on failure, so nothing re-reads texts that did not change.
        return false;
    }
    // Emitted only after the assignment, so a listener that re-reads texts gets the new language.
    emit changed();
    return true;
}

TextCatalogue *TextCatalogue::instance()
{
    return processInstance();
}

void TextCatalogue::setInstance(TextCatalogue *catalogue)
{
    processInstance() = catalogue;
}

const AppLocalizations &TextCatalogue::currentOrNone()
{
    // An empty catalogue: every lookup gives its fallback or the empty text, and no file is ever
    // read, unlike in current().
    static const AppLocalizations none;
    if (auto *catalogue = instance())
        return catalogue->catalogue();
    return none;
}

const AppLocalizations &TextCatalogue::current()
{
    if (auto *catalogue = instance())
        return catalogue->catalogue();
    // Initialised once on the first call made without an instance; a failed load leaves an empty
    // catalogue for good. Once an instance is set, the branch above answers instead.
    static const AppLocalizations fallback = [] {
        try {
            return AppLocalizations::load(AppLanguage::simplifiedChinese);
        } catch (const TextCatalogueError &error) {
            qCWarning(lcUi).noquote() << "[TextCatalogue.current] Failed:" << error.message();
            return AppLocalizations();
        }
    }();
    return fallback;
}

// Building through LanguageController::create means both singletons share the one controller,
// whether start-up code set it or the engine built it.
TextCatalogue *TextCatalogue::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    TextCatalogue *catalogue = instance();
    if (!catalogue) {
        // Without start-up code (previews, tests) the engine gets its own catalogue that
        // follows the `Language` singleton.
        catalogue = new TextCatalogue(LanguageController::create(qmlEngine, jsEngine),
                                      AppLocalizations::defaultAssetRoot(), qmlEngine);
        setInstance(catalogue);
    }
    // Keeps the JavaScript garbage collector from deleting the catalogue, which the start-up code
    // or the engine owns.
    QJSEngine::setObjectOwnership(catalogue, QJSEngine::CppOwnership);
    return catalogue;
}

TextCatalogueOperations::TextCatalogueOperations(TextCatalogue *catalogue)
    : QObject(catalogue)
    , m_catalogue(catalogue)
{}

QString TextCatalogueOperations::text(const QString &key, const QString &fallback) const
{
    // The fallback passes through unchanged; a key the catalogue lacks returns it, or the empty
    // text when none is given.
    return catalogue().s(key, fallback);
}

QString TextCatalogueOperations::fill(const QString &templateText, const QVariantMap &values) const
{
    AppLocalizations::Arguments arguments;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        arguments.append({QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value().toString()});
    return AppLocalizations::fillPlaceholders(templateText, arguments);
}

QString TextCatalogueOperations::scheduledAccountingNotificationBodyResolved(const QString &book,
                                                                             const QString &category,
                                                                             double amount) const
{
    // This and the forwarders below fetch catalogue() on every call, so after a successful reload
    // the same object answers in the new language.
    return catalogue().scheduledAccountingNotificationBodyResolved(book, category, amount);
}

QString TextCatalogueOperations::planReminderPushTitle(const QString &plan) const
{
    return catalogue().planReminderPushTitle(plan);
}

QString TextCatalogueOperations::planReminderPushBody(const QString &plan) const
{
    return catalogue().planReminderPushBody(plan);
}

QString TextCatalogueOperations::accountingMigrateFailed(const QString &error) const
{
    return catalogue().accountingMigrateFailed(error);
}

QString TextCatalogueOperations::accountingMigrateSuccess(qint64 count, const QString &name) const
{
    return catalogue().accountingMigrateSuccess(count, name);
}

QString TextCatalogueOperations::accountingDeleteCategoryWithBills(const QString &name, qint64 count) const
{
    return catalogue().accountingDeleteCategoryWithBills(name, count);
}

QString TextCatalogueOperations::accountingDeleteCategoryConfirm(const QString &name) const
{
    return catalogue().accountingDeleteCategoryConfirm(name);
}

QString TextCatalogueOperations::accountingTotalBills(qint64 count) const
{
    return catalogue().accountingTotalBills(count);
}

QString TextCatalogueOperations::clearHistoryDialogContent(qint64 count) const
{
    return catalogue().clearHistoryDialogContent(count);
}

QString TextCatalogueOperations::historyUnreadableRows(qint64 count) const
{
    return catalogue().historyUnreadableRows(count);
}

QString TextCatalogueOperations::noteGroupCount(qint64 count) const
{
    return catalogue().noteGroupCount(count);
}

QString TextCatalogueOperations::noteGroupUpdated(const QString &updatedAt) const
{
    return catalogue().noteGroupUpdated(updatedAt);
}

QString TextCatalogueOperations::toastPlanCreated(const QString &name) const
{
    return catalogue().toastPlanCreated(name);
}

QString TextCatalogueOperations::statusInProgress(qint64 completed, qint64 total, const QString &unit) const
{
    return catalogue().statusInProgress(completed, total, unit);
}

QString TextCatalogueOperations::labelDetailTableWithCount(qint64 count, const QString &unit) const
{
    return catalogue().labelDetailTableWithCount(count, unit);
}

QString TextCatalogueOperations::labelTotalPeriodsReached(qint64 count, const QString &unit) const
{
    return catalogue().labelTotalPeriodsReached(count, unit);
}

QString TextCatalogueOperations::planCount(qint64 count) const
{
    return catalogue().planCount(count);
}

QString TextCatalogueOperations::helpFeedbackTemplate(const QString &platform) const
{
    return catalogue().helpFeedbackTemplate(platform);
}

QString TextCatalogueOperations::weekdayName(int weekday) const
{
    return catalogue().weekdayName(weekday);
}

QString TextCatalogueOperations::weekdayShort(int weekday) const
{
    return catalogue().weekdayShort(weekday);
}

QString TextCatalogueOperations::fontSizeName(const QString &name) const
{
    return catalogue().fontSizeName(name);
}

QString TextCatalogueOperations::languageName(const QString &language) const
{
    const auto member = AppLanguageX::fromName(language);
    // QML passes the language's name; a name fromName does not know gives the empty text rather
    // than the name itself.
    return member ? catalogue().languageName(*member) : QString();
}

QString TextCatalogueOperations::themeName(const QString &name) const
{
    return catalogue().themeName(name);
}

QString TextCatalogueOperations::themeDescription(const QString &name) const
{
    return catalogue().themeDescription(name);
}

QString TextCatalogueOperations::scheduledAccountingRepeatLabel(const QString &mode) const
{
    return catalogue().scheduledAccountingRepeatLabel(mode);
}

QString TextCatalogueOperations::categoryName(const QString &name) const
{
    return catalogue().categoryName(name);
}

QString TextCatalogueOperations::subtitleYearsOnly(qint64 years) const
{
    return catalogue().subtitleYearsOnly(years);
}

QString TextCatalogueOperations::subtitleYearsMonths(qint64 years, qint64 months) const
{
    return catalogue().subtitleYearsMonths(years, months);
}

QString TextCatalogueOperations::planDefaultNameDate(int month, int day) const
{
    // Month and day are forwarded as given; the wording and order per language are built in
    // AppLocalizations.
    return catalogue().planDefaultNameDate(month, day);
}

QString TextCatalogueOperations::planDefaultNameDateTarget(int month, int day, const QString &target) const
{
    return catalogue().planDefaultNameDateTarget(month, day, target);
}

QString TextCatalogueOperations::planAutoNamePrefix(const QString &text) const
{
    return catalogue().planAutoNamePrefix(text);
}

QString TextCatalogueOperations::dialogDeletePlanContent(const QString &name) const
{
    return catalogue().dialogDeletePlanContent(name);
}

} // namespace tarnu
