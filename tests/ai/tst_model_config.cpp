/*
 * Exercises model configuration storage and start-up. ModelConfig::fromRow turns loosely typed
 * SQLite rows into configs, and ModelConfigDao handles sort order, selection, deletion and API key
 * sealing. AISetup seeds the eight built-in presets on first start and synchronises them on later
 * starts. ApiKeyProtector finds its install key in a keyring or a key file. Each test starts from
 * AssistantFixture with a fixed-key protector and the agent; tests that install a second AISetup
 * make m_setup the instance again before returning. In-memory key stores count reads and writes,
 * which shows when the install key is actually asked for.
 */
#include "ai/agent/ai_agent_service.h"
#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/model/model_config.h"
#include "ai/model/model_config_dao.h"
#include "core/clock.h"
#include "support/assistant_fixture.h"
#include "support/log_capture.h"
#include "support/temp_database.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace tarnu;
using namespace tarnu::test;

namespace {

// Plain key used throughout; tests search raw columns and log lines for it to prove it never
// appears unsealed where it must not.
const QString kTestKey = QStringLiteral("sk-test-9f3a7c1e5b");

// Builds a non-built-in config whose id is "custom_" plus the identifier, so custom("a") has id
// custom_a; the key defaults to empty, which is stored as an empty column rather than a sealed
// value.
ModelConfig custom(const QString &identifier, const QString &key = {})
{
    ModelConfig config;
    config.id = QStringLiteral("custom_") + identifier;
    config.displayName = identifier;
    config.provider = QStringLiteral("custom");
    // The .invalid top-level domain never resolves, so no test config can reach a real endpoint.
    config.baseUrl = QStringLiteral("https://example.invalid/v1");
    config.modelId = identifier;
    config.apiKey = key;
    return config;
}

// Reads the raw api_key column, bypassing the DAO, so the sealed form is what the test sees;
// "<missing>" marks an absent row and differs from an empty stored key.
QString storedKey(const QString &id)
{
    const auto rows = DatabaseHelper::database().query(
        QStringLiteral("ai_model_configs"),
        {.columns = {QStringLiteral("api_key")}, .where = QStringLiteral("id = ?"), .whereArgs = {id}});
    return rows.isEmpty() ? QStringLiteral("<missing>") : rows.first().value(QStringLiteral("api_key")).toString();
}

// Reads any raw column of one row, or a null QVariant when the row does not exist.
QVariant column(const QString &id, const QString &name)
{
    const auto rows = DatabaseHelper::database().query(
        QStringLiteral("ai_model_configs"), {.columns = {name}, .where = QStringLiteral("id = ?"), .whereArgs = {id}});
    return rows.isEmpty() ? QVariant() : rows.first().value(name);
}

// An install key made of keyBytes copies of one byte: protectors built with the same fill open
// each other's sealed keys, and a different fill cannot.
QByteArray fixedKey(char fill)
{
    return QByteArray(ApiKeyProtector::keyBytes, fill);
}

// Blocks on the start-up coroutine, so every later step sees AISetup fully initialised.
void initialize(AISetup &setup)
{
    QCoro::waitFor(setup.initialize());
}

} // namespace

class TestModelConfig : public QObject, private AssistantFixture
{
    Q_OBJECT

private slots:
    // Every test gets a freshly started assistant, with the fixed-key protector and the agent;
    // cleanup stops it again.
    void init() { startAssistant({.fixedKeyProtector = true, .agent = true}); }
    void cleanup() { stopAssistant(); }

    // The rows mirror what SQLite can hand back for these columns: native types, NULLs, padded
    // text, unparsable text and blobs. Wherever a value can't be read, the expected defaults are
    // 4096 max tokens, temperature 0.7 and not built-in.
    void fromRowReadsWhateverARowHolds_data()
    {
        QTest::addColumn<QVariant>("maxTokens");
        QTest::addColumn<QVariant>("temperature");
        QTest::addColumn<QVariant>("isBuiltin");
        QTest::addColumn<qint64>("expectedMaxTokens");
        QTest::addColumn<double>("expectedTemperature");
        QTest::addColumn<bool>("expectedBuiltin");

        QTest::newRow("stored-types") << QVariant(qint64(2048)) << QVariant(0.3) << QVariant(qint64(1)) << qint64(2048)
                                      << 0.3 << true;
        QTest::newRow("nulls") << QVariant() << QVariant() << QVariant() << qint64(4096) << 0.7 << false;
        // Padded numeric text is trimmed and parsed, but the text "1" for is_builtin reads false;
        // a numeric 1, a real 1.0 or a bool true counts as built-in.
        QTest::newRow("texts") << QVariant(QStringLiteral(" 1024 ")) << QVariant(QStringLiteral(" 0.3 "))
                               << QVariant(QStringLiteral("1")) << qint64(1024) << 0.3 << false;
        QTest::newRow("unparsable-texts") << QVariant(QStringLiteral("many")) << QVariant(QStringLiteral("warm"))
                                          << QVariant(qint64(2)) << qint64(4096) << 0.7 << false;
        // Text that parses to a non-finite temperature falls back to 0.7 instead of keeping inf or
        // nan.
        QTest::newRow("temperature-inf-text")
            << QVariant(qint64(1)) << QVariant(QStringLiteral("inf")) << QVariant(1.0) << qint64(1) << 0.7 << true;
        QTest::newRow("temperature-nan-text")
            << QVariant(qint64(1)) << QVariant(QStringLiteral("nan")) << QVariant(true) << qint64(1) << 0.7 << true;
        // A comma decimal is not parsed, so 0.7 is kept; 1.5 is not exactly 1, so the row is not
        // built-in.
        QTest::newRow("temperature-comma")
            << QVariant(qint64(1)) << QVariant(QStringLiteral("0,3")) << QVariant(1.5) << qint64(1) << 0.7 << false;
        // A real max_tokens is truncated toward zero, 2047.9 giving 2047, and an integer
        // temperature of 1 reads as 1.0.
        QTest::newRow("real-max-tokens-truncated")
            << QVariant(2047.9) << QVariant(qint64(1)) << QVariant(qint64(0)) << qint64(2047) << 1.0 << false;
        // Blobs are taken neither as numbers nor as parsable text, so all three columns fall back
        // to their defaults.
        QTest::newRow("blob") << QVariant(QByteArray("x")) << QVariant(QByteArray("y")) << QVariant(QByteArray("1"))
                              << qint64(4096) << 0.7 << false;
    }
    void fromRowReadsWhateverARowHolds()
    {
        QFETCH(QVariant, maxTokens);
        QFETCH(QVariant, temperature);
        QFETCH(QVariant, isBuiltin);
        QFETCH(qint64, expectedMaxTokens);
        QFETCH(double, expectedTemperature);
        QFETCH(bool, expectedBuiltin);
        // display_name holds the integer 42 and provider is absent: a text field turns a number
        // into its decimal text, and a missing column gives an empty string.
        SqlRow row{{QStringLiteral("id"), QStringLiteral("x")},
                   {QStringLiteral("display_name"), qint64(42)},
                   {QStringLiteral("max_tokens"), maxTokens},
                   {QStringLiteral("temperature"), temperature},
                   {QStringLiteral("is_builtin"), isBuiltin}};
        const ModelConfig config = ModelConfig::fromRow(row);
        QCOMPARE(config.id, QStringLiteral("x"));
        QCOMPARE(config.displayName, QStringLiteral("42"));
        QCOMPARE(config.provider, QString());
        QCOMPARE(config.maxTokens, expectedMaxTokens);
        QCOMPARE(config.temperature, expectedTemperature);
        QCOMPARE(config.isBuiltin, expectedBuiltin);
    }

    // Doubles that no qint64 can hold; fromRow must throw ModelConfigRowError rather than invent a
    // count. 1e19 lies above the qint64 maximum of about 9.22e18.
    void fromRowRefusesMaxTokensNoIntegerHolds_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("beyond-64-bits") << 1e19;
    }
    void fromRowRefusesMaxTokensNoIntegerHolds()
    {
        QFETCH(double, value);
        SqlRow row{{QStringLiteral("id"), QStringLiteral("x")}, {QStringLiteral("max_tokens"), value}};
        QVERIFY_THROWS_EXCEPTION(ModelConfigRowError, ModelConfig::fromRow(row));
    }

    void getAllSkipsAndCleansRowsThatCannotConvert()
    {
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("good")));
        dao.save(custom(QStringLiteral("bad")));
        // SQLite keeps an infinite real; a NaN would become NULL.
        DatabaseHelper::database().update(
            QStringLiteral("ai_model_configs"),
            SqlRow{{QStringLiteral("max_tokens"), std::numeric_limits<double>::infinity()}}, QStringLiteral("id = ?"),
            {QStringLiteral("custom_bad")});
        // getAll must log the row it skips and then delete it, so the bad row is gone from the
        // table afterwards.
        LogCapture log;
        const auto all = dao.getAll();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().id, QStringLiteral("custom_good"));
        QVERIFY(log.contains(QStringLiteral("[ModelConfigDao] 跳过脏数据行: ")));
        QVERIFY(log.contains(QStringLiteral("[ModelConfigDao] 已清理脏数据: custom_bad")));
        QCOMPARE(storedKey(QStringLiteral("custom_bad")), QStringLiteral("<missing>"));
    }

    // A custom row gets one more than the highest sort_order present. The first row in an empty
    // table gets 0. Once the eight presets are numbered 0 to 7 and that row is deleted, the next
    // custom row gets 8.
    void saveGivesCustomRowsTheNextSortOrder()
    {
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("first")));
        QCOMPARE(column(QStringLiteral("custom_first"), QStringLiteral("sort_order")).toLongLong(), 0);
        for (const auto &preset : AISetup::builtInPresets())
            dao.save(preset);
        QHash<QString, int> orders;
        for (int i = 0; i < 8; ++i)
            orders.insert(AISetup::builtInPresets().at(i).id, i);
        // Presets are numbered by their shipping position, so the preset at index 2 gets
        // sort_order 2.
        dao.updateSortOrders(orders);
        dao.forceDeleteById(QStringLiteral("custom_first"));
        dao.save(custom(QStringLiteral("second")));
        QCOMPARE(column(QStringLiteral("custom_second"), QStringLiteral("sort_order")).toLongLong(), 8);
        // Built-in rows keep 0 until the order is given.
        QCOMPARE(column(QStringLiteral("preset_glm5_2"), QStringLiteral("sort_order")).toLongLong(), 2);
        // Re-saving the preset writes its whole row again, so the order 2 it was given is lost.
        dao.save(AISetup::builtInPresets().at(2));
        QCOMPARE(column(QStringLiteral("preset_glm5_2"), QStringLiteral("sort_order")).toLongLong(), 0);
    }

    // markSelected clears is_selected on every other row; an unknown id leaves no row selected
    // rather than keeping the previous one.
    void markSelectedKeepsOneRowAtMost()
    {
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("a")));
        dao.save(custom(QStringLiteral("b")));
        dao.markSelected(QStringLiteral("custom_b"));
        QCOMPARE(dao.getSelected()->id, QStringLiteral("custom_b"));
        dao.markSelected(QStringLiteral("custom_a"));
        QCOMPARE(dao.getSelected()->id, QStringLiteral("custom_a"));
        QCOMPARE(column(QStringLiteral("custom_b"), QStringLiteral("is_selected")).toLongLong(), 0);
        dao.markSelected(QStringLiteral("nobody"));
        QVERIFY(!dao.getSelected());
    }

    // deleteConfig leaves built-in rows in place and ignores unknown ids; only forceDeleteById
    // removes a preset.
    void deleteLeavesBuiltInRows()
    {
        ModelConfigDao dao;
        dao.save(AISetup::builtInPresets().first());
        dao.save(custom(QStringLiteral("mine")));
        dao.deleteConfig(QStringLiteral("preset_deepseek_v4_flash"));
        dao.deleteConfig(QStringLiteral("custom_mine"));
        dao.deleteConfig(QStringLiteral("missing"));
        QVERIFY(dao.getById(QStringLiteral("preset_deepseek_v4_flash")));
        QVERIFY(!dao.getById(QStringLiteral("custom_mine")));
        dao.forceDeleteById(QStringLiteral("preset_deepseek_v4_flash"));
        QVERIFY(!dao.getById(QStringLiteral("preset_deepseek_v4_flash")));
    }

    // Keys are sealed on write with an "enc:v1:" prefix and opened on read; an empty key is stored
    // as an empty column, not sealed.
    void keysAreStoredProtected()
    {
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("a"), kTestKey));
        const QString stored = storedKey(QStringLiteral("custom_a"));
        QVERIFY(stored.startsWith(QStringLiteral("enc:v1:")));
        QVERIFY(!stored.contains(kTestKey));
        QCOMPARE(dao.getById(QStringLiteral("custom_a"))->apiKey, kTestKey);
        dao.updateApiKey(QStringLiteral("custom_a"), QStringLiteral("sk-other"));
        QCOMPARE(dao.getById(QStringLiteral("custom_a"))->apiKey, QStringLiteral("sk-other"));
        dao.updateApiKey(QStringLiteral("custom_a"), QString());
        QCOMPARE(storedKey(QStringLiteral("custom_a")), QString());
    }

    // A plain key written straight into the table is still read back, and reading it rewrites that
    // column in sealed form.
    void legacyPlainKeyIsRewrittenProtected()
    {
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("old")));
        dao.save(custom(QStringLiteral("other")));
        const QString otherBefore = storedKey(QStringLiteral("custom_other"));
        DatabaseHelper::database().update(QStringLiteral("ai_model_configs"),
                                          SqlRow{{QStringLiteral("api_key"), kTestKey}}, QStringLiteral("id = ?"),
                                          {QStringLiteral("custom_old")});
        const qint64 updatedBefore = column(QStringLiteral("custom_old"), QStringLiteral("updated_at")).toLongLong();
        // first() is custom_old: it was saved first and got sort_order 0, while custom_other got
        // 1.
        QCOMPARE(dao.getAll().first().apiKey, kTestKey);
        QVERIFY(storedKey(QStringLiteral("custom_old")).startsWith(QStringLiteral("enc:v1:")));
        // Only that one column changed.
        QCOMPARE(column(QStringLiteral("custom_old"), QStringLiteral("updated_at")).toLongLong(), updatedBefore);
        QCOMPARE(storedKey(QStringLiteral("custom_other")), otherBefore);
        // A second read opens the now sealed value and returns the same key.
        QCOMPARE(dao.getAll().first().apiKey, kTestKey);
    }

    // With an empty install key the protector cannot seal. save and updateApiKey throw
    // ApiKeyProtectionError and leave the column as it was, while a save that carries no key still
    // succeeds.
    void withoutAStoreNoKeyIsWrittenInPlainText()
    {
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey({}));
        ModelConfigDao dao;
        QVERIFY_THROWS_EXCEPTION(ApiKeyProtectionError, dao.save(custom(QStringLiteral("a"), kTestKey)));
        QCOMPARE(storedKey(QStringLiteral("custom_a")), QStringLiteral("<missing>"));
        dao.save(custom(QStringLiteral("a")));
        QVERIFY_THROWS_EXCEPTION(ApiKeyProtectionError, dao.updateApiKey(QStringLiteral("custom_a"), kTestKey));
        QCOMPARE(storedKey(QStringLiteral("custom_a")), QString());
    }

    // A sealed key that the current install key cannot open reads as an empty apiKey with
    // keyUnreadable set. Neither a save of that config nor a start-up may overwrite the sealed
    // column, so the key comes back once the right install key does.
    void unreadableKeyIsNeverOverwritten()
    {
        ModelConfigDao dao;
        for (const auto &preset : AISetup::builtInPresets())
            dao.save(preset);
        dao.markSelected(QStringLiteral("preset_glm5_2"));
        dao.updateApiKey(QStringLiteral("preset_glm5_2"), kTestKey);
        const QString protectedKey = storedKey(QStringLiteral("preset_glm5_2"));

        // The keyring came back with another key (wiped or locked at start).
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(fixedKey('z')));
        const auto all = dao.getAll();
        const auto glm = std::find_if(all.cbegin(), all.cend(),
                                      [](const ModelConfig &c) { return c.id == QStringLiteral("preset_glm5_2"); });
        QVERIFY(glm != all.cend());
        QVERIFY(glm->keyUnreadable);
        QCOMPARE(glm->apiKey, QString());
        // Saving a config flagged keyUnreadable keeps the stored sealed value instead of writing
        // its empty apiKey.
        dao.save(*glm);
        QCOMPARE(storedKey(QStringLiteral("preset_glm5_2")), protectedKey);
        dao.markSelected(QStringLiteral("preset_glm5_2")); // save replaced the row whole

        // Start-up with an unreadable key keeps both the selection and the sealed column.
        initialize(*m_setup);
        QCOMPARE(storedKey(QStringLiteral("preset_glm5_2")), protectedKey);
        QCOMPARE(m_setup->currentConfig()->id, QStringLiteral("preset_glm5_2"));

        // With the right key back, the key reads again.
        ApiKeyProtector::setInstance(ApiKeyProtector::withKey(fixedKey('k')));
        QCOMPARE(dao.getById(QStringLiteral("preset_glm5_2"))->apiKey, kTestKey);
    }

    // On an empty table start-up seeds all eight presets with sort_order 0 and selects the first
    // preset. It also builds a connection even though no key is set, and registers the agent's
    // flows.
    void firstStartSeedsThePresets()
    {
        LogCapture log;
        initialize(*m_setup);
        const auto rows = DatabaseHelper::database().query(QStringLiteral("ai_model_configs"));
        QCOMPARE(rows.size(), 8);
        for (const auto &row : rows)
            QCOMPARE(row.value(QStringLiteral("sort_order")).toLongLong(), 0);
        QCOMPARE(m_setup->currentConfig()->id, QStringLiteral("preset_deepseek_v4_flash"));
        QCOMPARE(ModelConfigDao().getSelected()->id, QStringLiteral("preset_deepseek_v4_flash"));
        QVERIFY(!m_setup->hasApiKey());
        QVERIFY(m_setup->connection());
        // modelRef joins the config id and the model id with a slash.
        QCOMPARE(m_setup->modelRef(), QStringLiteral("preset_deepseek_v4_flash/deepseek-v4-flash"));
        QVERIFY(m_agent->flowsRegistered());
        QVERIFY(log.contains(QStringLiteral("[AISetup] Step2 _allConfigs 为空，执行 _seedBuiltInPresets")));
        QVERIFY(log.contains(QStringLiteral("[AISetup] _seedBuiltInPresets 开始，预设数量=8")));
    }

    // A second start synchronises instead of seeding. It removes built-in rows that are no longer
    // shipped, restores shipped fields such as display_name and numbers the presets 0 to 7 in
    // shipping order. Custom rows, the selection and the keys are kept.
    void secondStartSynchronises()
    {
        initialize(*m_setup);
        ModelConfigDao dao;
        dao.updateApiKey(QStringLiteral("preset_glm5_2"), kTestKey);
        dao.markSelected(QStringLiteral("preset_glm5_2"));
        dao.save(custom(QStringLiteral("mine"), QStringLiteral("sk-mine")));
        // A built-in row this version no longer ships, and a stale preset field.
        ModelConfig retired = AISetup::builtInPresets().first();
        retired.id = QStringLiteral("preset_retired");
        // A copy of the first preset under another id, so it counts as a built-in row that is no
        // longer shipped.
        dao.save(retired);
        DatabaseHelper::database().update(QStringLiteral("ai_model_configs"),
                                          SqlRow{{QStringLiteral("display_name"), QStringLiteral("old")}},
                                          QStringLiteral("id = ?"), {QStringLiteral("preset_kimi_k3")});

        LogCapture log;
        AISetup second;
        // The second AISetup becomes the global instance for this test; the last line makes
        // m_setup the instance again.
        AISetup::setInstance(&second);
        initialize(second);

        const auto all = second.allConfigs();
        QStringList ids;
        for (const auto &config : all)
            ids.append(config.id);
        QVERIFY(!ids.contains(QStringLiteral("preset_retired")));
        QVERIFY(ids.contains(QStringLiteral("custom_mine")));
        for (int i = 0; i < 8; ++i)
            QCOMPARE(column(AISetup::builtInPresets().at(i).id, QStringLiteral("sort_order")).toLongLong(), i);
        // The selection and key saved before the restart carry over to the new instance.
        QCOMPARE(second.currentConfig()->id, QStringLiteral("preset_glm5_2"));
        QCOMPARE(second.currentConfig()->apiKey, kTestKey);
        QVERIFY(second.hasApiKey());
        // The stale display_name written above has been reset to the shipped value.
        QCOMPARE(dao.getById(QStringLiteral("preset_kimi_k3"))->displayName, QStringLiteral("Kimi K3"));
        QCOMPARE(dao.getById(QStringLiteral("custom_mine"))->apiKey, QStringLiteral("sk-mine"));
        QVERIFY(log.contains(QStringLiteral("[AISetup] _syncBuiltInPresets 删除废弃预设: preset_retired")));
        // Ten rows: the eight presets, custom_mine and preset_retired.
        QVERIFY(log.contains(QStringLiteral("[AISetup] Step2 _allConfigs=10条，执行 _syncBuiltInPresets")));
        // The custom row added before the presets were numbered lists after the first.
        QCOMPARE(ids.indexOf(QStringLiteral("custom_mine")), 1);
        // No log line may contain either plain key.
        for (const auto &line : log.lines())
            QVERIFY2(!line.contains(kTestKey) && !line.contains(QStringLiteral("sk-mine")), qPrintable(line));
        AISetup::setInstance(m_setup.get());
    }

    // A selected custom row survives the preset sync on the next start.
    void selectedCustomRowStaysSelected()
    {
        initialize(*m_setup);
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("mine")));
        dao.markSelected(QStringLiteral("custom_mine"));
        AISetup second;
        AISetup::setInstance(&second);
        initialize(second);
        QCOMPARE(second.currentConfig()->id, QStringLiteral("custom_mine"));
        AISetup::setInstance(m_setup.get());
    }

    // When the load fails, start-up must not treat the unreadable table as empty and seed it. It
    // is left with no current config and no connection, and once the table is restored the stored
    // key is unchanged.
    void failedLoadSeedsNothing()
    {
        initialize(*m_setup);
        ModelConfigDao().updateApiKey(QStringLiteral("preset_glm5_2"), kTestKey);
        const QString stored = storedKey(QStringLiteral("preset_glm5_2"));
        // A table the load cannot read: every query fails.
        DatabaseHelper::database().execute(
            QStringLiteral("ALTER TABLE ai_model_configs RENAME TO ai_model_configs_away"));
        LogCapture log;
        AISetup second;
        AISetup::setInstance(&second);
        initialize(second);
        QVERIFY(log.contains(QStringLiteral("[AISetup] 加载模型配置失败: ")));
        QVERIFY(!log.contains(QStringLiteral("_seedBuiltInPresets")));
        QVERIFY(!second.currentConfig());
        QVERIFY(!second.connection());
        DatabaseHelper::database().execute(
            QStringLiteral("ALTER TABLE ai_model_configs_away RENAME TO ai_model_configs"));
        QCOMPARE(storedKey(QStringLiteral("preset_glm5_2")), stored);
        AISetup::setInstance(m_setup.get());
    }

    // switchTo selects and persists the config and adds one flow definition. Switching to the
    // config that is already current must change nothing, and a clock set 5000 later would reveal
    // any write through updated_at.
    void switchingAndKeys()
    {
        initialize(*m_setup);
        const int definitions = m_agent->flowDefinitions();
        ModelConfig glm = *ModelConfigDao().getById(QStringLiteral("preset_glm5_2"));
        QCoro::waitFor(m_setup->switchTo(glm));
        QCOMPARE(m_setup->currentConfig()->id, QStringLiteral("preset_glm5_2"));
        QCOMPARE(ModelConfigDao().getSelected()->id, QStringLiteral("preset_glm5_2"));
        QCOMPARE(m_agent->flowDefinitions(), definitions + 1);

        // The current one again: nothing touches the database.
        const qint64 stamp = column(QStringLiteral("preset_glm5_2"), QStringLiteral("updated_at")).toLongLong();
        {
            ScopedClock later(stamp + 5000);
            QCoro::waitFor(m_setup->switchTo(glm));
        }
        QCOMPARE(column(QStringLiteral("preset_glm5_2"), QStringLiteral("updated_at")).toLongLong(), stamp);

        const auto before = m_setup->connection();
        // updateApiKey trims whitespace; for a config that is not the current one it leaves the
        // connection alone.
        QCoro::waitFor(m_setup->updateApiKey(QStringLiteral("preset_kimi_k3"), QStringLiteral("  sk-kimi  ")));
        QCOMPARE(m_setup->connection(), before); // not the current one: no rebuild
        QCOMPARE(ModelConfigDao().getById(QStringLiteral("preset_kimi_k3"))->apiKey, QStringLiteral("sk-kimi"));

        // Changing the current config's key rebuilds the connection with the trimmed key; an
        // all-blank key clears it, so hasApiKey turns false.
        QCoro::waitFor(m_setup->updateApiKey(QStringLiteral("preset_glm5_2"),
                                             QStringLiteral(" ") + kTestKey + QStringLiteral("\n")));
        QVERIFY(m_setup->connection() != before);
        QCOMPARE(m_setup->connection()->config().apiKey, kTestKey);
        QVERIFY(m_setup->hasApiKey());
        QCoro::waitFor(m_setup->updateApiKey(QStringLiteral("preset_glm5_2"), QStringLiteral("   ")));
        QVERIFY(!m_setup->hasApiKey());
    }

    // Start-up reads no install key at all; only the first seal or the first call asks a store for
    // it.
    void installKeyIsLookedUpOnlyToSaveOrCall()
    {
        auto keyring = std::make_shared<MemoryInstallKeyStore>();
        auto keyFile = std::make_shared<MemoryInstallKeyStore>();
        // Sums all store traffic, so asked() == 0 shows that neither store was touched.
        const auto asked = [&] { return keyring->reads + keyring->writes + keyFile->reads + keyFile->writes; };
        ApiKeyProtector::setInstance(std::make_unique<ApiKeyProtector>(keyring, keyFile));
        initialize(*m_setup);
        QCOMPARE(asked(), 0);
        QVERIFY(!m_setup->hasApiKey());

        // The first save makes the install key and keeps it in the keyring.
        QCoro::waitFor(m_setup->updateApiKey(AISetup::defaultPresetId, kTestKey));
        QCOMPARE(keyring->key.size(), ApiKeyProtector::keyBytes);
        QVERIFY(keyFile->key.isEmpty());
        // The stored key is sealed with the install key that was just created.
        QVERIFY(ApiKeyProtector::isProtected(storedKey(AISetup::defaultPresetId)));

        // The next start leaves the key sealed until the assistant first calls.
        keyring->reads = keyring->writes = keyFile->reads = keyFile->writes = 0;
        ApiKeyProtector::setInstance(std::make_unique<ApiKeyProtector>(keyring, keyFile));
        AISetup second;
        AISetup::setInstance(&second);
        initialize(second);
        // hasApiKey is true from the sealed column alone, while apiKey stays empty until a call
        // opens it.
        QVERIFY(second.hasApiKey());
        QCOMPARE(second.currentConfig()->apiKey, QString());
        QCOMPARE(asked(), 0);
        // connectionForCall opens the key on demand and also fills currentConfig's apiKey.
        const auto connection = QCoro::waitFor(second.connectionForCall());
        QCOMPARE(connection->config().apiKey, kTestKey);
        QCOMPARE(second.currentConfig()->apiKey, kTestKey);
        QCOMPARE(keyring->reads, 1);
        QCoro::waitFor(second.connectionForCall());
        QCOMPARE(asked(), 2); // the key file once (nothing there), the keyring once
        AISetup::setInstance(m_setup.get());
    }

    // A plain key from before sealing, with both stores failing. Every call still uses the plain
    // key, the keyring is asked once for the whole run rather than once per call, and the column
    // stays plain because nothing can seal it.
    void legacyPlainKeyWithoutAStoreAsksTheKeyringOncePerRun()
    {
        auto keyring = std::make_shared<MemoryInstallKeyStore>();
        keyring->failing = true; // locked, or never answers
        auto keyFile = std::make_shared<MemoryInstallKeyStore>();
        keyFile->failing = true; // the data folder is read-only
        ApiKeyProtector::setInstance(std::make_unique<ApiKeyProtector>(keyring, keyFile));
        initialize(*m_setup);
        DatabaseHelper::database().update(QStringLiteral("ai_model_configs"),
                                          SqlRow{{QStringLiteral("api_key"), kTestKey}}, QStringLiteral("id = ?"),
                                          {AISetup::defaultPresetId});
        AISetup second;
        AISetup::setInstance(&second);
        initialize(second);
        for (int call = 1; call <= 3; ++call) {
            const auto connection = QCoro::waitFor(second.connectionForCall());
            QCOMPARE(connection->config().apiKey, kTestKey);
        }
        QCOMPARE(keyring->reads, 1);
        QCOMPARE(storedKey(AISetup::defaultPresetId), kTestKey); // kept until a store can seal it
        AISetup::setInstance(m_setup.get());
    }

    // When both stores answer but hold no install key, the call gets an empty key, hasApiKey turns
    // false and a log line asks for the key again; the sealed column is kept.
    void keyNoInstallKeyOpensIsReportedAtTheCall()
    {
        initialize(*m_setup);
        QCoro::waitFor(m_setup->updateApiKey(AISetup::defaultPresetId, kTestKey));
        // Both stores answer, with nothing: the keyring was wiped.
        ApiKeyProtector::setInstance(std::make_unique<ApiKeyProtector>(std::make_shared<MemoryInstallKeyStore>(),
                                                                       std::make_shared<MemoryInstallKeyStore>()));
        AISetup second;
        AISetup::setInstance(&second);
        initialize(second);
        QVERIFY(second.hasApiKey());
        LogCapture log;
        const auto connection = QCoro::waitFor(second.connectionForCall());
        QCOMPARE(connection->config().apiKey, QString());
        QVERIFY(!second.hasApiKey()); // the chat asks for the key again
        QVERIFY(log.contains(QStringLiteral("[AISetup] 已保存的 API Key 无法解密，请重新填写")));
        QVERIFY(ApiKeyProtector::isProtected(storedKey(AISetup::defaultPresetId))); // kept for a keyring that returns
        AISetup::setInstance(m_setup.get());
    }

    // The file store creates its key file with no group or other permissions, and a second
    // protector on the same path opens what the first one sealed. Malformed payloads after the
    // prefix give an empty optional rather than a key.
    void fileStoreIsOwnerOnlyAndReused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("databases/ai_install.key"));
        auto failingKeyring = std::make_shared<MemoryInstallKeyStore>();
        failingKeyring->failing = true;
        ApiKeyProtector first(failingKeyring, std::make_shared<FileInstallKeyStore>(path));
        // The keyring fails, so prepareToSeal has to fall back to the key file at path.
        QVERIFY(QCoro::waitFor(first.prepareToSeal()));
        QVERIFY(first.hasKey());
        QCOMPARE(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        const QString sealed = first.protect(kTestKey);

        ApiKeyProtector second(failingKeyring, std::make_shared<FileInstallKeyStore>(path));
        QVERIFY(QCoro::waitFor(second.prepareToOpen(sealed)));
        QCOMPARE(second.unprotect(sealed).value_or(QString()), kTestKey);
        QVERIFY(!second.unprotect(QStringLiteral("enc:v1:AAAA")));
        QVERIFY(!second.unprotect(QStringLiteral("enc:v1:!!")));
    }

    // A key file cut short by a crash (made, never written) is replaced, whole and
    // owner-only, when no sealed key needs it; when one may, it is left as it was and the
    // save says why.
    void damagedKeyFile_data()
    {
        // sealedKeyStored decides whether a row already holds a sealed key that the damaged file
        // might still be needed for.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("sealedKeyStored");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("empty") << QByteArray() << false << true;
        QTest::newRow("short") << QByteArray(5, 'x') << false << true;
        QTest::newRow("long") << QByteArray(ApiKeyProtector::keyBytes + 8, 'x') << false << true;
        QTest::newRow("empty-sealed-key-stored") << QByteArray() << true << false;
        QTest::newRow("short-sealed-key-stored") << QByteArray(5, 'x') << true << false;
    }
    void damagedKeyFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, sealedKeyStored);
        QFETCH(bool, replaced);
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("a")));
        dao.save(custom(QStringLiteral("b")));
        if (sealedKeyStored) // sealed with an install key this run cannot find
            dao.updateApiKey(QStringLiteral("custom_b"), kTestKey);
        const QString sealedBefore = storedKey(QStringLiteral("custom_b"));

        // The key file is written into the test database's directory, with the damaged bytes of
        // this row.
        const QString path = QDir(m_db->directory()).filePath(QStringLiteral("ai_install.key"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        auto noKeyring = std::make_shared<MemoryInstallKeyStore>();
        noKeyring->failing = true;
        ApiKeyProtector::setInstance(
            std::make_unique<ApiKeyProtector>(noKeyring, std::make_shared<FileInstallKeyStore>(path)));
        LogCapture log;
        // prepareToSeal returns true only when the damaged file was replaced; either way the
        // already sealed row is untouched.
        QCOMPARE(QCoro::waitFor(ApiKeyProtector::instance().prepareToSeal()), replaced);
        QCOMPARE(storedKey(QStringLiteral("custom_b")), sealedBefore);
        const QStringList keyFiles =
            QDir(m_db->directory()).entryList({QStringLiteral("ai_install.key*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(keyFiles, QStringList{QStringLiteral("ai_install.key")}); // no temporary left
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray now = file.readAll();
        if (replaced) {
            QVERIFY(log.contains(QStringLiteral("[AISetup] 密钥文件长度无效（%1 字节），没有已保存的 API Key "
                                                "需要它，视为不存在并重新生成")
                                     .arg(bytes.size())));
            QCOMPARE(now.size(), ApiKeyProtector::keyBytes);
            // The replacement must have mode exactly 0600, owner read and write only.
            struct stat info
            {
            };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t(0600));
            // Sealing with the new key and then opening it through a fresh protector shows the
            // replacement was written whole.
            dao.updateApiKey(QStringLiteral("custom_a"), kTestKey);
            // The next run reads the new file and opens the key.
            ApiKeyProtector::setInstance(
                std::make_unique<ApiKeyProtector>(noKeyring, std::make_shared<FileInstallKeyStore>(path)));
            const QString sealed = storedKey(QStringLiteral("custom_a"));
            QVERIFY(ApiKeyProtector::isProtected(sealed));
            QVERIFY(QCoro::waitFor(ApiKeyProtector::instance().prepareToOpen(sealed)));
            QCOMPARE(dao.getById(QStringLiteral("custom_a"))->apiKey, kTestKey);
        } else {
            QVERIFY(log.contains(QStringLiteral("[AISetup] 密钥文件长度无效（%1 字节），但已保存的 API Key "
                                                "可能需要它，不覆盖该文件")
                                     .arg(bytes.size())));
            QCOMPARE(now, bytes);
            // When the file is kept, sealing must fail with a message that names the damaged key
            // file, and nothing is stored.
            try {
                dao.updateApiKey(QStringLiteral("custom_a"), kTestKey);
                QFAIL("a key was saved without an install key");
            } catch (const ApiKeyProtectionError &error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("密钥文件已损坏")), error.what());
            }
            QCOMPARE(storedKey(QStringLiteral("custom_a")), QString());
        }
    }

    // Without a keyring, a key file path that can't serve names the file and what is
    // wrong with it (not the keyring alone), leaves what is there alone, and once the
    // user has moved it away the next save works.
    void keyFileThatCannotServeIsNamed_data()
    {
        QTest::addColumn<QString>("obstacle"); // relative to the data folder
        QTest::addColumn<QString>("keyPath");
        QTest::addColumn<QString>("expected");
        // Two ways the path can be blocked: a folder where the key file should be, or a plain file
        // where its parent folder should be.
        QTest::newRow("folder-at-the-key-path") << QStringLiteral("ai_install.key") << QStringLiteral("ai_install.key")
                                                << QStringLiteral("%1 是一个文件夹");
        QTest::newRow("file-in-place-of-its-folder") << QStringLiteral("keys") << QStringLiteral("keys/ai_install.key")
                                                     << QStringLiteral("无法创建密钥文件所在的文件夹 %1");
    }
    void keyFileThatCannotServeIsNamed()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, keyPath);
        QFETCH(QString, expected);
        const QDir data(m_db->directory());
        const QString obstaclePath = data.filePath(obstacle);
        // Tells the two rows apart; the expected message names the key path in the folder case and
        // the blocking file in the other.
        const bool folder = obstacle == keyPath;
        if (folder) {
            QVERIFY(data.mkdir(obstacle));
            // A file inside the folder lets the test check afterwards that the folder's contents
            // survived.
            QFile inside(QDir(obstaclePath).filePath(QStringLiteral("keep")));
            QVERIFY(inside.open(QIODevice::WriteOnly));
        } else {
            QFile file(obstaclePath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ModelConfigDao dao;
        dao.save(custom(QStringLiteral("a")));
        auto noKeyring = std::make_shared<MemoryInstallKeyStore>();
        noKeyring->failing = true;
        const QString path = data.filePath(keyPath);
        ApiKeyProtector::setInstance(
            std::make_unique<ApiKeyProtector>(noKeyring, std::make_shared<FileInstallKeyStore>(path)));
        // Neither store can give a key, so prepareToSeal reports failure and the save below must
        // throw.
        QVERIFY(!QCoro::waitFor(ApiKeyProtector::instance().prepareToSeal()));
        try {
            dao.updateApiKey(QStringLiteral("custom_a"), kTestKey);
            QFAIL("a key was saved without an install key");
        } catch (const ApiKeyProtectionError &error) {
            const QString message = QString::fromUtf8(error.what());
            QVERIFY2(message.contains(expected.arg(folder ? path : obstaclePath)), error.what());
        }
        QCOMPARE(storedKey(QStringLiteral("custom_a")), QString());
        QCOMPARE(QFileInfo(obstaclePath).isDir(), folder); // left as it was
        QVERIFY(!folder || QFileInfo::exists(QDir(obstaclePath).filePath(QStringLiteral("keep"))));

        // Moved away by the user: the next save keeps the key.
        QVERIFY(folder ? QDir(obstaclePath).removeRecursively() : QFile::remove(obstaclePath));
        // With the obstacle gone, a fresh install key is written at the key path, keyBytes long.
        QVERIFY(QCoro::waitFor(ApiKeyProtector::instance().prepareToSeal()));
        dao.updateApiKey(QStringLiteral("custom_a"), kTestKey);
        QVERIFY(ApiKeyProtector::isProtected(storedKey(QStringLiteral("custom_a"))));
        QCOMPARE(QFileInfo(path).size(), qint64(ApiKeyProtector::keyBytes));
    }

    // The keyring is tried first, so a new key lands there and the file stays empty. When both
    // stores fail there is no key: protect throws for a non-empty key and returns an empty one
    // unchanged.
    void keyInTheKeyringWins()
    {
        auto keyring = std::make_shared<MemoryInstallKeyStore>();
        auto file = std::make_shared<MemoryInstallKeyStore>();
        ApiKeyProtector first(keyring, file);
        QVERIFY(QCoro::waitFor(first.prepareToSeal()));
        QCOMPARE(keyring->key.size(), ApiKeyProtector::keyBytes);
        QVERIFY(file->key.isEmpty());

        auto broken = std::make_shared<MemoryInstallKeyStore>();
        broken->failing = true;
        auto full = std::make_shared<MemoryInstallKeyStore>();
        full->failing = true;
        ApiKeyProtector none(broken, full);
        QVERIFY(!QCoro::waitFor(none.prepareToSeal()));
        QVERIFY(!none.hasKey());
        QVERIFY_THROWS_EXCEPTION(ApiKeyProtectionError, none.protect(kTestKey));
        QCOMPARE(none.protect(QString()), QString());
    }

    // Runs against a real Secret Service keyring over the D-Bus session bus, skipping when there
    // is no bus, no answering service or a locked keyring. The service name carries the process id
    // so that concurrent runs don't share an entry, and the entry is removed at the end.
    void osKeyringHoldsTheInstallKey()
    {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        const QString service = QStringLiteral("TarnuTest-%1").arg(QCoreApplication::applicationPid());
        auto keyring = std::make_shared<KeychainInstallKeyStore>(service, QStringLiteral("install-key"));
        const auto probe = QCoro::waitFor(keyring->read());
        if (probe.status == InstallKeyStore::ReadStatus::Failed)
            QSKIP("no Secret Service answers on this session bus");
        // A throwaway entry checks that writes succeed before the real test, and is removed right
        // after.
        KeychainInstallKeyStore writeProbe(service, QStringLiteral("probe"));
        if (!QCoro::waitFor(writeProbe.write("x")))
            QSKIP("the keyring is locked (scripts/test unlocks it)");
        QCoro::waitFor(writeProbe.remove());
        auto noFile = std::make_shared<MemoryInstallKeyStore>();
        noFile->failing = true;
        ApiKeyProtector first(keyring, noFile);
        QVERIFY(QCoro::waitFor(first.prepareToSeal()));
        QVERIFY(first.hasKey());
        const QString sealed = first.protect(kTestKey);
        ApiKeyProtector second(keyring, noFile);
        QVERIFY(QCoro::waitFor(second.prepareToOpen(sealed)));
        QCOMPARE(second.unprotect(sealed).value_or(QString()), kTestKey);
        QVERIFY(QCoro::waitFor(keyring->remove()));
    }
};

QTEST_GUILESS_MAIN(TestModelConfig)
#include "tst_model_config.moc"
