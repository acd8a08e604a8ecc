/*
 * Exercises AIModelSettingsModel against a live AISetup that the fixture starts before each test
 * and stops after it, with a fixed key protector and the agent enabled. Most tests first run
 * initialize(), which waits for the setup to seed the built-in presets. The tests then drive the
 * model through its invokable methods and check the results three ways: through item roles (read
 * with the helpers below), through ModelConfigDao on the database, and through m_setup. A
 * QAbstractItemModelTester stays attached for the whole test, so every reset or row change the
 * model makes is also checked against the item-model contract.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/model/model_config_dao.h"
#include "app/pages/model_settings/ai_model_settings_model.h"
#include "support/assistant_fixture.h"
#include "support/temp_database.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace tarnu;

namespace {

// Reads one role as a string for each row, in row order; an empty model yields an empty list.
QStringList column(const AIModelSettingsModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row), role).toString();
    return values;
}

int rowOf(const AIModelSettingsModel &model, const QString &id)
{
    // Gives the row whose ConfigIdRole equals id, or -1 when no row has it, because
    // QStringList::indexOf returns -1 in that case; the int cast narrows its qsizetype result.
    return int(column(model, AIModelSettingsModel::ConfigIdRole).indexOf(id));
}

bool flag(const AIModelSettingsModel &model, const QString &id, int role)
{
    // For an absent id, rowOf gives -1, so model.index(-1) is an invalid index rather than another
    // row.
    return model.data(model.index(rowOf(model, id)), role).toBool();
}

} // namespace

// Private inheritance brings in startAssistant, stopAssistant and m_setup from the fixture without
// exposing them as test slots.
class TestAIModelSettings : public QObject, private test::AssistantFixture
{
    Q_OBJECT

    void initialize() { QCoro::waitFor(m_setup->initialize()); }

private slots:
    // QtTest calls init before each test function and cleanup after it, so every test gets a fresh
    // assistant and database and none sees another test's configurations.
    void init() { startAssistant({.fixedKeyProtector = true, .agent = true}); }
    void cleanup() { stopAssistant(); }

    // Opened before the set-up ran: no configuration in use and nothing listed.
    void loadsEmptyWithoutSetup()
    {
        // Built before initialize() has run, so the setup holds no configuration yet.
        AIModelSettingsModel model;
        // QtTest reporting mode turns any model-contract violation into a failure of this test,
        // including violations from signals emitted after construction.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(!model.loading());
        QVERIFY(!model.loadFailed());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.currentId(), QString());
    }

    void listsPresetsWithTheOneInUse()
    {
        initialize();
        AIModelSettingsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // After set-up, the eight rows are the built-in presets, and none has a key because each
        // test starts from a fresh store.
        QCOMPARE(model.rowCount(), 8);
        QCOMPARE(model.currentId(), AISetup::defaultPresetId);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            QCOMPARE(index.data(AIModelSettingsModel::InUseRole).toBool(),
                     index.data(AIModelSettingsModel::ConfigIdRole).toString() == AISetup::defaultPresetId);
            QVERIFY(index.data(AIModelSettingsModel::BuiltinRole).toBool());
            QVERIFY(!index.data(AIModelSettingsModel::HasKeyRole).toBool());
        }
        // The subtitle joins the provider and the model name with " / ".
        QCOMPARE(model.data(model.index(0), AIModelSettingsModel::SubtitleRole).toString(),
                 QStringLiteral("deepseek / deepseek-v4-flash"));
    }

    // Switching to a configuration without a key asks for one first: a blank key
    // stores nothing and keeps the configuration in use; a key with blanks around it
    // is stored trimmed and the switch follows.
    void switchingWithoutKeyNeedsOne()
    {
        initialize();
        AIModelSettingsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QString target = QStringLiteral("preset_kimi_k3");
        // This preset starts without a key, so switching to it must ask for one first.
        QVERIFY(model.needsKey(target));
        QCOMPARE(model.keyDialogTitle(target), QStringLiteral("配置 Kimi K3 API Key"));

        // A key that is only blanks is refused. The call returns false, the current configuration
        // stays the default preset, and nothing is written to the store.
        QVERIFY(!model.saveKeyAndSwitch(target, QStringLiteral("   ")));
        QCOMPARE(model.currentId(), AISetup::defaultPresetId);
        QVERIFY(ModelConfigDao().getById(target)->apiKey.isEmpty());

        // The spy is created after the refused attempt, so it counts only emissions from the
        // successful switch; at least one is required because the model may emit more than once.
        QSignalSpy current(&model, &AIModelSettingsModel::currentIdChanged);
        QVERIFY(model.saveKeyAndSwitch(target, QStringLiteral("  sk-kimi-1  ")));
        // Surrounding blanks are trimmed before storing: "  sk-kimi-1  " becomes "sk-kimi-1".
        QCOMPARE(ModelConfigDao().getById(target)->apiKey, QStringLiteral("sk-kimi-1"));
        QCOMPARE(model.currentId(), target);
        // The selection is persisted as well: the DAO's selected row matches the model's current
        // id.
        QCOMPARE(ModelConfigDao().getSelected()->id, target);
        QVERIFY(current.count() >= 1);
        QVERIFY(flag(model, target, AIModelSettingsModel::InUseRole));
        QVERIFY(flag(model, target, AIModelSettingsModel::HasKeyRole));
        QVERIFY(!flag(model, AISetup::defaultPresetId, AIModelSettingsModel::InUseRole));
        // The shared setup sees the switch too, since its current configuration now has a key.
        QVERIFY(m_setup->hasApiKey());

        // With its key, switching back to a configuration that has one goes at once.
        QVERIFY(model.saveKey(AISetup::defaultPresetId, QStringLiteral("sk-deep")));
        // Once saveKey has stored a key, needsKey is false, so switchTo takes effect directly
        // without a key dialog.
        QVERIFY(!model.needsKey(AISetup::defaultPresetId));
        model.switchTo(AISetup::defaultPresetId);
        QCOMPARE(model.currentId(), AISetup::defaultPresetId);
    }

    // Each row gives an identifier, a base URL, whether each field's error text is expected, and
    // whether the whole entry is accepted. The 64- and 65-character rows fix the length limit at
    // 64. Plain http passes only for loopback hosts. Other schemes, or no scheme at all, are
    // refused.
    void addDialogChecks_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<bool>("identifierRefused");
        QTest::addColumn<bool>("urlRefused");
        QTest::addColumn<bool>("ok");

        const QString https = QStringLiteral("https://api.example.com/v1");
        QTest::newRow("plain") << "my_model-1.0" << https << false << false << true;
        QTest::newRow("slash") << "a/b" << https << true << false << false;
        QTest::newRow("space-inside") << "a b" << https << true << false << false;
        QTest::newRow("chinese") << QStringLiteral("模型") << https << true << false << false;
        QTest::newRow("64-chars") << QString(64, QLatin1Char('x')) << https << false << false << true;
        QTest::newRow("65-chars") << QString(65, QLatin1Char('x')) << https << true << false << false;
        QTest::newRow("http-remote") << "abc"
                                     << "http://api.example.com/v1" << false << true << false;
        QTest::newRow("http-loopback") << "abc"
                                       << "http://127.0.0.1:8080/v1" << false << false << true;
        QTest::newRow("http-localhost") << "abc"
                                        << "http://localhost:11434/v1" << false << false << true;
        QTest::newRow("ftp") << "abc"
                             << "ftp://example.com" << false << true << false;
        QTest::newRow("no-scheme") << "abc"
                                   << "api.example.com" << false << true << false;
        // A blank identifier expects no identifier error text, yet the entry is still not
        // accepted.
        QTest::newRow("blank-identifier") << "   " << https << false << false << false;
    }
    void addDialogChecks()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, baseUrl);
        QFETCH(bool, identifierRefused);
        QFETCH(bool, urlRefused);
        QFETCH(bool, ok);
        // No initialize() here, so the model starts empty and a successful add leaves exactly one
        // row.
        AIModelSettingsModel model;
        // The result map holds one error text per field, empty when that field passes, plus an
        // overall "ok".
        const QVariantMap check =
            model.checkCustom(identifier, QStringLiteral("Name"), baseUrl, QStringLiteral("gpt-4o"));
        QCOMPARE(check.value(QStringLiteral("identifier")).toString(),
                 identifierRefused ? AIModelSettingsModel::identifierError() : QString());
        QCOMPARE(check.value(QStringLiteral("baseUrl")).toString(),
                 urlRefused ? AIModelSettingsModel::baseUrlError() : QString());
        QCOMPARE(check.value(QStringLiteral("ok")).toBool(), ok);
        // addCustom must accept exactly the entries that checkCustom reports as ok.
        QCOMPARE(model.addCustom(identifier, QStringLiteral("Name"), baseUrl, QStringLiteral("gpt-4o"), QString()), ok);
        QCOMPARE(model.rowCount(), ok ? 1 : 0);
    }

    void blankFieldsAddNothing()
    {
        AIModelSettingsModel model;
        const QString https = QStringLiteral("https://api.example.com/v1");
        // A name of a single space counts as a missing field, so "complete" is false.
        QVERIFY(!model.checkCustom(QStringLiteral("a"), QStringLiteral(" "), https, QStringLiteral("m"))
                     .value(QStringLiteral("complete"))
                     .toBool());
        QVERIFY(!model.addCustom(QStringLiteral("a"), QStringLiteral("n"), https, QStringLiteral("  "), QString()));
        QVERIFY(!model.addCustom(QStringLiteral("a"), QStringLiteral("n"), QStringLiteral(" "), QStringLiteral("m"),
                                 QString()));
        QCOMPARE(model.rowCount(), 0);
    }

    // A new custom configuration is listed last, not in use, without key; adding the
    // same identifier again replaces it; replacing the one in use keeps it in use
    // with a connection to the new address.
    void addingAndReplacingCustom()
    {
        initialize();
        AIModelSettingsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The identifier " abc " is trimmed and prefixed, giving id "custom_abc". It is listed at
        // row 8, after the eight presets.
        QVERIFY(model.addCustom(QStringLiteral(" abc "), QStringLiteral("My Model"),
                                QStringLiteral("https://one.example.com/v1"), QStringLiteral("gpt-4o"), QString()));
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(rowOf(model, QStringLiteral("custom_abc")), 8);
        const auto stored = ModelConfigDao().getById(QStringLiteral("custom_abc"));
        QVERIFY(stored);
        QCOMPARE(stored->provider, QStringLiteral("custom"));
        // With no values given, the stored entry gets 4096 max tokens and temperature 0.7.
        QCOMPARE(stored->maxTokens, 4096);
        QCOMPARE(stored->temperature, 0.7);
        QVERIFY(!stored->isBuiltin);
        QVERIFY(!flag(model, QStringLiteral("custom_abc"), AIModelSettingsModel::InUseRole));
        QVERIFY(!flag(model, QStringLiteral("custom_abc"), AIModelSettingsModel::HasKeyRole));
        // The model writes through to the shared setup, which now also lists nine configurations.
        QCOMPARE(m_setup->allConfigs().size(), 9);

        QVERIFY(model.saveKeyAndSwitch(QStringLiteral("custom_abc"), QStringLiteral("sk-one")));
        QCOMPARE(model.currentId(), QStringLiteral("custom_abc"));

        // "abc" maps to the same id "custom_abc", so this call replaces the entry instead of
        // adding one, and the row count stays 9.
        QVERIFY(model.addCustom(QStringLiteral("abc"), QStringLiteral("Renamed"),
                                QStringLiteral("https://two.example.com/v1"), QStringLiteral("gpt-5"),
                                QStringLiteral("sk-two")));
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(ModelConfigDao().getSelected()->id, QStringLiteral("custom_abc"));
        // Because the replaced configuration is in use, the setup's current configuration and its
        // connection pick up the new base URL and key.
        QCOMPARE(m_setup->currentConfig()->baseUrl, QStringLiteral("https://two.example.com/v1"));
        QCOMPARE(m_setup->connection()->config().apiKey, QStringLiteral("sk-two"));
        QCOMPARE(
            model.data(model.index(rowOf(model, QStringLiteral("custom_abc"))), AIModelSettingsModel::DisplayNameRole)
                .toString(),
            QStringLiteral("Renamed"));
        QVERIFY(flag(model, QStringLiteral("custom_abc"), AIModelSettingsModel::InUseRole));
    }

    void deletingCustomOnly()
    {
        initialize();
        AIModelSettingsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.addCustom(QStringLiteral("gone"), QStringLiteral("Gone"),
                                QStringLiteral("https://x.example.com/v1"), QStringLiteral("m"), QString()));
        // Deleting a built-in preset is ignored, so the row count stays 9.
        model.deleteCustom(AISetup::defaultPresetId);
        QCOMPARE(model.rowCount(), 9);
        model.deleteCustom(QStringLiteral("custom_gone"));
        QCOMPARE(model.rowCount(), 8);
        // Deletion removes the database row as well, not only the list entry.
        QVERIFY(!ModelConfigDao().getById(QStringLiteral("custom_gone")));
    }

    // A failing store is reported with its fixed text and never with the key.
    void failuresAreReported()
    {
        initialize();
        AIModelSettingsModel model;
        QSignalSpy failed(&model, &AIModelSettingsModel::failed);
        // With the table dropped, every later write to the store fails.
        DatabaseHelper::database().execute(QStringLiteral("DROP TABLE ai_model_configs"));
        QVERIFY(!model.addCustom(QStringLiteral("abc"), QStringLiteral("n"), QStringLiteral("https://x.example.com/v1"),
                                 QStringLiteral("m"), QStringLiteral("sk-secret")));
        // The return value is not checked here; this failure is observed through the failed
        // signal.
        model.saveKey(QStringLiteral("preset_kimi_k3"), QStringLiteral("sk-secret"));
        // QTRY_COMPARE polls while processing events, so a failure signalled later from the event
        // loop is counted too.
        QTRY_COMPARE(failed.count(), 2);
        // The payload is compared exactly with the fixed text, so it cannot carry "sk-secret".
        QCOMPARE(failed.at(0).at(0).toString(), AIModelSettingsModel::addFailed());
        QCOMPARE(failed.at(1).at(0).toString(), AIModelSettingsModel::keySaveFailed());
        QCOMPARE(model.rowCount(), 8); // the list keeps what it showed
    }
};

// QTEST_MAIN supplies main and runs every private slot. The moc include is needed because this
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAIModelSettings)
#include "tst_ai_model_settings.moc"
