#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace tarnu {

// How a snapshot is brought into the database: beside the existing rows under new
// ids (merge), or in place of them (overwrite).
enum class DataImportMode { merge, overwrite };

// "merge" / "overwrite".
QString dataImportModeName(DataImportMode mode);

// A snapshot that cannot be written or read; the message says why and is meant to be
// shown (the receiving screen shows it, the migration server returns it to the peer).
// Rows written so far, of those an import writes.
using SnapshotProgress = std::function<void(qint64 done, qint64 total)>;

class SnapshotFormatError : public std::runtime_error
{
public:
    explicit SnapshotFormatError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The one portable form of the user's data: a JSON document with every row of the
// snapshot tables.
class IDataSnapshotService
{
public:
    virtual ~IDataSnapshotService() = default;

    // The document as compact UTF-8 JSON text: "type", "version", "createdAt" and
    // "tables" (table name to an array of row objects), members and columns in order.
    virtual QByteArray exportSnapshotJson() = 0;
    // Reads UTF-8 JSON text that must hold an object and imports it. Throws
    // SnapshotFormatError for a document that fails its checks (before the database is
    // written), for one that would leave references broken, and with a plain message
    // when reading or writing fails (SQLite's own goes to the log); a failed import
    // leaves every table as it was.
    virtual void importSnapshotJson(const QByteArray &text, DataImportMode mode) = 0;
};

} // namespace tarnu
