#pragma once

#include "core/sql_row.h"

#include <QString>

#include <stdexcept>

namespace tarnu {

// A row that cannot be brought to a configuration at all (a max_tokens that no
// integer can hold).
class ModelConfigRowError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One OpenAI-compatible endpoint and model with the user's key (plain, in memory only).
class ModelConfig
{
public:
    static constexpr qint64 defaultMaxTokens = 4096;
    static constexpr double defaultTemperature = 0.7;

    QString id;
    QString displayName;
    QString provider;
    QString baseUrl;
    QString modelId;
    QString apiKey;
    qint64 maxTokens = defaultMaxTokens;
    double temperature = defaultTemperature;
    bool isBuiltin = false;
    // The stored key, still sealed: not opened yet (the install key is looked up when a
    // call first needs the key) or no install key opens it. apiKey is "" then, and the
    // stored column must not be overwritten with "".
    QString sealedKey;
    // No install key opens the stored key (keyring wiped or locked).
    bool keyUnreadable = false;
    // The stored key is a legacy plain one, to be sealed once an install key is known.
    bool keyStoredPlain = false;

    // A key is known or stored in a form that may still open.
    bool hasKey() const { return !apiKey.trimmed().isEmpty() || (!sealedKey.isEmpty() && !keyUnreadable); }

    ModelConfig copyWith(const QString &newApiKey) const;

    // The nine record columns, then is_selected 0, sort_order 0 and both times now.
    // api_key holds the plain key; the DAO protects it before writing.
    SqlRow toRow() const;
    // Lenient conversion (see the column rules); throws ModelConfigRowError only for a
    // value that cannot become its field's type.
    static ModelConfig fromRow(const SqlRow &row);

    bool operator==(const ModelConfig &other) const = default;
};

} // namespace tarnu
