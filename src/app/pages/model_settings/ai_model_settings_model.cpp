/*
 * Backs the model settings screen as a list model over the stored model configurations. The rows
 * are read through ModelConfigDao, while AISetup holds the configuration in use. Storing a key and
 * switching run as detached coroutines, which reload the list when they end and report a failure
 * through the failed signal. Adding and deleting write through the DAO at once, ask AISetup to
 * reload, then reload the list. Every load resets the whole model, so row numbers taken before a
 * load mean nothing after it.
 */
#include "ai_model_settings_model.h"

#include "ai/model/ai_setup.h"
#include "ai/model/api_key_protector.h"
#include "ai/model/model_config_dao.h"
#include "ai/model/model_connection.h"
#include "core/error_reporting.h"
#include "core/logging.h"
#include "infrastructure/async/fire_and_forget.h"
#include "ui/l10n/text_catalogue.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

namespace tarnu {

AIModelSettingsModel::AIModelSettingsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Any change of the configuration in use moves the inUse mark, so the InUseRole of every row
    // is announced, not only the old and new rows. The guard skips an empty list, where index(0)
    // to index(-1) would not be a range.
    connect(AISetup::instance(), &AISetup::currentConfigChanged, this, [this] {
        if (!m_configs.isEmpty())
            emit dataChanged(index(0), index(int(m_configs.size()) - 1), {InUseRole});
        emit currentIdChanged();
    });
    load();
}

int AIModelSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_configs.size());
}

QVariant AIModelSettingsModel::data(const QModelIndex &index, int role) const
{
    // checkIndex turns away an index of another model, a row out of range, or a child index, so
    // the at() below never reads past the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ModelConfig &config = m_configs.at(index.row());
    switch (role) {
    case ConfigIdRole:
        return config.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return config.displayName;
    case SubtitleRole:
        // Example: provider "custom" and model id "m1" show as "custom / m1".
        return config.provider + QStringLiteral(" / ") + config.modelId;
    case HasKeyRole:
        return config.hasKey();
    case InUseRole:
        // A configuration with an empty id is never marked in use, even when nothing is in use and
        // currentId() is also empty.
        return !config.id.isEmpty() && config.id == currentId();
    case BuiltinRole:
        return config.isBuiltin;
    default:
        return {};
    }
}

QHash<int, QByteArray> AIModelSettingsModel::roleNames() const
{
    return {
        {ConfigIdRole, "configId"}, {DisplayNameRole, "displayName"},
        {SubtitleRole, "subtitle"}, {HasKeyRole, "hasKey"},
        {InUseRole, "inUse"},       {BuiltinRole, "builtin"},
    };
}

QString AIModelSettingsModel::currentId() const
{
    const auto &current = AISetup::instance()->currentConfig();
    // An empty string when AISetup has no configuration in use.
    return current ? current->id : QString();
}

void AIModelSettingsModel::load()
{
    QList<ModelConfig> configs;
    bool failedNow = false;
    try {
        // When getAll throws, configs stays empty and is not applied below, so the rows already
        // shown remain.
        configs = ModelConfigDao().getAll();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("[AIModelSettings] 加载模型配置失败: ") + errorText(error);
        failedNow = true;
    }
    // A failed reload keeps what the list showed; only a failed first load is an error.
    if (!failedNow) {
        const int before = int(m_configs.size());
        // A full reset, since the new list may differ from the old one in length, order and
        // content.
        beginResetModel();
        m_configs = std::move(configs);
        endResetModel();
        // countChanged fires only when the number of rows really changed, e.g. 3 before and 4
        // after.
        if (before != m_configs.size())
            emit countChanged();
    }
    const bool wasLoading = m_loading;
    const bool failedBefore = m_loadFailed;
    m_loading = false;
    // Traced: a first load (m_loading true) that fails sets loadFailed; a failed reload after a
    // good load leaves it false; a failed reload after a failed load keeps it true; any successful
    // load clears it.
    m_loadFailed = failedNow && (wasLoading || failedBefore);
    // One signal serves both properties: it fires after the first load and whenever loadFailed
    // flips.
    if (wasLoading || failedBefore != m_loadFailed)
        emit loadingChanged();
}

int AIModelSettingsModel::rowOf(const QString &id) const
{
    // A linear search by id; -1 stands for an id not in the list.
    for (int row = 0; row < m_configs.size(); ++row) {
        if (m_configs.at(row).id == id)
            return row;
    }
    return -1;
}

void AIModelSettingsModel::report(const QString &message)
{
    emit failed(message);
}

QString AIModelSettingsModel::keyDialogTitle(const QString &id) const
{
    const int row = rowOf(id);
    // {name} becomes the row's display name, or an empty string when the id is not in the list.
    return AppLocalizations::fillPlaceholders(
        TextCatalogue::current().aiModelKeyTitle(),
        {{QStringLiteral("{name}"), row >= 0 ? m_configs.at(row).displayName : QString()}});
}

QString AIModelSettingsModel::identifierError()
{
    return TextCatalogue::current().aiModelIdentifierError();
}

QString AIModelSettingsModel::baseUrlError()
{
    return TextCatalogue::current().aiModelBaseUrlError();
}

QString AIModelSettingsModel::keySaveFailed()
{
    return TextCatalogue::current().aiModelKeySaveFailed();
}

QString AIModelSettingsModel::switchFailed()
{
    return TextCatalogue::current().aiModelSwitchFailed();
}

QString AIModelSettingsModel::addFailed()
{
    return TextCatalogue::current().aiModelAddFailed();
}

QString AIModelSettingsModel::deleteFailed()
{
    return TextCatalogue::current().aiModelDeleteFailed();
}

bool AIModelSettingsModel::needsKey(const QString &id) const
{
    const int row = rowOf(id);
    return row >= 0 && !m_configs.at(row).hasKey();
}

bool AIModelSettingsModel::saveKey(const QString &id, const QString &apiKey)
{
    return storeKey(id, apiKey, false);
}

bool AIModelSettingsModel::saveKeyAndSwitch(const QString &id, const QString &apiKey)
{
    return storeKey(id, apiKey, true);
}

bool AIModelSettingsModel::storeKey(const QString &id, const QString &apiKey, bool thenSwitch)
{
    const QString key = apiKey.trimmed();
    // A blank key or an unknown id returns false at once. true only means the store was started:
    // its outcome comes later, as a reload or through the failed signal.
    if (key.isEmpty() || rowOf(id) < 0)
        return false;
    // The QPointer lets the coroutine find out whether the model was destroyed while it was
    // suspended.
    QPointer<AIModelSettingsModel> self(this);
    // The lambda captures nothing and takes its arguments by value, so the coroutine frame keeps
    // its own copies. Captures of a coroutine lambda would dangle once the lambda temporary is
    // gone.
    auto task = [](QPointer<AIModelSettingsModel> model, QString configId, QString value,
                   bool switchAfter) -> QCoro::Task<> {
        QString failure;
        try {
            co_await AISetup::instance()->updateApiKey(configId, std::move(value));
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        // With the model gone, the outcome is dropped: there is no list left to reload and no
        // screen to report to.
        if (!model)
            co_return;
        if (!failure.isEmpty()) {
            // The key itself is never logged.
            qCWarning(lcApp).noquote() << QStringLiteral("[AIModelSettings] 保存 API Key 失败: ") + failure;
            model->report(keySaveFailed());
            co_return;
        }
        // The reload has to come before the switch, because switchTo copies the configuration from
        // m_configs; without it the copy would not yet carry the stored key.
        model->load();
        if (switchAfter)
            model->switchTo(configId);
    };
    fireAndForget(task(self, id, key, thenSwitch), "model key");
    return true;
}

void AIModelSettingsModel::switchTo(const QString &id)
{
    const int row = rowOf(id);
    // Nothing happens for an unknown id or for the configuration already in use.
    if (row < 0 || id == currentId())
        return;
    // The configuration is copied by value, as a reload may replace m_configs while the coroutine
    // waits.
    const ModelConfig config = m_configs.at(row);
    QPointer<AIModelSettingsModel> self(this);
    auto task = [](QPointer<AIModelSettingsModel> model, ModelConfig chosen) -> QCoro::Task<> {
        QString failure;
        try {
            co_await AISetup::instance()->switchTo(std::move(chosen));
        } catch (const std::exception &error) {
            failure = errorText(error);
        }
        if (!model)
            co_return;
        if (!failure.isEmpty()) {
            qCWarning(lcApp).noquote() << QStringLiteral("[AIModelSettings] 切换模型失败: ") + failure;
            model->report(switchFailed());
        }
        // The list is reloaded after a failure too, so the rows show whatever state AISetup ended
        // in.
        model->load();
    };
    fireAndForget(task(self, config), "model switch");
}

void AIModelSettingsModel::deleteCustom(const QString &id)
{
    const int row = rowOf(id);
    // Deleting a built-in configuration is quietly ignored; so is an unknown id.
    if (row < 0 || m_configs.at(row).isBuiltin)
        return;
    try {
        // The DAO delete comes first, then AISetup reloads. If either throws, the failure is
        // reported and the list keeps its old rows.
        ModelConfigDao().deleteConfig(id);
        AISetup::instance()->reloadConfigs();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("[AIModelSettings] 删除模型失败: ") + errorText(error);
        report(deleteFailed());
        return;
    }
    load();
}

bool AIModelSettingsModel::isValidIdentifier(const QString &identifier)
{
    // \A and \z anchor the whole string: 1 to 64 letters, digits, underscores, dots or hyphens.
    // "my-model_2.1" passes; "my model" (space), an empty string and 65 characters fail.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_.\\-]{1,64}\\z"));
    return pattern.match(identifier).hasMatch();
}

QVariantMap AIModelSettingsModel::checkCustom(const QString &identifier, const QString &name, const QString &baseUrl,
                                              const QString &modelId) const
{
    const QString id = identifier.trimmed();
    const QString url = baseUrl.trimmed();
    // complete only asks that the four fields are not blank after trimming; their form is judged
    // separately below.
    const bool complete = !id.isEmpty() && !name.trimmed().isEmpty() && !url.isEmpty() && !modelId.trimmed().isEmpty();
    // A blank field is not called out: the dialog just stays open.
    const QString idProblem = !id.isEmpty() && !isValidIdentifier(id) ? identifierError() : QString();
    const QString urlProblem =
        !url.isEmpty() && !checkModelBaseUrl(url, nullptr).isEmpty() ? baseUrlError() : QString();
    return {
        {QStringLiteral("identifier"), idProblem},
        {QStringLiteral("baseUrl"), urlProblem},
        {QStringLiteral("complete"), complete},
        {QStringLiteral("ok"), complete && idProblem.isEmpty() && urlProblem.isEmpty()},
    };
}

bool AIModelSettingsModel::addCustom(const QString &identifier, const QString &name, const QString &baseUrl,
                                     const QString &modelId, const QString &apiKey)
{
    // The dialog's checks are run again, so a call that skips the dialog is refused in the same
    // way.
    if (!checkCustom(identifier, name, baseUrl, modelId).value(QStringLiteral("ok")).toBool())
        return false;
    ModelConfig config;
    // Identifier "abc" gives id "custom_abc"; saving an id that already exists replaces that row.
    config.id = QStringLiteral("custom_") + identifier.trimmed();
    config.displayName = name.trimmed();
    config.provider = QStringLiteral("custom");
    config.baseUrl = baseUrl.trimmed();
    config.modelId = modelId.trimmed();
    // Without an install key yet, the key follows once one is made (that may ask the
    // keyring, so it is not awaited here).
    const QString key = apiKey.trimmed();
    // keyLater is true only when a key was given and no install key exists yet. The key is then
    // kept out of this save and stored through storeKey afterwards.
    const bool keyLater = !key.isEmpty() && !ApiKeyProtector::instance().hasKey();
    config.apiKey = keyLater ? QString() : key;
    config.maxTokens = ModelConfig::defaultMaxTokens;
    config.temperature = ModelConfig::defaultTemperature;
    config.isBuiltin = false;
    try {
        const ModelConfigDao dao;
        dao.save(config);
        AISetup *setup = AISetup::instance();
        // Replacing the row drops its selection: the configuration in use stays in use,
        // with a connection to its new address and key.
        if (currentId() == config.id) {
            dao.markSelected(config.id);
            setup->buildConnection(config);
            // Emitted by hand so that listeners, this model's own connection included, refresh the
            // inUse mark and the current id.
            emit setup->currentConfigChanged();
        }
        setup->reloadConfigs();
    } catch (const std::exception &error) {
        qCWarning(lcApp).noquote() << QStringLiteral("[AIModelSettings] 添加模型失败: ") + errorText(error);
        report(addFailed());
        return false;
    }
    load();
    // storeKey runs only after load, because it finds the row with rowOf, and a newly added id is
    // in m_configs only once the list is reloaded. Its result is not waited for.
    if (keyLater)
        storeKey(config.id, key, false);
    return true;
}

} // namespace tarnu
