#pragma once

#include "ui/l10n/app_localizations.h"
#include "ui/l10n/text_keys.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnu {

class LanguageController;
class TextCatalogueOperations;

// The text catalogue of the current language; in QML the singleton `Tr`.
//
// Every plain text is a property (`Tr.accountingTitle`, `Tr.atrAdvantages`) and every
// parameterised, mapping or built-in text an operation of `Tr.op`
// (`Tr.op.accountingTotalBills(n)`). All of them notify `changed` when a new language's
// catalogue is installed, so bindings that read them show the new language; going
// through `Tr.op` is what makes a call inside a binding follow the language.
//
// C++ view models read `catalogue()` and listen to `changed`.
class TextCatalogue : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Tr)
    QML_SINGLETON
    Q_PROPERTY(QString language READ languageName NOTIFY changed)
    Q_PROPERTY(tarnu::TextCatalogueOperations *op READ operations NOTIFY changed)
    Q_PROPERTY(QStringList uaSectionTitles READ uaSectionTitles NOTIFY changed)
    Q_PROPERTY(QStringList uaSectionBodies READ uaSectionBodies NOTIFY changed)
    Q_PROPERTY(QStringList ppSectionTitles READ ppSectionTitles NOTIFY changed)
    Q_PROPERTY(QStringList ppSectionBodies READ ppSectionBodies NOTIFY changed)
    Q_PROPERTY(QString planNotifications READ planNotifications NOTIFY changed)
#define TARNU_TEXT_PROPERTY(accessor, key) Q_PROPERTY(QString accessor READ accessor NOTIFY changed)
    TARNU_PLAIN_TEXT_KEYS(TARNU_TEXT_PROPERTY)
#undef TARNU_TEXT_PROPERTY
#define TARNU_FALLBACK_TEXT_PROPERTY(accessor, key, fallback) Q_PROPERTY(QString accessor READ accessor NOTIFY changed)
    TARNU_FALLBACK_TEXT_KEYS(TARNU_FALLBACK_TEXT_PROPERTY)
#undef TARNU_FALLBACK_TEXT_PROPERTY

public:
    // Follows the language controller: the catalogue of its language is loaded now and
    // again after every change of language.
    explicit TextCatalogue(LanguageController *language,
                           const QString &assetRoot = AppLocalizations::defaultAssetRoot(), QObject *parent = nullptr);
    ~TextCatalogue() override;

    const AppLocalizations &catalogue() const
    {
        return m_catalogue;
    }
    QString languageName() const;
    TextCatalogueOperations *operations() const
    {
        return m_operations;
    }

    // Loads the controller's language. A failed load is logged and the catalogue in
    // force stays; answers whether the new catalogue was installed.
    bool reload();

    QStringList uaSectionTitles() const
    {
        return m_catalogue.uaSectionTitles();
    }
    QStringList uaSectionBodies() const
    {
        return m_catalogue.uaSectionBodies();
    }
    QStringList ppSectionTitles() const
    {
        return m_catalogue.ppSectionTitles();
    }
    QStringList ppSectionBodies() const
    {
        return m_catalogue.ppSectionBodies();
    }
    QString planNotifications() const
    {
        return m_catalogue.planNotifications();
    }
#define TARNU_TEXT_GETTER(accessor, key)                                                                               \
    QString accessor() const                                                                                           \
    {                                                                                                                  \
        return m_catalogue.accessor();                                                                                 \
    }
    TARNU_PLAIN_TEXT_KEYS(TARNU_TEXT_GETTER)
#undef TARNU_TEXT_GETTER
#define TARNU_FALLBACK_TEXT_GETTER(accessor, key, fallback)                                                            \
    QString accessor() const                                                                                           \
    {                                                                                                                  \
        return m_catalogue.accessor();                                                                                 \
    }
    TARNU_FALLBACK_TEXT_KEYS(TARNU_FALLBACK_TEXT_GETTER)
#undef TARNU_FALLBACK_TEXT_GETTER

    // The process-wide catalogue that QML's `Tr` answers; set by the start-up code.
    static TextCatalogue *instance();
    static void setInstance(TextCatalogue *catalogue);
    // The texts of the process-wide catalogue; without one (a view model tested on its
    // own) the default language's built-in texts, or none when those cannot be read.
    static const AppLocalizations &current();
    // The texts of the process-wide catalogue, or none (every text empty) without one.
    static const AppLocalizations &currentOrNone();
    static TextCatalogue *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

signals:
    // A new language's catalogue is in force.
    void changed();

private:
    QPointer<LanguageController> m_language;
    QString m_assetRoot;
    AppLocalizations m_catalogue;
    TextCatalogueOperations *m_operations = nullptr;
};

// The operations of the catalogue in force, for QML (`Tr.op`).
class TextCatalogueOperations : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit TextCatalogueOperations(TextCatalogue *catalogue);

    // Any key, for lists that are built from keys.
    Q_INVOKABLE QString text(const QString &key, const QString &fallback = QString()) const;
    // Fills "{name}" placeholders of a text from a map of name to value, in one pass
    // (the recycle bin's own templates).
    Q_INVOKABLE QString fill(const QString &templateText, const QVariantMap &values) const;

    Q_INVOKABLE QString scheduledAccountingNotificationBodyResolved(const QString &book, const QString &category,
                                                                    double amount) const;
    Q_INVOKABLE QString planReminderPushTitle(const QString &plan) const;
    Q_INVOKABLE QString planReminderPushBody(const QString &plan) const;
    Q_INVOKABLE QString accountingMigrateFailed(const QString &error) const;
    Q_INVOKABLE QString accountingMigrateSuccess(qint64 count, const QString &name) const;
    Q_INVOKABLE QString accountingDeleteCategoryWithBills(const QString &name, qint64 count) const;
    Q_INVOKABLE QString accountingDeleteCategoryConfirm(const QString &name) const;
    Q_INVOKABLE QString accountingTotalBills(qint64 count) const;
    Q_INVOKABLE QString clearHistoryDialogContent(qint64 count) const;
    Q_INVOKABLE QString historyUnreadableRows(qint64 count) const;
    Q_INVOKABLE QString noteGroupCount(qint64 count) const;
    Q_INVOKABLE QString noteGroupUpdated(const QString &updatedAt) const;
    Q_INVOKABLE QString toastPlanCreated(const QString &name) const;
    Q_INVOKABLE QString statusInProgress(qint64 completed, qint64 total, const QString &unit) const;
    Q_INVOKABLE QString labelDetailTableWithCount(qint64 count, const QString &unit) const;
    Q_INVOKABLE QString labelTotalPeriodsReached(qint64 count, const QString &unit) const;
    Q_INVOKABLE QString planCount(qint64 count) const;
    Q_INVOKABLE QString helpFeedbackTemplate(const QString &platform) const;

    Q_INVOKABLE QString weekdayName(int weekday) const;
    Q_INVOKABLE QString weekdayShort(int weekday) const;
    Q_INVOKABLE QString fontSizeName(const QString &name) const;
    // By member name ("english"); an unknown name gives the empty text.
    Q_INVOKABLE QString languageName(const QString &language) const;
    Q_INVOKABLE QString themeName(const QString &name) const;
    Q_INVOKABLE QString themeDescription(const QString &name) const;
    Q_INVOKABLE QString scheduledAccountingRepeatLabel(const QString &mode) const;
    Q_INVOKABLE QString categoryName(const QString &name) const;

    Q_INVOKABLE QString subtitleYearsOnly(qint64 years) const;
    Q_INVOKABLE QString subtitleYearsMonths(qint64 years, qint64 months) const;
    Q_INVOKABLE QString planDefaultNameDate(int month, int day) const;
    Q_INVOKABLE QString planDefaultNameDateTarget(int month, int day, const QString &target) const;
    Q_INVOKABLE QString planAutoNamePrefix(const QString &text) const;
    Q_INVOKABLE QString dialogDeletePlanContent(const QString &name) const;

private:
    const AppLocalizations &catalogue() const { return m_catalogue->catalogue(); }

    TextCatalogue *m_catalogue;
};

} // namespace tarnu
