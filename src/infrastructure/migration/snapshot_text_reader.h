#pragma once

// Reading a snapshot's text token by token: its document checks, its tables and the
// rows of each table, without building a document beside them.

#include "core/utils/ordered_json.h"
#include "infrastructure/migration/data_snapshot_service.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

namespace tarnu::snapshot {

using Token = OrderedJsonReader::Token;

// After a row's opening token: its members, a repeated one keeping its first place and
// its last value. A value that cannot be stored gives the fault, naming its column; the
// rest of the row is skipped. Rows of one table nearly always list the same members in
// the same order: while they follow `previous`, its names are taken instead of new ones,
// and a row that lists exactly them shares its list. With `keptTexts`, only the texts
// of those columns are built; any other text is checked as it is read and stands as an
// empty text, so a reading that only checks rows does not decode a long note. A fault
// names its column only when `knownColumns` holds it (the table's own columns): any
// other member name is the sender's text.
std::optional<QString> readRow(OrderedJsonReader &reader, const QString &table, const QStringList &previous,
                               QStringList &columns, QVariantList &values, const QSet<QString> *keptTexts = nullptr,
                               const QSet<QString> *knownColumns = nullptr);

// The rows of one table's array, its opening token read, each handed to
// onRow(columns, values) as it is read. The first fault is returned and the rest of the
// array skipped, so the reading goes on to the end of the text. `keptTexts` and
// `knownColumns` as for readRow.
template<typename OnRow>
std::optional<QString> readRows(OrderedJsonReader &reader, const QString &table, OnRow &&onRow,
                                const QSet<QString> *keptTexts = nullptr, const QSet<QString> *knownColumns = nullptr)
{
    std::optional<QString> error;
    QStringList previous;
    for (Token element = reader.next(); element != Token::EndArray; element = reader.next()) {
        if (error) {
            reader.skipRestOf(element);
            continue;
        }
        if (element != Token::BeginObject) {
            error = QStringLiteral("Invalid row in table ") + table;
            reader.skipRestOf(element);
            continue;
        }
        QStringList columns;
        QVariantList values;
        values.reserve(previous.size());
        error = readRow(reader, table, previous, columns, values, keptTexts, knownColumns);
        if (error)
            continue;
        onRow(columns, values);
        previous = std::move(columns);
    }
    return error;
}

// What walkSnapshot found of the document's own members.
struct DocumentChecks
{
    bool typeOk = false;
    bool versionOk = false;
    bool tablesOk = false;
};

// Reads the document's members, handing each snapshot table met in the "tables" member
// to onTable(reader, table) with its value's token read (null, an array opened, or
// anything else); onTablesMember() is called whenever a "tables" member starts afresh.
// Throws SnapshotFormatError for text that is not a JSON object.
DocumentChecks readDocument(OrderedJsonReader &reader, const std::function<void()> &onTablesMember,
                            const std::function<void(const QString &table, Token rows)> &onTable);

// Throws the first failed check of the document's own members.
void throwDocumentFault(const DocumentChecks &checks);

// Reads a snapshot's text token by token and runs the document checks in their order.
// Each snapshot table met in the "tables" member gets a fresh Entry and
// readTable(reader, table, entry) with its rows array opened, to be read to its end:
// a later "tables" member, or a later occurrence of a table, replaces what an earlier
// one gave. An Entry's `error` is the table's first fault; the first of them in the
// tables' order is thrown. Returns the entries of the tables met.
template<typename Entry, typename ReadTable>
QHash<QString, Entry> walkSnapshot(const QByteArray &text, ReadTable &&readTable)
{
    QHash<QString, Entry> scanned;
    DocumentChecks checks;
    try {
        OrderedJsonReader reader(text);
        checks = readDocument(
            reader, [&] { scanned.clear(); },
            [&](const QString &table, Token rows) {
                Entry &entry = scanned[table];
                entry = {};
                if (rows == Token::BeginArray) {
                    readTable(reader, table, entry);
                } else if (rows != Token::Null) {
                    entry.error = QStringLiteral("Invalid rows for table ") + table;
                    reader.skipRestOf(rows);
                }
            });
    } catch (const OrderedJsonError &error) {
        throw SnapshotFormatError(QString::fromUtf8(error.what()));
    }
    // The same checks, in the same order, as for a document already read.
    throwDocumentFault(checks);
    for (const auto &table : DataSnapshotService::tables()) {
        const auto entry = scanned.constFind(table);
        if (entry != scanned.cend() && entry->error)
            throw SnapshotFormatError(*entry->error);
    }
    return scanned;
}

} // namespace tarnu::snapshot
