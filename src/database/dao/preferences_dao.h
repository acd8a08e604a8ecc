#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnu {

// String settings under dotted keys in the `preferences` table. Each key's meaning
// and default belong to its owner; a missing row means "not set".
class PreferencesDao
{
public:
    // The stored text, or none when the key has no row.
    static std::optional<QString> getString(const QString &key);
    // Entries for those of the keys that have a row; an empty list touches nothing.
    static QHash<QString, QString> getStrings(const QStringList &keys);
    // Writes the key, replacing an existing row, stamped with the current time.
    static void setString(const QString &key, const QString &value);

    PreferencesDao() = delete;
};

} // namespace tarnu
