#pragma once

#include "ai/model/model_config.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace tarnu {

// The ai_model_configs table. Keys are written only in protected form; records carry
// the plain key. Database errors pass to the caller without a log line.
class ModelConfigDao
{
public:
    // Every row in display order; rows that cannot be read are logged, left out and
    // removed; legacy plain keys are rewritten protected.
    QList<ModelConfig> getAll() const;
    std::optional<ModelConfig> getById(const QString &id) const;
    std::optional<ModelConfig> getSelected() const;
    // Replaces the row whole; a custom configuration sorts after every row. A record
    // whose stored key was unreadable keeps the stored column.
    void save(const ModelConfig &config) const;
    void markSelected(const QString &id) const;
    void updateSortOrders(const QHash<QString, int> &orders) const;
    void updateApiKey(const QString &id, const QString &apiKey) const;
    // Leaves built-in rows in place.
    void deleteConfig(const QString &id) const;
    void forceDeleteById(const QString &id) const;
    // The api_key values in protected form, as stored (rows that cannot be read too).
    static QStringList sealedApiKeys();

private:
    static ModelConfig decrypt(const SqlRow &row);
};

} // namespace tarnu
