#pragma once

#include "ai/model/model_config.h"
#include "ai/model/model_config_dao.h"
#include "ai/model/model_connection.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace tarnu {

// The process-wide holder of the assistant's connection: the configurations as last
// loaded, the current one and the connection built for it. Start-up, switching and
// keys go through here.
class AISetup : public QObject
{
    Q_OBJECT

public:
    explicit AISetup(QObject *parent = nullptr);
    ~AISetup() override;

    // The process-wide set-up (made on first use); tests install fresh ones.
    static AISetup *instance();
    static void setInstance(AISetup *setup);

    // The eight built-in configurations, in their order.
    static QList<ModelConfig> builtInPresets();
    static inline const QString defaultPresetId = QStringLiteral("preset_deepseek_v4_flash");

    // Loads, seeds or brings the presets up to date, builds the connection, defines
    // the router flow and registers the resume strategies. Stored keys stay sealed: the
    // keyring is not touched here.
    QCoro::Task<> initialize();
    // Makes the configuration current and selected and rebuilds the connection;
    // nothing when it already is the current one.
    QCoro::Task<> switchTo(ModelConfig config);
    // Stores the trimmed key (sealed; the install key is made on the first save) and
    // rebuilds the connection when it is the current one.
    QCoro::Task<> updateApiKey(QString id, QString apiKey);
    // Reads the configurations again (after the settings screen added or deleted one).
    void reloadConfigs();

    const std::optional<ModelConfig> &currentConfig() const { return m_currentConfig; }
    const QList<ModelConfig> &allConfigs() const { return m_allConfigs; }
    // The connection of the current configuration; null before the first build.
    std::shared_ptr<ModelConnection> connection() const { return m_connection; }
    // The connection for a model call: the first call opens the stored key (and seals
    // legacy plain keys), which may ask the keyring.
    QCoro::Task<std::shared_ptr<ModelConnection>> connectionForCall();
    QString modelRef() const { return m_connection ? m_connection->modelRef() : QString(); }
    bool hasApiKey() const;

    // The bounds of connections built from now on (tests shorten them).
    void setConnectionOptions(const ModelConnectionOptions &options) { m_connectionOptions = options; }
    // Makes the configuration current and builds its connection, touching nothing
    // stored (tests, and the settings screen after replacing the current one).
    void buildConnection(const ModelConfig &config);

signals:
    void currentConfigChanged();
    void configsChanged();

private:
    void loadConfigs();
    void seedBuiltInPresets();
    void syncBuiltInPresets();

    ModelConfigDao m_dao;
    QList<ModelConfig> m_allConfigs;
    std::optional<ModelConfig> m_currentConfig;
    std::shared_ptr<ModelConnection> m_connection;
    ModelConnectionOptions m_connectionOptions;
    // A call has tried to get an install key to seal legacy plain keys with.
    bool m_plainKeysSealTried = false;
};

} // namespace tarnu
