/*
 * Keeps string settings as key/value rows of the preferences table. getString reads one key,
 * getStrings reads many in a single IN query, and setString writes one row with a replace insert
 * stamped with the current time.
 */
#include "database/dao/preferences_dao.h"

#include "core/clock.h"
#include "database/app_database.h"
#include "database/dao_guard.h"
#include "database/database_helper.h"

namespace tarnu {

namespace {
const QString table = QStringLiteral("preferences");
} // namespace

std::optional<QString> PreferencesDao::getString(const QString &key)
{
    return daoGuard("PreferencesDao.getString", [&]() -> std::optional<QString> {
        auto &db = DatabaseHelper::database();
        const SqlRows rows = db.query(
            table,
            {.columns = {QStringLiteral("value")}, .where = QStringLiteral("key = ?"), .whereArgs = {key}, .limit = 1});
        // No row for the key gives none, which callers treat as "not set".
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first().value(QStringLiteral("value")).toString();
    });
}

QHash<QString, QString> PreferencesDao::getStrings(const QStringList &keys)
{
    // Returns before touching the database, since an empty IN list would not form a valid query.
    if (keys.isEmpty())
        return {};
    return daoGuard("PreferencesDao.getStrings", [&] {
        auto &db = DatabaseHelper::database();
        QStringList placeholders;
        QVariantList args;
        placeholders.reserve(keys.size());
        args.reserve(keys.size());
        // Builds one placeholder per key. For three keys the condition becomes "key IN (?,?,?)"
        // with three bound arguments.
        for (const QString &key : keys) {
            placeholders.append(QStringLiteral("?"));
            args.append(key);
        }
        const SqlRows rows =
            db.query(table, {.columns = {QStringLiteral("key"), QStringLiteral("value")},
                             .where = QStringLiteral("key IN (%1)").arg(placeholders.join(QLatin1Char(','))),
                             .whereArgs = args});
        QHash<QString, QString> result;
        // Keys without a row stay absent from the hash. A key given twice yields one entry.
        for (const SqlRow &row : rows)
            result.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString());
        return result;
    });
}

void PreferencesDao::setString(const QString &key, const QString &value)
{
    daoGuard("PreferencesDao.setString", [&] {
        auto &db = DatabaseHelper::database();
        // The replace conflict algorithm makes a repeated setString for a key overwrite that key's
        // row rather than fail.
        db.insert(table,
                  {{QStringLiteral("key"), key},
                   {QStringLiteral("value"), value},
                   {QStringLiteral("updated_at"), Clock::nowMs()}},
                  AppConflictAlgorithm::replace);
    });
}

} // namespace tarnu
