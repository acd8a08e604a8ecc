/*
 * Keeps one process-wide AISetup that owns the model configurations, the current one and the
 * connection built from it. initialize() loads the rows through the DAO, then seeds or syncs the
 * built-in presets inside one transaction, and loads again so it sees what that step wrote. Only
 * after that does it build the connection and register flows and resume strategies.
 * connectionForCall() opens keys lazily, and after each await it checks that the object still
 * exists and that the current config has not changed. switchTo() and updateApiKey() write the
 * stored selection or key, rebuild the connection and emit the change signals.
 */
#include "ai/model/ai_setup.h"

#include "ai/agent/ai_agent_service.h"
#include "ai/model/api_key_protector.h"
#include "ai/registry/resume_strategies.h"
#include "core/error_reporting.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tarnu {

namespace {

// The QPointer becomes null when the AISetup it points to is destroyed, so the next instance()
// call makes a fresh one instead of returning a dangling pointer.
QPointer<AISetup> &processSetup()
{
    static QPointer<AISetup> setup;
    return setup;
}

// Every preset is flagged isBuiltin, which is what lets syncBuiltInPresets later delete built-in
// rows that are no longer in the list. The ASCII fields come from Latin-1 literals, while the name
// is a QString because names such as the Doubao one are not ASCII.
ModelConfig preset(const char *id, const QString &name, const char *provider, const char *baseUrl, const char *modelId)
{
    ModelConfig config;
    config.id = QString::fromLatin1(id);
    config.displayName = name;
    config.provider = QString::fromLatin1(provider);
    config.baseUrl = QString::fromLatin1(baseUrl);
    config.modelId = QString::fromLatin1(modelId);
    config.isBuiltin = true;
    return config;
}

} // namespace

AISetup::AISetup(QObject *parent)
    : QObject(parent)
{}

AISetup::~AISetup() = default;

AISetup *AISetup::instance()
{
    auto &setup = processSetup();
    // The object is parented to the application, so it is deleted along with the application.
    if (!setup)
        setup = new AISetup(QCoreApplication::instance());
    return setup;
}

void AISetup::setInstance(AISetup *setup)
{
    // Only the pointer is replaced; the previous object is not deleted here.
    processSetup() = setup;
}

QList<ModelConfig> AISetup::builtInPresets()
{
    // The list order becomes the sort order in syncBuiltInPresets: the first entry gets 0 and the
    // eighth gets 7.
    return {
        preset("preset_deepseek_v4_flash", QStringLiteral("DeepSeek V4 Flash"), "deepseek",
               "https://api.deepseek.com/v1", "deepseek-v4-flash"),
        preset("preset_deepseek_v4_pro", QStringLiteral("DeepSeek V4 Pro"), "deepseek", "https://api.deepseek.com/v1",
               "deepseek-v4-pro"),
        preset("preset_glm5_2", QStringLiteral("GLM 5.2"), "glm", "https://open.bigmodel.cn/api/paas/v4", "glm-5.2"),
        preset("preset_kimi_k3", QStringLiteral("Kimi K3"), "kimi", "https://api.moonshot.cn/v1", "kimi-k3"),
        preset("preset_kimi_k26", QStringLiteral("Kimi K2.6"), "kimi", "https://api.moonshot.cn/v1", "kimi-k2.6"),
        preset("preset_qwen3_7", QStringLiteral("Qwen 3.7"), "qwen",
               "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen-3.7"),
        preset("preset_qwen3_6_flash", QStringLiteral("Qwen 3.6 Flash"), "qwen",
               "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen-3.6-flash"),
        preset("preset_doubao_2_1", QStringLiteral("豆包 2.1"), "doubao", "https://ark.cn-beijing.volces.com/api/v3",
               "doubao-2.1"),
    };
}

void AISetup::loadConfigs()
{
    // Both fields are overwritten on every load. When nothing is selected the first row becomes
    // current, and when there are no rows the current config stays empty.
    m_allConfigs = m_dao.getAll();
    m_currentConfig = m_dao.getSelected();
    if (!m_currentConfig && !m_allConfigs.isEmpty())
        m_currentConfig = m_allConfigs.first();
}

void AISetup::reloadConfigs()
{
    // Only the list is refreshed; the current config and the connection keep their previous
    // values.
    m_allConfigs = m_dao.getAll();
    emit configsChanged();
}

QCoro::Task<> AISetup::initialize()
{
    bool loaded = false;
    try {
        loadConfigs();
        loaded = true;
        qDebug().noquote() << QStringLiteral("[AISetup] Step1 加载完成: allConfigs=%1, selected=%2")
                                  .arg(m_allConfigs.size())
                                  .arg(m_currentConfig ? m_currentConfig->id : QStringLiteral("null"));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AISetup] 加载模型配置失败: ") + errorText(error) + QLatin1Char('\n');
        m_allConfigs.clear();
        m_currentConfig.reset();
    }

    // After a failed load the table may still hold rows: never seed over them.
    if (loaded) {
        try {
            // One commit: this runs at every start, before the first frame, and a commit
            // per preset paid a disk flush apiece.
            DatabaseHelper::database().transaction([this](AppDatabase &) {
                // An empty table means a first run, so all eight presets are seeded and the
                // default is selected. Any existing rows take the sync path, which keeps their
                // stored keys.
                if (m_allConfigs.isEmpty()) {
                    qDebug().noquote() << "[AISetup] Step2 _allConfigs 为空，执行 _seedBuiltInPresets";
                    seedBuiltInPresets();
                } else {
                    qDebug().noquote() << QStringLiteral("[AISetup] Step2 _allConfigs=%1条，执行 _syncBuiltInPresets")
                                              .arg(m_allConfigs.size());
                    syncBuiltInPresets();
                }
            });
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[AISetup] 同步内置预设失败: ") + errorText(error) + QLatin1Char('\n');
        }
    }

    try {
        // Reloading picks up the rows just seeded or synced and the selection marked during that
        // step.
        loadConfigs();
        qDebug().noquote() << QStringLiteral("[AISetup] Step2b 重新加载完成: allConfigs=%1").arg(m_allConfigs.size());
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[AISetup] 重新加载配置失败: ") + errorText(error) + QLatin1Char('\n');
        m_allConfigs.clear();
        m_currentConfig.reset();
    }

    // With no current config no connection is built, so on a first run m_connection stays null.
    if (m_currentConfig)
        buildConnection(*m_currentConfig);
    emit configsChanged();
    emit currentConfigChanged();

    // Flows are registered only when at least one configuration exists.
    if (!m_allConfigs.isEmpty())
        AIAgentService::instance()->registerFlows();

    if (registerResumeStrategies())
        qDebug().noquote() << "[AISetup] FlowRegistry 初始化完成（accounting/note/trainingPlan）";
    co_return;
}

void AISetup::seedBuiltInPresets()
{
    const auto presets = builtInPresets();
    qDebug().noquote() << QStringLiteral("[AISetup] _seedBuiltInPresets 开始，预设数量=%1").arg(presets.size());
    // A failed save is logged and skipped so the remaining presets are still stored. The default
    // is marked selected even if its own save failed.
    for (const auto &preset : presets) {
        try {
            m_dao.save(preset);
            qDebug().noquote() << QStringLiteral("[AISetup] _seedBuiltInPresets 保存成功: ") + preset.id;
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[AISetup] _seedBuiltInPresets 保存失败 ") + preset.id +
                                      QStringLiteral(": ") + errorText(error);
        }
    }
    m_dao.markSelected(defaultPresetId);
}

void AISetup::syncBuiltInPresets()
{
    const auto presets = builtInPresets();
    QStringList presetIds;
    for (const auto &preset : presets)
        presetIds.append(preset.id);
    qDebug().noquote() << QStringLiteral("[AISetup] _syncBuiltInPresets 开始，预设ID集合=[%1]")
                              .arg(presetIds.join(QStringLiteral(", ")));

    // Only built-in rows whose ids have left the preset list are deleted; rows the user added have
    // isBuiltin false and are kept.
    for (const auto &config : std::as_const(m_allConfigs)) {
        if (config.isBuiltin && !presetIds.contains(config.id)) {
            qDebug().noquote() << QStringLiteral("[AISetup] _syncBuiltInPresets 删除废弃预设: ") + config.id;
            m_dao.forceDeleteById(config.id);
        }
    }

    // Re-saving replaces the row and clears its selection: mark it again afterwards.
    const auto selectedBefore = m_dao.getSelected();

    // An existing row passes its apiKey, sealedKey and keyUnreadable on to the re-saved preset. A
    // preset with no stored row is saved with the preset's own empty key fields.
    for (const auto &preset : presets) {
        ModelConfig row = preset;
        for (const auto &config : std::as_const(m_allConfigs)) {
            if (config.id == preset.id) {
                row = preset.copyWith(config.apiKey);
                row.sealedKey = config.sealedKey;
                row.keyUnreadable = config.keyUnreadable;
                break;
            }
        }
        try {
            m_dao.save(row);
            qDebug().noquote() << QStringLiteral("[AISetup] _syncBuiltInPresets 保存成功: ") + preset.id;
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[AISetup] _syncBuiltInPresets 保存失败 ") + preset.id +
                                      QStringLiteral(": ") + errorText(error);
        }
    }

    // For example, preset_deepseek_v4_flash gets order 0 and preset_doubao_2_1 gets order 7. Only
    // preset ids are given an order here.
    QHash<QString, int> orders;
    for (int i = 0; i < presets.size(); ++i)
        orders.insert(presets.at(i).id, i);
    m_dao.updateSortOrders(orders);

    // The selection is marked again only if it was a preset, since only preset rows were re-saved.
    if (selectedBefore && presetIds.contains(selectedBefore->id))
        m_dao.markSelected(selectedBefore->id);
    qDebug().noquote() << "[AISetup] _syncBuiltInPresets 完成";
}

void AISetup::buildConnection(const ModelConfig &config)
{
    m_currentConfig = config;
    // A new shared_ptr is made, so a caller still holding the old connection keeps a valid object.
    m_connection = std::make_shared<ModelConnection>(config, m_connectionOptions);
}

bool AISetup::hasApiKey() const
{
    return m_currentConfig && m_currentConfig->hasKey();
}

QCoro::Task<std::shared_ptr<ModelConnection>> AISetup::connectionForCall()
{
    QPointer<AISetup> self(this);
    ApiKeyProtector &protector = ApiKeyProtector::instance();
    // This scans the cached list, so it reflects the configs as of the last load or reload.
    const bool plainStored = std::any_of(m_allConfigs.cbegin(), m_allConfigs.cend(),
                                         [](const ModelConfig &config) { return config.keyStoredPlain; });
    // Once per run: where no store can keep an install key, every call would otherwise
    // wait on the keyring again. A save asks the stores itself.
    if (plainStored && !protector.hasKey() && !std::exchange(m_plainKeysSealTried, true)) {
        auto sealing = protector.prepareToSeal();
        const bool ready = co_await std::move(sealing);
        // The object may have been destroyed during the await; the caller then receives a null
        // connection.
        if (!self)
            co_return std::shared_ptr<ModelConnection>();
        if (ready)
            reloadConfigs(); // reading them seals the plain keys
    }
    // Opening happens only when no plain key is held in memory, a sealed key exists and an earlier
    // attempt has not already marked it unreadable.
    if (m_currentConfig && m_currentConfig->apiKey.isEmpty() && !m_currentConfig->sealedKey.isEmpty() &&
        !m_currentConfig->keyUnreadable) {
        const QString id = m_currentConfig->id;
        const QString sealed = m_currentConfig->sealedKey;
        auto opening = ApiKeyProtector::instance().prepareToOpen(sealed);
        const bool opened = co_await std::move(opening);
        if (!self)
            co_return std::shared_ptr<ModelConnection>();
        // switchTo or updateApiKey may run while opening is awaited. If the current id or sealed
        // value changed, the result is thrown away and nothing is emitted.
        if (m_currentConfig && m_currentConfig->id == id && m_currentConfig->sealedKey == sealed) {
            const auto plain = ApiKeyProtector::instance().unprotect(sealed);
            if (opened && plain) {
                buildConnection(m_currentConfig->copyWith(*plain));
                reloadConfigs();
            } else {
                qDebug().noquote() << "[AISetup] 已保存的 API Key 无法解密，请重新填写";
                // The flag is set only in memory and makes later calls skip opening this key.
                m_currentConfig->keyUnreadable = true;
            }
            emit currentConfigChanged();
        }
    }
    // A copy: QCoro's promise moves from what co_return names, which would empty the
    // member for every later call.
    std::shared_ptr<ModelConnection> connection = m_connection;
    co_return connection;
}

QCoro::Task<> AISetup::switchTo(ModelConfig config)
{
    // Only the id is compared, so a config with the same id and different fields is ignored.
    if (m_currentConfig && m_currentConfig->id == config.id)
        co_return;
    // Already switched when a later step fails.
    m_currentConfig = config;
    m_dao.markSelected(config.id);
    buildConnection(config);
    AIAgentService::instance()->registerFlows();
    emit currentConfigChanged();
}

QCoro::Task<> AISetup::updateApiKey(QString id, QString apiKey)
{
    // An empty key after trimming skips sealing and is stored as empty.
    const QString trimmed = apiKey.trimmed();
    if (!trimmed.isEmpty()) {
        QPointer<AISetup> self(this);
        auto sealing = ApiKeyProtector::instance().prepareToSeal();
        co_await std::move(sealing); // without a key the save below reports the failure
        if (!self)
            co_return;
    }
    m_dao.updateApiKey(id, trimmed);
    // The cached list is patched in place so allConfigs() matches the stored row without reloading
    // it.
    for (auto &config : m_allConfigs) {
        if (config.id == id) {
            config = config.copyWith(trimmed);
            break;
        }
    }
    if (m_currentConfig && m_currentConfig->id == id) {
        buildConnection(m_currentConfig->copyWith(trimmed));
        emit currentConfigChanged();
    }
    emit configsChanged();
}

} // namespace tarnu
