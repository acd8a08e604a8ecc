/*
 * Loads and saves ModelConfig records in the ai_model_configs table, shared through
 * DatabaseHelper::database(). Every read goes through fromRow and then decrypt, which opens the
 * protected api_key column with the ApiKeyProtector instance. When a key cannot be opened, the
 * stored text is kept in sealedKey. save then writes that stored column back as it was, rather
 * than blanking it. Writes of more than one step run inside one transaction. getAll also repairs
 * the table as it reads: it deletes rows it cannot convert and rewrites plain keys in protected
 * form.
 */
#include "ai/model/model_config_dao.h"

#include "ai/model/api_key_protector.h"
#include "core/clock.h"
#include "database/app_database.h"
#include "database/database_helper.h"

#include <QDebug>

namespace tarnu {

namespace {

const QString kTable = QStringLiteral("ai_model_configs");
// Rows with the same sort_order, such as built-ins written with 0, fall back to creation order.
const QString kOrder = QStringLiteral("sort_order ASC, created_at ASC");

} // namespace

// When unprotect yields a value, keyStoredPlain is set only for a non-empty column that is not in
// protected form. Otherwise the stored text moves to sealedKey and apiKey is emptied.
// keyUnreadable is set only once the protector has looked everywhere, so a key that was merely not
// opened yet stays eligible for a later attempt.
ModelConfig ModelConfigDao::decrypt(const SqlRow &row)
{
    ModelConfig config = ModelConfig::fromRow(row);
    const ApiKeyProtector &protector = ApiKeyProtector::instance();
    if (const auto plain = protector.unprotect(config.apiKey)) {
        config.keyStoredPlain = !config.apiKey.isEmpty() && !ApiKeyProtector::isProtected(config.apiKey);
        config.apiKey = *plain;
    } else {
        config.sealedKey = config.apiKey;
        config.apiKey.clear();
        config.keyUnreadable = protector.lookedEverywhere();
    }
    return config;
}

QList<ModelConfig> ModelConfigDao::getAll() const
{
    AppDatabase &db = DatabaseHelper::database();
    const SqlRows rows = db.query(kTable, {.orderBy = kOrder});
    QList<ModelConfig> configs;
    configs.reserve(rows.size());
    for (const SqlRow &row : rows) {
        ModelConfig config;
        try {
            // A row that fromRow or decrypt throws on is logged and skipped, and deleted when it
            // has a non-empty string id. A failed delete is swallowed so the remaining rows still
            // load.
            config = decrypt(row);
        } catch (const std::exception &error) {
            qDebug().noquote() << QStringLiteral("[ModelConfigDao] 跳过脏数据行: ") + QString::fromUtf8(error.what());
            const QVariant id = row.value(QStringLiteral("id"));
            if (id.typeId() == QMetaType::QString && !id.toString().isEmpty()) {
                try {
                    forceDeleteById(id.toString());
                    qDebug().noquote() << QStringLiteral("[ModelConfigDao] 已清理脏数据: ") + id.toString();
                } catch (...) {
                }
            }
            continue;
        }
        // This reads the raw column because decrypt has already replaced config.apiKey with the
        // opened key.
        const QString stored = row.value(QStringLiteral("api_key")).toString();
        if (!stored.isEmpty() && !ApiKeyProtector::isProtected(stored)) {
            // A key from before keys were protected: rewrite just that column.
            try {
                // Only api_key is rewritten; updated_at is left alone. Database errors other than
                // ApiKeyProtectionError still propagate out of getAll.
                db.update(kTable, SqlRow{{QStringLiteral("api_key"), ApiKeyProtector::instance().protect(stored)}},
                          QStringLiteral("id = ?"), {config.id});
                config.keyStoredPlain = false;
            } catch (const ApiKeyProtectionError &) {
                // Without an install key the plain key stays until one is available.
            }
        }
        configs.append(config);
    }
    return configs;
}

std::optional<ModelConfig> ModelConfigDao::getById(const QString &id) const
{
    const SqlRows rows =
        DatabaseHelper::database().query(kTable, {.where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return decrypt(rows.first());
}

std::optional<ModelConfig> ModelConfigDao::getSelected() const
{
    const SqlRows rows = DatabaseHelper::database().query(
        kTable, {.where = QStringLiteral("is_selected = ?"), .whereArgs = {qint64(1)}, .limit = 1});
    if (rows.isEmpty())
        return std::nullopt;
    return decrypt(rows.first());
}

void ModelConfigDao::save(const ModelConfig &config) const
{
    SqlRow row = config.toRow();
    AppDatabase &db = DatabaseHelper::database();
    db.transaction([&](AppDatabase &tx) {
        // The stored column is re-read inside the same transaction. If no row with this id exists
        // yet, api_key is written as an empty string.
        if ((config.keyUnreadable || !config.sealedKey.isEmpty()) && config.apiKey.isEmpty()) {
            // Never write "" over a key we merely could not (or did not yet) open.
            const SqlRows stored = tx.query(kTable, {.columns = {QStringLiteral("api_key")},
                                                     .where = QStringLiteral("id = ?"),
                                                     .whereArgs = {config.id},
                                                     .limit = 1});
            row.insert(QStringLiteral("api_key"),
                       stored.isEmpty() ? QString() : stored.first().value(QStringLiteral("api_key")).toString());
        } else {
            row.insert(QStringLiteral("api_key"), ApiKeyProtector::instance().protect(config.apiKey));
        }
        // MAX over an empty table is NULL, so the first custom row gets -1 + 1 = 0; with orders 0,
        // 0, 3 a new row gets 4. Saving an existing custom row again also moves it to the end.
        // Built-ins keep toRow's 0.
        if (!config.isBuiltin) {
            const SqlRows max =
                tx.rawQuery(QStringLiteral("SELECT MAX(sort_order) as max_order FROM ai_model_configs"));
            const QVariant value = max.isEmpty() ? QVariant() : max.first().value(QStringLiteral("max_order"));
            const qint64 maxOrder = value.isNull() ? -1 : value.toLongLong();
            row.insert(QStringLiteral("sort_order"), maxOrder + 1);
        }
        // Replace swaps the whole row, so is_selected returns to 0 and created_at becomes now, as
        // toRow sets them.
        tx.insert(kTable, row, AppConflictAlgorithm::replace);
    });
}

void ModelConfigDao::markSelected(const QString &id) const
{
    const qint64 stamp = Clock::nowMs();
    DatabaseHelper::database().transaction([&](AppDatabase &tx) {
        // Every row is cleared before the chosen one is set, and both steps share one timestamp.
        // An id that matches no row leaves nothing selected.
        tx.update(kTable, SqlRow{{QStringLiteral("is_selected"), qint64(0)}, {QStringLiteral("updated_at"), stamp}});
        tx.update(kTable, SqlRow{{QStringLiteral("is_selected"), qint64(1)}, {QStringLiteral("updated_at"), stamp}},
                  QStringLiteral("id = ?"), {id});
    });
}

void ModelConfigDao::updateSortOrders(const QHash<QString, int> &orders) const
{
    DatabaseHelper::database().transaction([&](AppDatabase &tx) {
        // Ids absent from the hash keep their order, and an unknown id changes no row. Each update
        // reads the clock separately.
        for (auto it = orders.cbegin(); it != orders.cend(); ++it) {
            tx.update(kTable,
                      SqlRow{{QStringLiteral("sort_order"), qint64(it.value())},
                             {QStringLiteral("updated_at"), Clock::nowMs()}},
                      QStringLiteral("id = ?"), {it.key()});
        }
    });
}

void ModelConfigDao::updateApiKey(const QString &id, const QString &apiKey) const
{
    // The key is protected before any write, so an ApiKeyProtectionError leaves the row unchanged.
    const QString stored = ApiKeyProtector::instance().protect(apiKey);
    DatabaseHelper::database().update(
        kTable, SqlRow{{QStringLiteral("api_key"), stored}, {QStringLiteral("updated_at"), Clock::nowMs()}},
        QStringLiteral("id = ?"), {id});
}

void ModelConfigDao::deleteConfig(const QString &id) const
{
    const SqlRows rows = DatabaseHelper::database().query(
        kTable,
        {.columns = {QStringLiteral("is_builtin")}, .where = QStringLiteral("id = ?"), .whereArgs = {id}, .limit = 1});
    if (rows.isEmpty())
        return;
    // Only is_builtin is read, and it is passed through fromRow so it follows the same column
    // rules as a full load.
    SqlRow probe{{QStringLiteral("is_builtin"), rows.first().value(QStringLiteral("is_builtin"))}};
    if (ModelConfig::fromRow(probe).isBuiltin)
        return;
    forceDeleteById(id);
}

void ModelConfigDao::forceDeleteById(const QString &id) const
{
    DatabaseHelper::database().deleteRows(kTable, QStringLiteral("id = ?"), {id});
}

QStringList ModelConfigDao::sealedApiKeys()
{
    // Read raw: a row too damaged to become a configuration may still hold a key.
    const SqlRows rows = DatabaseHelper::database().rawQuery(
        QStringLiteral("SELECT api_key FROM ai_model_configs WHERE substr(api_key, 1, ?) = ?"),
        {qint64(ApiKeyProtector::prefix.size()), ApiKeyProtector::prefix});
    QStringList keys;
    keys.reserve(rows.size());
    for (const SqlRow &row : rows)
        keys.append(row.value(QStringLiteral("api_key")).toString());
    return keys;
}

} // namespace tarnu
