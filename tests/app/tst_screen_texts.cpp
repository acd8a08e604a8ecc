/*
 * Checks that texts which screens build from times, counts and amounts come out right in
 * simplified Chinese, traditional Chinese and English. Each data row carries a Built function and
 * the three texts it must give. builtTexts switches the shared LanguageController to each language
 * in turn, waits until the installed TextCatalogue reports that language, and then calls the
 * function with that catalogue's AppLocalizations. The database, controller and catalogue are made
 * once for the whole case, and they are torn down in reverse order after the catalogue is
 * uninstalled. Rows that need a fixed time hold a ScopedClock only while their function runs.
 */
#include "app/pages/accounting/accounting_stats_model.h"
#include "app/pages/model_settings/ai_model_settings_model.h"
#include "app/pages/notes/notes_page_model.h"
#include "app/pages/recycle_bin/recycle_bin_page_model.h"
#include "app/pages/settings/settings_page_model.h"
#include "core/clock.h"
#include "support/temp_database.h"
#include "ui/l10n/app_localizations.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "ui/l10n/text_catalogue.h"

#include <QDateTime>
#include <QTest>

#include <functional>
#include <memory>

using namespace tarnu;

namespace {

// One day in milliseconds (24 × 3600 × 1000), used to shift the clock and the deletion times
// below.
constexpr qint64 day = 86400000;
// Noon on 1 March 2026, built without a time spec and so in local time, which is why the deletion
// rows expect "2026-03-01 12:00".
const qint64 base = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch();

// A text a screen builds, read with the catalogue of the language in force.
using Built = std::function<QString(const AppLocalizations &)>;

// Fetches the template for key from the given catalogue and substitutes each placeholder pair;
// accountingComparison with ↑ and 29.90 gives "较上月 ↑29.90元" in simplified Chinese.
QString filled(const AppLocalizations &texts, const QString &key, const AppLocalizations::Arguments &arguments)
{
    return AppLocalizations::fillPlaceholders(texts.s(key), arguments);
}

} // namespace

// Lets QTest::addColumn<Built> and QFETCH carry std::function values through the data table, which
// holds only registered meta-types.
Q_DECLARE_METATYPE(Built)

// The texts that screens build from times, counts and amounts come from the catalogue
// of the language in force, also in English and traditional Chinese: the recycle
// bin's deletion line, the notes' relative times, the statistics' year axis, its
// comparison and its last-week caption, the settings entry of the assistant models
// (the same in every language), the stop-loss summary of the ATR calculator and the
// refusals and titles of the model settings.
class TestScreenTexts : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempDatabase> m_database;
    // Owned here; the catalogue is built from its address, so cleanupTestCase resets the catalogue
    // first.
    std::unique_ptr<LanguageController> m_language;
    std::unique_ptr<TextCatalogue> m_catalogue;

private slots:
    void initTestCase()
    {
        m_database = std::make_unique<test::TempDatabase>();
        m_language = std::make_unique<LanguageController>(LanguageService());
        // Installed as the process-wide instance so that code reading texts through
        // TextCatalogue's instance sees this catalogue and its language.
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get());
        TextCatalogue::setInstance(m_catalogue.get());
    }

    void cleanupTestCase()
    {
        // Uninstalled before the reset below, so no pointer to a destroyed catalogue stays
        // installed.
        TextCatalogue::setInstance(nullptr);
        m_catalogue.reset();
        m_language.reset();
        m_database.reset();
    }

    // Columns: the text builder, then the text expected in simplified Chinese, traditional Chinese
    // and English, in the order builtTexts switches languages.
    void builtTexts_data()
    {
        QTest::addColumn<Built>("built");
        QTest::addColumn<QString>("simplified");
        QTest::addColumn<QString>("traditional");
        QTest::addColumn<QString>("english");

        // The clock stands one day after the deletion time, so one of the 30 retention days is
        // used and 29 remain.
        QTest::newRow("recycle bin: deletion line") << Built([](const AppLocalizations &) {
            const ScopedClock clock(base + day);
            return RecycleBinPageModel().deletionLine(QVariant(base));
        }) << "删除于 2026-03-01 12:00 · 剩余 29 天"
                                                    << "刪除於 2026-03-01 12:00 · 剩餘 29 天"
                                                    << "Deleted 2026-03-01 12:00 · 29 days left";
        // An empty QVariant has no deletion time: the line shows "--" and the full 30-day notice
        // instead of a count of days left.
        QTest::newRow("recycle bin: no deletion time")
            << Built([](const AppLocalizations &) { return RecycleBinPageModel().deletionLine(QVariant()); })
            << "删除于 -- · 30 天后自动清理"
            << "刪除於 -- · 30 天後自動清理"
            << "Deleted -- · Removed for good after 30 days";
        QTest::newRow("recycle bin: one day left") << Built([](const AppLocalizations &texts) {
            // The record is 29.5 days old at base; with the 30 days above, half a day remains, and
            // the expected text shows it as 1 day.
            return RecycleBinPageModel::retentionText(base - 29 * day - day / 2, base, texts);
        }) << "剩余 1 天"
                                                   << "剩餘 1 天"
                                                   << "1 day left";
        QTest::newRow("notes: three hours ago") << Built([](const AppLocalizations &) {
            const ScopedClock clock(base);
            // Three hours before the clock's time (3 × 3600000 ms).
            return NotesPageModel().relativeTimeText(base - 3 * 3600000);
        }) << "3 小时前"
                                                << "3 小时前"
                                                << "3 h ago";
        QTest::newRow("statistics: January on the year axis") << Built([](const AppLocalizations &texts) {
            // The label follows the language handed in: Chinese months take the number with 月,
            // English gets the short month name.
            return AccountingStatsModel::monthAxisLabel(1, texts.language());
        }) << "1月"
                                                              << "1月"
                                                              << "Jan";
        QTest::newRow("statistics: December on the year axis") << Built([](const AppLocalizations &texts) {
            return AccountingStatsModel::monthAxisLabel(12, texts.language());
        }) << "12月"
                                                               << "12月"
                                                               << "Dec";
        QTest::newRow("statistics: comparison with an amount") << Built([](const AppLocalizations &texts) {
            return filled(texts, QStringLiteral("accountingComparison"),
                          {{QStringLiteral("{compare}"), texts.accountingCompareMonth()},
                           {QStringLiteral("{arrow}"), QStringLiteral("↑")},
                           {QStringLiteral("{amount}"), QStringLiteral("29.90")}});
        }) << "较上月 ↑29.90元"
                                                               << "較上月 ↑29.90元"
                                                               << "vs last month ↑29.90 yuan";
        QTest::newRow("statistics: last week")
            << Built([](const AppLocalizations &texts) { return texts.accountingLastWeek(); }) << "上周"
            << "上週"
            << "last week";
        QTest::newRow("settings: assistant models entry")
            << Built([](const AppLocalizations &texts) { return texts.s(SettingsPageModel::entries().at(1).titleKey); })
            << "AI 模型"
            << "AI 模型"
            << "AI 模型";
        QTest::newRow("ATR: stop-loss summary") << Built([](const AppLocalizations &texts) {
            // {side} is itself a catalogue text, so both the side word and the template change
            // with the language.
            return filled(texts, QStringLiteral("atr_stopSummary"),
                          {{QStringLiteral("{side}"), texts.atrLong()},
                           {QStringLiteral("{entry}"), QStringLiteral("100.00")},
                           {QStringLiteral("{stop}"), QStringLiteral("95.00")}});
        }) << "做多止损：100.00元 → 95.00元"
                                                << "做多停損：100.00元 → 95.00元"
                                                << "Long stop: 100.00 yuan → 95.00 yuan";
        QTest::newRow("model settings: identifier refused")
            << Built([](const AppLocalizations &) { return AIModelSettingsModel::identifierError(); })
            << "标识只能由字母、数字、_ . - 组成，最多 64 个字符"
            << "識別碼只能由字母、數字、_ . - 組成，最多 64 個字元"
            << "The identifier may hold only letters, digits, _ . - and at most 64 characters";
        QTest::newRow("model settings: key not saved")
            << Built([](const AppLocalizations &) { return AIModelSettingsModel::keySaveFailed(); })
            << "API Key 保存失败，请稍后重试"
            << "API Key 儲存失敗，請稍後重試"
            << "The API key could not be saved. Please try again.";
        QTest::newRow("model settings: key dialog title") << Built([](const AppLocalizations &texts) {
            // The model name is passed through unchanged in every language.
            return filled(texts, QStringLiteral("aiModelKeyTitle"),
                          {{QStringLiteral("{name}"), QStringLiteral("Kimi K3")}});
        }) << "配置 Kimi K3 API Key"
                                                          << "設定 Kimi K3 API Key"
                                                          << "API key for Kimi K3";
    }

    // Runs one row in all three languages; the QTRY wait is needed because the catalogue may take
    // up a new language after setLanguage returns.
    void builtTexts()
    {
        QFETCH(Built, built);
        QFETCH(QString, simplified);
        QFETCH(QString, traditional);
        QFETCH(QString, english);
        const QList<std::pair<AppLanguage, QString>> expected{{AppLanguage::simplifiedChinese, simplified},
                                                              {AppLanguage::traditionalChinese, traditional},
                                                              {AppLanguage::english, english}};
        for (const auto &[language, text] : expected) {
            m_language->setLanguage(language);
            QTRY_COMPARE(m_catalogue->catalogue().language(), language);
            // Called only after the catalogue reports the language, so a text built too early
            // cannot pass by matching the previous language.
            QCOMPARE(built(m_catalogue->catalogue()), text);
        }
        // Restores the starting language so that every row begins from simplified Chinese.
        m_language->setLanguage(AppLanguage::simplifiedChinese);
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestScreenTexts)
#include "tst_screen_texts.moc"
