#pragma once

#include "ui/l10n/app_language.h"
#include "ui/l10n/text_keys.h"

#include <QJsonObject>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace tarnu {

// A text or legal file that is missing, not JSON, or not of the expected shape.
class TextCatalogueError : public std::runtime_error
{
public:
    explicit TextCatalogueError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The texts of one language: the text file "l10n/<code>.json" (key to text) and the
// two legal files "legal/user_agreement_<code>.json" and "legal/privacy_policy_<code>.json"
// (arrays of {"title", "body"}). Immutable once loaded; every read goes to the loaded
// texts. A missing, empty or non-text value reads as the caller's fallback, else the
// empty text; there is no fall-through to another language.
class AppLocalizations
{
public:
    using Arguments = QList<std::pair<QString, QString>>;

    // An empty catalogue of simplified Chinese: every plain text reads as its fallback.
    AppLocalizations() = default;
    AppLocalizations(AppLanguage language, QJsonObject texts, QList<QJsonObject> userAgreementSections,
                     QList<QJsonObject> privacyPolicySections);

    // The assets built into the program.
    static QString defaultAssetRoot();
    // Reads the text file and then the two legal files of the language, in that order,
    // from the asset root; each decoded file is kept for the rest of the run. Throws
    // TextCatalogueError when a file is missing or malformed; nothing partial is built.
    static AppLocalizations load(AppLanguage language, const QString &assetRoot = defaultAssetRoot());
    // The language of the locale, simplified Chinese when it has none.
    static AppLocalizations load(const QLocale &locale, const QString &assetRoot = defaultAssetRoot());

    AppLanguage language() const { return m_language; }
    // The one lookup.
    QString s(const QString &key, const QString &fallback = QString()) const;

    // Replaces each "{name}" of the template that has an argument, in one pass over the
    // template: text that an argument brings in is never searched again, so a name that
    // itself contains "{amount}" stays as typed. Unknown placeholders stay as they are.
    static QString fillPlaceholders(const QString &templateText, const Arguments &arguments);

    // Every key of the text files: the plain keys, the templates, the built-in category
    // keys and the short weekday keys.
    static QStringList allKeys();
    // The placeholders each template carries, by key.
    static QList<std::pair<QString, QStringList>> templatePlaceholders();

    // One accessor per plain key.
#define TARNU_PLAIN_ACCESSOR(accessor, key)                                                                            \
    QString accessor() const                                                                                           \
    {                                                                                                                  \
        return s(QStringLiteral(key));                                                                                 \
    }
    TARNU_PLAIN_TEXT_KEYS(TARNU_PLAIN_ACCESSOR)
#undef TARNU_PLAIN_ACCESSOR
#define TARNU_FALLBACK_ACCESSOR(accessor, key, fallback)                                                               \
    QString accessor() const                                                                                           \
    {                                                                                                                  \
        return s(QStringLiteral(key), QStringLiteral(fallback));                                                       \
    }
    TARNU_FALLBACK_TEXT_KEYS(TARNU_FALLBACK_ACCESSOR)
#undef TARNU_FALLBACK_ACCESSOR
    // Without a text of its own, the text of `notifications`.
    QString planNotifications() const;

    // Legal sections: one entry per section, in file order; a missing or empty member
    // gives the empty text in its place.
    QStringList uaSectionTitles() const;
    QStringList uaSectionBodies() const;
    QStringList ppSectionTitles() const;
    QStringList ppSectionBodies() const;

    // Parameterised texts. Counts are plain decimal integers.
    QString scheduledAccountingNotificationBodyResolved(const QString &book, const QString &category,
                                                        double amount) const;
    QString planReminderPushTitle(const QString &plan) const;
    QString planReminderPushBody(const QString &plan) const;
    QString accountingMigrateFailed(const QString &error) const;
    QString accountingMigrateSuccess(qint64 count, const QString &name) const;
    QString accountingDeleteCategoryWithBills(const QString &name, qint64 count) const;
    QString accountingDeleteCategoryConfirm(const QString &name) const;
    QString accountingTotalBills(qint64 count) const;
    QString clearHistoryDialogContent(qint64 count) const;
    // Stored calculations the history could not read and does not list.
    QString historyUnreadableRows(qint64 count) const;
    QString noteGroupCount(qint64 count) const;
    QString noteGroupUpdated(const QString &updatedAt) const;
    QString toastPlanCreated(const QString &name) const;
    QString statusInProgress(qint64 completed, qint64 total, const QString &unit) const;
    QString labelDetailTableWithCount(qint64 count, const QString &unit) const;
    QString labelTotalPeriodsReached(qint64 count, const QString &unit) const;
    QString planCount(qint64 count) const;
    // Inputs that need more periods than a schedule holds.
    QString periodCapHint(qint64 count) const;
    QString helpFeedbackTemplate(const QString &platform) const;
    // The notice of a recurring bill with several runs waiting, and the counts of the list
    // of waiting runs.
    QString scheduledAccountingPendingSummary(const QString &book, const QString &category, double amount,
                                              qint64 count) const;
    QString scheduledAccountingPendingCount(qint64 count) const;
    QString scheduledAccountingConfirmedCount(qint64 count) const;

    // Mappings.
    // 1 = Monday ... 6 = Saturday, 7 = Sunday; anything else gives the empty text.
    QString weekdayName(int weekday) const;
    // "wd1" to "wd7"; anything else gives the empty text.
    QString weekdayShort(int weekday) const;
    // A stored font level name; an unknown name comes back unchanged.
    QString fontSizeName(const QString &name) const;
    QString languageName(AppLanguage language) const;
    // A theme mode name; an unknown name comes back unchanged.
    QString themeName(const QString &name) const;
    QString themeDescription(const QString &name) const;
    // A repeat mode by member name ("singleRestWorkdays") or stored name
    // ("single_rest_workdays"); anything else gives the empty text.
    QString scheduledAccountingRepeatLabel(const QString &mode) const;
    // A built-in category's fixed Chinese name in this language; any other name unchanged.
    QString categoryName(const QString &name) const;

    // Texts built in code per language.
    QString subtitleYearsOnly(qint64 years) const;
    QString subtitleYearsMonths(qint64 years, qint64 months) const;
    QString planDefaultNameDate(int month, int day) const;
    QString planDefaultNameDateTarget(int month, int day, const QString &target) const;
    QString planAutoNamePrefix(const QString &text) const;
    QString dialogDeletePlanContent(const QString &name) const;

private:
    QString fill(const QString &key, const Arguments &arguments, const QString &fallback = QString()) const;
    static QStringList listOf(const QString &member, const QList<QJsonObject> &sections);

    AppLanguage m_language = AppLanguage::simplifiedChinese;
    QJsonObject m_texts;
    QList<QJsonObject> m_userAgreement;
    QList<QJsonObject> m_privacyPolicy;
};

} // namespace tarnu
