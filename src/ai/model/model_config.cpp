/*
 * Converts ModelConfig to and from SQL rows. Each column is read leniently, because stored values
 * may come back as different variant types. Integers out of range and non-finite max_tokens values
 * throw ModelConfigRowError, while unreadable text or unexpected types fall back to defaults.
 */
#include "ai/model/model_config.h"

#include "core/clock.h"

#include <QLocale>

#include <cmath>

namespace tarnu {

namespace {

// Null gives an empty string, bytes are decoded as UTF-8, and other types use QVariant's text
// conversion.
QString textColumn(const SqlRow &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

qint64 maxTokensColumn(const SqlRow &row)
{
    const QVariant value = row.value(QStringLiteral("max_tokens"));
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // An unsigned value above the qint64 maximum throws instead of wrapping around.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw ModelConfigRowError("max_tokens out of range");
        return qint64(value.toULongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Casting NaN, infinity or a value beyond 64 bits would be undefined.
        if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0)
            throw ModelConfigRowError("max_tokens is not a finite 64-bit number");
        // Fractions are truncated toward zero, so 4096.9 gives 4096 and -1.5 gives -1. The bounds
        // exclude 2^63 and include -2^63, exactly the qint64 range.
        return qint64(std::trunc(number));
    }
    case QMetaType::QString: {
        bool ok = false;
        // The C locale keeps parsing independent of the user's locale, and surrounding spaces are
        // trimmed, so " 2048 " gives 2048. Text that does not parse gives the default.
        const qint64 parsed = QLocale::c().toLongLong(value.toString().trimmed(), &ok);
        return ok ? parsed : ModelConfig::defaultMaxTokens;
    }
    default:
        // Null and any other type give the default.
        return ModelConfig::defaultMaxTokens;
    }
}

double temperatureColumn(const SqlRow &row)
{
    const QVariant value = row.value(QStringLiteral("temperature"));
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double parsed = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        // Unparsable text, or text that parses to NaN or infinity, gives the default.
        return ok && std::isfinite(parsed) ? parsed : ModelConfig::defaultTemperature;
    }
    default:
        return ModelConfig::defaultTemperature;
    }
}

bool builtinColumn(const SqlRow &row)
{
    const QVariant value = row.value(QStringLiteral("is_builtin"));
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Only exactly 1 counts as built-in; for example, 2 or -1 give false, as does any string.
        return value.toLongLong() == 1;
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

} // namespace

ModelConfig ModelConfig::copyWith(const QString &newApiKey) const
{
    // The key-state fields described the old key, so they are reset for the new plain one.
    ModelConfig copy = *this;
    copy.apiKey = newApiKey;
    copy.sealedKey.clear();
    copy.keyUnreadable = false;
    copy.keyStoredPlain = false;
    return copy;
}

SqlRow ModelConfig::toRow() const
{
    // is_selected and sort_order are written as 0 and both timestamps as the current time,
    // whatever the config held before.
    return SqlRow{
        {QStringLiteral("id"), id},
        {QStringLiteral("display_name"), displayName},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("base_url"), baseUrl},
        {QStringLiteral("model_id"), modelId},
        {QStringLiteral("api_key"), apiKey},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("temperature"), temperature},
        {QStringLiteral("is_builtin"), qint64(isBuiltin ? 1 : 0)},
        {QStringLiteral("is_selected"), qint64(0)},
        {QStringLiteral("sort_order"), qint64(0)},
        {QStringLiteral("created_at"), Clock::nowMs()},
        {QStringLiteral("updated_at"), Clock::nowMs()},
    };
}

ModelConfig ModelConfig::fromRow(const SqlRow &row)
{
    // sealedKey, keyUnreadable and keyStoredPlain keep their defaults. apiKey gets the raw column,
    // which may be a protected "enc:v1:" value.
    ModelConfig config;
    config.id = textColumn(row, QStringLiteral("id"));
    config.displayName = textColumn(row, QStringLiteral("display_name"));
    config.provider = textColumn(row, QStringLiteral("provider"));
    config.baseUrl = textColumn(row, QStringLiteral("base_url"));
    config.modelId = textColumn(row, QStringLiteral("model_id"));
    config.apiKey = textColumn(row, QStringLiteral("api_key"));
    config.maxTokens = maxTokensColumn(row);
    config.temperature = temperatureColumn(row);
    config.isBuiltin = builtinColumn(row);
    return config;
}

} // namespace tarnu
