#include "infrastructure/migration/data_snapshot_service.h"

#include "core/clock.h"
#include "core/models/plan_record.h"
#include "core/models/record_type_error.h"
#include "database/database_helper.h"
#include "database/sqlite_connection.h"
#include "infrastructure/scheduled/change_counters.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tarnu {

namespace {

const QString idColumn = QStringLiteral("id");

using IdMap = QHash<qint64, qint64>;
// Rewrites the references of a copied incoming row; false refuses the row. The map is
// the one of the table being added (for references within the same table).
using Rewrite = std::function<bool(SqlRow &row, const IdMap &ownIds)>;

// No unpaired surrogate: such a text cannot be stored as UTF-8 without being altered.
bool isWellFormed(const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (chars[i].isHighSurrogate()) {
            if (i + 1 >= size || !chars[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (chars[i].isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// The value of a column as it is bound: null, an integer, a real or a well-formed text.
// Arrays, objects and broken texts would be altered on their way into SQLite.
std::optional<QVariant> storableValue(const OrderedJsonValue &value)
{
    switch (value.type()) {
    case OrderedJsonValue::Type::Null:
        return QVariant();
    case OrderedJsonValue::Type::Bool:
        return QVariant(qint64(value.toBool() ? 1 : 0));
    case OrderedJsonValue::Type::Integer:
        return QVariant(value.toInteger());
    case OrderedJsonValue::Type::Double:
        // Always finite: JSON has no other numbers.
        return QVariant(value.toDouble());
    case OrderedJsonValue::Type::String: {
        QString text = value.toString();
        if (!isWellFormed(text))
            return std::nullopt;
        return QVariant(std::move(text));
    }
    case OrderedJsonValue::Type::Array:
    case OrderedJsonValue::Type::Object:
        break;
    }
    return std::nullopt;
}

// Rows of one table nearly always list the same columns: they then share one column
// list (`columns` holds the previous row's).
SqlRow parseRow(const QString &table, const OrderedJsonValue &element, QStringList &columns)
{
    if (!element.isObject())
        throw SnapshotFormatError(QStringLiteral("Invalid row in table ") + table);
    const OrderedJsonObject object = element.toObject();
    const auto &members = object.members();
    bool sameColumns = members.size() == columns.size();
    QVariantList values;
    values.reserve(members.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        const auto &[column, value] = members.at(i);
        const auto stored = storableValue(value);
        if (!stored)
            throw SnapshotFormatError(QStringLiteral("Invalid value in table %1 (column %2)").arg(table, column));
        values.append(*stored);
        sameColumns = sameColumns && columns.at(i) == column;
    }
    if (!sameColumns) {
        columns.clear();
        for (const auto &member : members)
            columns.append(member.first);
    }
    // Member names of a JSON object are distinct.
    return SqlRow(columns, std::move(values));
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

qint64 nextId(qint64 &next, const QString &table)
{
    if (next == std::numeric_limits<qint64>::max())
        throw SnapshotFormatError(QStringLiteral("No free ids left in table ") + table);
    return next++;
}

// 1 above the largest id of the table's rows; 1 when none is above 0.
qint64 baseId(const SqlRows &rows, const QString &table)
{
    qint64 largest = 0;
    for (const auto &row : rows) {
        const auto id = DataSnapshotService::readInteger(row.value(idColumn));
        if (id && *id > largest)
            largest = *id;
    }
    qint64 next = largest;
    nextId(next, table);
    return next;
}

// Adds the incoming rows under new ids: each distinct incoming id gets the next new id
// at its first appearance; a row without an id is dropped. Returns the id map, which
// also holds the ids of rows that a rewrite then refused.
IdMap appendWithNewIds(const QString &table, SqlRows &merged, const SqlRows &incoming, const Rewrite &rewrite = {})
{
    IdMap ids;
    qint64 next = baseId(merged, table);
    for (const auto &row : incoming) {
        const auto id = DataSnapshotService::readInteger(row.value(idColumn));
        if (id && !ids.contains(*id))
            ids.insert(*id, nextId(next, table));
    }
    for (const auto &row : incoming) {
        const auto id = DataSnapshotService::readInteger(row.value(idColumn));
        if (!id)
            continue;
        SqlRow copy = row;
        copy.insert(idColumn, ids.value(*id));
        if (rewrite && !rewrite(copy, ids))
            continue;
        merged.append(copy);
    }
    return ids;
}

bool rewriteRequired(SqlRow &row, const QString &column, const IdMap &ids)
{
    const auto value = DataSnapshotService::readInteger(row.value(column));
    if (!value)
        return false;
    const auto it = ids.constFind(*value);
    if (it == ids.cend())
        return false;
    row.insert(column, *it);
    return true;
}

void rewriteOptional(SqlRow &row, const QString &column, const IdMap &ids)
{
    const auto value = DataSnapshotService::readInteger(row.value(column));
    const auto it = value ? ids.constFind(*value) : ids.cend();
    row.insert(column, it == ids.cend() ? QVariant() : QVariant(*it));
}

// Negative category ids are the built-in categories, which live in code.
bool rewriteCategory(SqlRow &row, const IdMap &categories)
{
    const QString column = QStringLiteral("category_id");
    const auto value = DataSnapshotService::readInteger(row.value(column));
    if (!value)
        return false;
    if (*value < 0) {
        row.insert(column, *value);
        return true;
    }
    return rewriteRequired(row, column, categories);
}

QString categoryKey(const SqlRow &row)
{
    const QChar separator(0x0001);
    const auto isExpense = DataSnapshotService::readInteger(row.value(QStringLiteral("is_expense")));
    return textOf(row.value(QStringLiteral("name"))) + separator + textOf(row.value(QStringLiteral("icon"))) +
           separator + QString::number(isExpense.value_or(1));
}

void mergePreferences(SqlRows &merged, const SqlRows &incoming)
{
    const QString keyColumn = QStringLiteral("key");
    QSet<QString> keys;
    for (const auto &row : merged) {
        if (!row.value(keyColumn).isNull())
            keys.insert(textOf(row.value(keyColumn)));
    }
    for (const auto &row : incoming) {
        const QVariant key = row.value(keyColumn);
        if (key.isNull() || keys.contains(textOf(key)))
            continue;
        keys.insert(textOf(key));
        merged.append(row);
    }
}

void mergeHistory(SqlRows &merged, const SqlRows &incoming, qint64 nowMs)
{
    const QString column = QStringLiteral("timestamp");
    QSet<qint64> used;
    for (const auto &row : merged) {
        if (const auto timestamp = DataSnapshotService::readInteger(row.value(column)))
            used.insert(*timestamp);
    }
    for (const auto &row : incoming) {
        SqlRow copy = row;
        qint64 timestamp = DataSnapshotService::readInteger(row.value(column)).value_or(nowMs);
        while (used.contains(timestamp))
            nextId(timestamp, QStringLiteral("history_records"));
        used.insert(timestamp);
        copy.insert(column, timestamp);
        merged.append(copy);
    }
}

IdMap mergeCategories(SqlRows &merged, const SqlRows &incoming)
{
    const QString table = QStringLiteral("bill_categories");
    QHash<QString, qint64> idsByKey;
    for (const auto &row : merged) {
        if (const auto id = DataSnapshotService::readInteger(row.value(idColumn)))
            idsByKey.insert(categoryKey(row), *id);
    }
    qint64 next = baseId(merged, table);
    IdMap categories;
    for (const auto &row : incoming) {
        const auto id = DataSnapshotService::readInteger(row.value(idColumn));
        if (!id)
            continue;
        const QString key = categoryKey(row);
        const auto existing = idsByKey.constFind(key);
        if (existing != idsByKey.cend()) {
            categories.insert(*id, *existing);
            continue;
        }
        SqlRow copy = row;
        const qint64 newId = nextId(next, table);
        copy.insert(idColumn, newId);
        merged.append(copy);
        idsByKey.insert(key, newId);
        categories.insert(*id, newId);
    }
    return categories;
}

void mergeRuns(SqlRows &merged, const SqlRows &incoming, const IdMap &rules, const IdMap &bills)
{
    const QString ruleColumn = QStringLiteral("rule_id");
    const QString dueColumn = QStringLiteral("due_at");
    const QString billColumn = QStringLiteral("bill_record_id");
    auto key = [](qint64 rule, qint64 due) { return QString::number(rule) + QLatin1Char(':') + QString::number(due); };
    QSet<QString> used;
    for (const auto &row : merged) {
        used.insert(key(DataSnapshotService::readInteger(row.value(ruleColumn)).value_or(-1),
                        DataSnapshotService::readInteger(row.value(dueColumn)).value_or(-1)));
    }
    for (const auto &row : incoming) {
        const auto rule = DataSnapshotService::readInteger(row.value(ruleColumn));
        const auto due = DataSnapshotService::readInteger(row.value(dueColumn));
        if (!rule || !due || !rules.contains(*rule))
            continue;
        const qint64 newRule = rules.value(*rule);
        const QString runKey = key(newRule, *due);
        if (used.contains(runKey))
            continue;
        SqlRow copy = row;
        copy.insert(ruleColumn, newRule);
        rewriteOptional(copy, billColumn, bills);
        merged.append(copy);
        used.insert(runKey);
    }
}

} // namespace

QString dataImportModeName(DataImportMode mode)
{
    return mode == DataImportMode::merge ? QStringLiteral("merge") : QStringLiteral("overwrite");
}

const QStringList &DataSnapshotService::tables()
{
    static const QStringList list{
        QStringLiteral("history_records"),
        QStringLiteral("plan_records"),
        QStringLiteral("savings_plan_records"),
        QStringLiteral("savings_plan_entries"),
        QStringLiteral("plan_reminder_rules"),
        QStringLiteral("preferences"),
        QStringLiteral("reminders"),
        QStringLiteral("note_groups"),
        QStringLiteral("note_records"),
        QStringLiteral("account_books"),
        QStringLiteral("bill_categories"),
        QStringLiteral("bill_records"),
        QStringLiteral("scheduled_bill_rules"),
        QStringLiteral("scheduled_bill_runs"),
        QStringLiteral("ai_conversations"),
        QStringLiteral("ai_messages"),
    };
    return list;
}

AppDatabase &DataSnapshotService::database()
{
    return m_database ? *m_database : DatabaseHelper::database();
}

namespace {

// Turns a value the document cannot carry into the snapshot's own error: the copy must
// be exact, so such a value is refused rather than written as something else.
[[noreturn]] void refuseExport(const QString &table, const QString &column, const QVariant &value)
{
    const bool number = value.typeId() == QMetaType::Double;
    throw SnapshotFormatError(QStringLiteral("Cannot export %1.%2: %3")
                                  .arg(table, column,
                                       number ? QStringLiteral("the number is not finite")
                                              : QStringLiteral("the value is neither a number nor a text")));
}

} // namespace

OrderedJsonObject DataSnapshotService::exportSnapshot()
{
    const TableRows rows = database().exportTables(tables());
    OrderedJsonObject tableObject;
    for (const auto &table : tables()) {
        OrderedJsonArray array;
        const SqlRows &tableRows = rows[table];
        array.reserve(tableRows.size());
        for (const auto &row : tableRows) {
            OrderedJsonObject object;
            for (qsizetype i = 0; i < row.size(); ++i) {
                const QVariant &value = row.values().at(i);
                OrderedJsonValue jsonValue;
                switch (value.typeId()) {
                case QMetaType::LongLong:
                    jsonValue = value.toLongLong();
                    break;
                case QMetaType::Double:
                    if (!std::isfinite(value.toDouble()))
                        refuseExport(table, row.columns().at(i), value);
                    jsonValue = value.toDouble();
                    break;
                case QMetaType::QString:
                    jsonValue = value.toString();
                    break;
                default:
                    if (value.isValid() && !value.isNull())
                        refuseExport(table, row.columns().at(i), value);
                }
                object.insert(row.columns().at(i), jsonValue);
            }
            array.append(object);
        }
        tableObject.insert(table, array);
    }
    return {
        {QStringLiteral("type"), snapshotType},
        {QStringLiteral("version"), snapshotVersion},
        {QStringLiteral("createdAt"), Clock::nowMs()},
        {QStringLiteral("tables"), tableObject},
    };
}

QByteArray DataSnapshotService::exportSnapshotJson()
{
    // Written as the rows are read, a batch at a time, inside one read transaction (one
    // consistent state): the rows of a heavy user's tables never sit in memory together.
    constexpr int batchRows = 2000;
    OrderedJsonWriter writer;
    writer.beginObject()
        .member(u"type", snapshotType)
        .member(u"version", snapshotVersion)
        .member(u"createdAt", Clock::nowMs())
        .key(u"tables")
        .beginObject();
    database().transaction([&](AppDatabase &db) {
        for (const auto &table : tables()) {
            writer.key(table).beginArray();
            // A full scan reads in rowid order; batches keep that order.
            const QString sql = QStringLiteral("SELECT rowid AS tarnu_export_rowid, * FROM %1 WHERE rowid > ? "
                                               "ORDER BY rowid LIMIT %2")
                                    .arg(SqliteConnection::quoteIdentifier(table))
                                    .arg(batchRows);
            qint64 after = std::numeric_limits<qint64>::min();
            for (;;) {
                const SqlRows rows = db.rawQuery(sql, {after});
                for (const auto &row : rows) {
                    writer.beginObject();
                    for (qsizetype i = 1; i < row.size(); ++i) {
                        const QVariant &value = row.values().at(i);
                        const bool writable = value.isNull() || value.typeId() == QMetaType::LongLong ||
                                              value.typeId() == QMetaType::QString ||
                                              (value.typeId() == QMetaType::Double && std::isfinite(value.toDouble()));
                        if (!writable)
                            refuseExport(table, row.columns().at(i), value);
                        writer.member(row.columns().at(i), value);
                    }
                    writer.endObject();
                }
                if (rows.size() < batchRows)
                    break;
                after = rows.last().values().first().toLongLong();
            }
            writer.endArray();
        }
    });
    writer.endObject().endObject();
    return writer.toJson();
}

TableRows DataSnapshotService::parseSnapshotTables(const OrderedJsonObject &snapshot)
{
    const OrderedJsonValue type = snapshot.value(QStringLiteral("type"));
    if (!type.isString() || type.toString() != snapshotType)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot type"));
    const OrderedJsonValue version = snapshot.value(QStringLiteral("version"));
    if (!version.isNumber() || version.toDouble() != snapshotVersion)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot version"));
    const OrderedJsonValue tablesValue = snapshot.value(QStringLiteral("tables"));
    if (!tablesValue.isObject())
        throw SnapshotFormatError(QStringLiteral("Snapshot tables missing"));
    const OrderedJsonObject tablesObject = tablesValue.toObject();

    TableRows result;
    for (const auto &table : tables()) {
        const OrderedJsonValue member = tablesObject.value(table);
        SqlRows rows;
        if (!member.isNull()) {
            if (!member.isArray())
                throw SnapshotFormatError(QStringLiteral("Invalid rows for table ") + table);
            const OrderedJsonArray elements = member.toArray();
            rows.reserve(elements.size());
            QStringList columns;
            for (const auto &element : elements)
                rows.append(parseRow(table, element, columns));
        }
        result.insert(table, rows);
    }
    return result;
}

namespace {

using Token = OrderedJsonReader::Token;

// After a container's opening token: skips to its closing one.
void skipRestOf(OrderedJsonReader &reader, Token opened)
{
    if (opened != Token::BeginObject && opened != Token::BeginArray)
        return;
    int depth = 1;
    while (depth > 0) {
        switch (reader.next()) {
        case Token::BeginObject:
        case Token::BeginArray:
            ++depth;
            break;
        case Token::EndObject:
        case Token::EndArray:
            --depth;
            break;
        default:
            break;
        }
    }
}

// After a row's opening token: its members, a repeated one keeping its first place and
// its last value. A value that cannot be stored gives the fault, naming its column; the
// rest of the row is skipped. Rows of one table nearly always list the same members in
// the same order: while they follow `previous`, its names are taken instead of new ones,
// and a row that lists exactly them shares its list.
std::optional<QString> readRow(OrderedJsonReader &reader, const QString &table, const QStringList &previous,
                               QStringList &columns, QVariantList &values)
{
    std::optional<QString> error;
    qsizetype position = 0;
    bool asBefore = true;
    while (reader.next() == Token::Key) {
        if (error) {
            skipRestOf(reader, reader.next());
            continue;
        }
        const bool same = asBefore && position < previous.size() && reader.keyIs(QStringView(previous.at(position)));
        QString column;
        if (same) {
            column = previous.at(position);
        } else {
            if (asBefore) {
                columns = previous.first(position);
                asBefore = false;
            }
            column = reader.text();
        }
        ++position;
        const Token value = reader.next();
        QVariant stored;
        switch (value) {
        case Token::Null:
            break;
        case Token::Bool:
            stored = qint64(reader.boolean() ? 1 : 0);
            break;
        case Token::Integer:
            stored = reader.integer();
            break;
        case Token::Double:
            stored = reader.number();
            break;
        case Token::String: {
            QString text = reader.text();
            if (isWellFormed(text))
                stored = std::move(text);
            else
                error = QStringLiteral("Invalid value in table %1 (column %2)").arg(table, column);
            break;
        }
        default:
            error = QStringLiteral("Invalid value in table %1 (column %2)").arg(table, column);
            skipRestOf(reader, value);
            break;
        }
        if (error)
            continue;
        if (same) {
            // Named as the previous row's member at this place, so not repeated.
            values.append(std::move(stored));
        } else if (const qsizetype at = columns.indexOf(column); at >= 0) {
            values[at] = std::move(stored);
        } else {
            columns.append(std::move(column));
            values.append(std::move(stored));
        }
    }
    if (asBefore)
        columns = position == previous.size() ? previous : previous.first(position);
    return error;
}

// The rows of one table's array, its opening token read, each handed to
// onRow(columns, values) as it is read. The first fault is returned and the rest of the
// array skipped, so the reading goes on to the end of the text.
template<typename OnRow> std::optional<QString> readRows(OrderedJsonReader &reader, const QString &table, OnRow &&onRow)
{
    std::optional<QString> error;
    QStringList previous;
    for (Token element = reader.next(); element != Token::EndArray; element = reader.next()) {
        if (error) {
            skipRestOf(reader, element);
            continue;
        }
        if (element != Token::BeginObject) {
            error = QStringLiteral("Invalid row in table ") + table;
            skipRestOf(reader, element);
            continue;
        }
        QStringList columns;
        QVariantList values;
        values.reserve(previous.size());
        error = readRow(reader, table, previous, columns, values);
        if (error)
            continue;
        onRow(columns, values);
        previous = std::move(columns);
    }
    return error;
}

// Reads a snapshot's text token by token and runs the document checks in their order.
// Each snapshot table met in the "tables" member gets a fresh Entry and
// readTable(reader, table, entry) with its rows array opened, to be read to its end:
// a later "tables" member, or a later occurrence of a table, replaces what an earlier
// one gave. An Entry's `error` is the table's first fault; the first of them in the
// tables' order is thrown. Returns the entries of the tables met.
template<typename Entry, typename ReadTable>
QHash<QString, Entry> walkSnapshot(const QByteArray &text, ReadTable &&readTable)
{
    const QStringList &known = DataSnapshotService::tables();
    QHash<QString, Entry> scanned;
    bool typeOk = false;
    bool versionOk = false;
    bool tablesOk = false;
    try {
        OrderedJsonReader reader(text);
        const Token first = reader.next();
        if (first != Token::BeginObject) {
            skipRestOf(reader, first);
            if (reader.next() != Token::End)
                reader.fail("trailing text");
            throw SnapshotFormatError(QStringLiteral("Invalid snapshot payload"));
        }
        // Members in any order; a repeated one counts with its last value.
        while (reader.next() == Token::Key) {
            if (reader.keyIs(QLatin1StringView("type"))) {
                const Token value = reader.next();
                typeOk = value == Token::String && reader.text() == DataSnapshotService::snapshotType;
                skipRestOf(reader, value);
            } else if (reader.keyIs(QLatin1StringView("version"))) {
                const Token value = reader.next();
                versionOk = (value == Token::Integer || value == Token::Double) &&
                            reader.number() == DataSnapshotService::snapshotVersion;
                skipRestOf(reader, value);
            } else if (reader.keyIs(QLatin1StringView("tables"))) {
                const Token value = reader.next();
                scanned.clear();
                tablesOk = value == Token::BeginObject;
                if (!tablesOk) {
                    skipRestOf(reader, value);
                    continue;
                }
                while (reader.next() == Token::Key) {
                    const QString table = reader.text();
                    if (!known.contains(table)) {
                        // Tables this version doesn't know cost nothing to pass over.
                        reader.skipValue();
                        continue;
                    }
                    Entry &entry = scanned[table];
                    entry = {};
                    const Token rows = reader.next();
                    if (rows == Token::BeginArray) {
                        readTable(reader, table, entry);
                    } else if (rows != Token::Null) {
                        entry.error = QStringLiteral("Invalid rows for table ") + table;
                        skipRestOf(reader, rows);
                    }
                }
            } else {
                reader.skipValue();
            }
        }
        if (reader.next() != Token::End)
            reader.fail("trailing text");
    } catch (const OrderedJsonError &error) {
        throw SnapshotFormatError(QString::fromUtf8(error.what()));
    }

    // The same checks, in the same order, as for a document already read.
    if (!typeOk)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot type"));
    if (!versionOk)
        throw SnapshotFormatError(QStringLiteral("Unsupported snapshot version"));
    if (!tablesOk)
        throw SnapshotFormatError(QStringLiteral("Snapshot tables missing"));
    for (const auto &table : known) {
        const auto entry = scanned.constFind(table);
        if (entry != scanned.cend() && entry->error)
            throw SnapshotFormatError(*entry->error);
    }
    return scanned;
}

} // namespace

TableRows DataSnapshotService::parseSnapshotText(const QByteArray &text)
{
    struct ScannedTable
    {
        SqlRows rows;
        std::optional<QString> error;
    };
    QHash<QString, ScannedTable> scanned =
        walkSnapshot<ScannedTable>(text, [](OrderedJsonReader &reader, const QString &table, ScannedTable &entry) {
            entry.error = readRows(reader, table, [&](const QStringList &columns, QVariantList &values) {
                entry.rows.append(SqlRow(columns, std::move(values)));
            });
        });
    TableRows result;
    for (const auto &table : tables())
        result.insert(table, scanned.take(table).rows);
    return result;
}

std::optional<qint64> DataSnapshotService::readInteger(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double truncated = std::trunc(value.toDouble());
        // 2^63 is exact as a double; anything outside [-2^63, 2^63) has no integer.
        if (!std::isfinite(truncated) || truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(truncated);
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        qsizetype digitsFrom = (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+'))) ? 1 : 0;
        if (text.size() == digitsFrom)
            return std::nullopt;
        for (qsizetype i = digitsFrom; i < text.size(); ++i) {
            if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
                return std::nullopt;
        }
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

TableRows DataSnapshotService::mergeTables(const TableRows &existing, const TableRows &incoming, qint64 nowMs)
{
    TableRows merged;
    for (const auto &table : tables())
        merged.insert(table, existing.value(table));
    auto rowsOf = [&](const char *table) -> SqlRows & { return merged[QLatin1String(table)]; };
    auto in = [&](const char *table) { return incoming.value(QLatin1String(table)); };
    auto table = [](const char *name) { return QString::fromLatin1(name); };

    mergePreferences(rowsOf("preferences"), in("preferences"));
    mergeHistory(rowsOf("history_records"), in("history_records"), nowMs);
    const IdMap compoundPlans = appendWithNewIds(table("plan_records"), rowsOf("plan_records"), in("plan_records"));
    const IdMap savingsPlans =
        appendWithNewIds(table("savings_plan_records"), rowsOf("savings_plan_records"), in("savings_plan_records"));
    appendWithNewIds(
        table("savings_plan_entries"), rowsOf("savings_plan_entries"), in("savings_plan_entries"),
        [&](SqlRow &row, const IdMap &) { return rewriteRequired(row, QStringLiteral("plan_id"), savingsPlans); });
    appendWithNewIds(table("plan_reminder_rules"), rowsOf("plan_reminder_rules"), in("plan_reminder_rules"),
                     [&](SqlRow &row, const IdMap &) {
                         // Training plans are not in a snapshot, so their rules have nothing to remind of.
                         const QString planType = textOf(row.value(QStringLiteral("plan_type")));
                         if (planType == QLatin1String("training"))
                             return false;
                         return rewriteRequired(row, QStringLiteral("plan_id"),
                                                planType == QLatin1String("savings") ? savingsPlans : compoundPlans);
                     });
    appendWithNewIds(table("reminders"), rowsOf("reminders"), in("reminders"));
    const IdMap noteGroups = appendWithNewIds(table("note_groups"), rowsOf("note_groups"), in("note_groups"),
                                              [](SqlRow &row, const IdMap &own) {
                                                  rewriteOptional(row, QStringLiteral("parent_group_id"), own);
                                                  return true;
                                              });
    appendWithNewIds(table("note_records"), rowsOf("note_records"), in("note_records"),
                     [&](SqlRow &row, const IdMap &) {
                         rewriteOptional(row, QStringLiteral("group_id"), noteGroups);
                         return true;
                     });
    const IdMap books = appendWithNewIds(table("account_books"), rowsOf("account_books"), in("account_books"));
    const IdMap categories = mergeCategories(rowsOf("bill_categories"), in("bill_categories"));
    const Rewrite bookAndCategory = [&](SqlRow &row, const IdMap &) {
        return rewriteRequired(row, QStringLiteral("account_book_id"), books) && rewriteCategory(row, categories);
    };
    const IdMap bills =
        appendWithNewIds(table("bill_records"), rowsOf("bill_records"), in("bill_records"), bookAndCategory);
    const IdMap rules = appendWithNewIds(table("scheduled_bill_rules"), rowsOf("scheduled_bill_rules"),
                                         in("scheduled_bill_rules"), bookAndCategory);
    mergeRuns(rowsOf("scheduled_bill_runs"), in("scheduled_bill_runs"), rules, bills);
    const IdMap conversations =
        appendWithNewIds(table("ai_conversations"), rowsOf("ai_conversations"), in("ai_conversations"));
    appendWithNewIds(table("ai_messages"), rowsOf("ai_messages"), in("ai_messages"), [&](SqlRow &row, const IdMap &) {
        return rewriteRequired(row, QStringLiteral("conversation_id"), conversations);
    });
    return merged;
}

namespace {

// Of rows that share one integer id, only the last: it is the one a replacing insert
// would keep, and writing the others first would leave the note index with entries of
// rows that are gone (a replaced row fires no delete trigger).
SqlRows withoutRepeatedIds(const SqlRows &rows)
{
    QHash<qint64, qsizetype> lastIndex;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant id = rows.at(i).value(idColumn);
        if (id.typeId() == QMetaType::LongLong)
            lastIndex.insert(id.toLongLong(), i);
    }
    if (lastIndex.size() == rows.size())
        return rows;
    SqlRows kept;
    kept.reserve(lastIndex.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant id = rows.at(i).value(idColumn);
        if (id.typeId() != QMetaType::LongLong || lastIndex.value(id.toLongLong()) == i)
            kept.append(rows.at(i));
    }
    return kept;
}

TableRows withoutRepeatedIds(const TableRows &tables)
{
    TableRows result;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        result.insert(it.key(), withoutRepeatedIds(it.value()));
    return result;
}

// Rows written so far of those an import writes, reported as they go.
struct WriteProgress
{
    SnapshotProgress report;
    qint64 done = 0;
    qint64 total = 0;

    void add(qint64 rows)
    {
        done += rows;
        if (report)
            report(done, total);
    }
};

// Inserts rows into one of the snapshot tables as they come, many to a statement; a
// statement is prepared once for each column list and row count and kept for the rows
// that follow. Only columns the table has are written, their names quoted; every value
// is bound. flush() writes what is still held.
class RowWriter
{
public:
    RowWriter(AppDatabase &tx, const QString &table, WriteProgress *progress)
        : m_tx(tx)
        , m_quotedTable(SqliteConnection::quoteIdentifier(table))
        , m_progress(progress)
    {
        for (const auto &info : tx.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(m_quotedTable)))
            m_known.append(info.value(QStringLiteral("name")).toString());
    }

    void add(const QStringList &columns, const QVariantList &values)
    {
        // Which of a row's columns are written is worked out again only when its column
        // list differs from the previous row's, which the rows of a table nearly always share.
        if (!m_hasLayout || columns != m_rowColumns) {
            QStringList names;
            m_kept.clear();
            for (qsizetype i = 0; i < columns.size(); ++i) {
                if (m_known.contains(columns.at(i))) {
                    m_kept.append(i);
                    names.append(columns.at(i));
                }
            }
            if (!m_hasLayout || names != m_names) {
                flush();
                m_names = names;
                m_rowsPerStatement = std::clamp(maxValuesPerStatement / std::max(names.size(), qsizetype(1)),
                                                qsizetype(1), maxRowsPerStatement);
                m_pending.reserve(m_rowsPerStatement * names.size());
            }
            m_rowColumns = columns;
            m_hasLayout = true;
        }
        if (m_names.isEmpty()) {
            m_tx.rawQuery(QStringLiteral("INSERT OR REPLACE INTO %1 DEFAULT VALUES").arg(m_quotedTable));
            if (m_progress)
                m_progress->add(1);
            return;
        }
        for (const qsizetype index : std::as_const(m_kept))
            m_pending.append(values.at(index));
        if (++m_pendingRows == m_rowsPerStatement)
            flush();
    }

    void flush()
    {
        if (m_pendingRows == 0)
            return;
        statementFor(m_pendingRows).run(m_pending);
        m_pending.clear();
        if (m_progress)
            m_progress->add(m_pendingRows);
        m_pendingRows = 0;
    }

private:
    static constexpr qsizetype maxRowsPerStatement = 100;
    static constexpr qsizetype maxValuesPerStatement = 30000; // below SQLite's 32766 bound variables
    static constexpr qsizetype maxStatements = 8;

    AppStatement &statementFor(qsizetype rows)
    {
        QStringList quotedNames;
        for (const auto &name : std::as_const(m_names))
            quotedNames.append(SqliteConnection::quoteIdentifier(name));
        const QString tuple = QLatin1Char('(') +
                              QStringList(m_names.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                              QLatin1Char(')');
        const QString sql = QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES %3")
                                .arg(m_quotedTable, quotedNames.join(QStringLiteral(", ")),
                                     QStringList(rows, tuple).join(QLatin1Char(',')));
        auto found = m_statements.find(sql);
        if (found == m_statements.end()) {
            // Rows whose column lists keep changing would otherwise keep every statement.
            if (m_statements.size() >= maxStatements)
                m_statements.clear();
            found = m_statements.emplace(sql, m_tx.prepare(sql)).first;
        }
        return *found->second;
    }

    AppDatabase &m_tx;
    QString m_quotedTable;
    WriteProgress *m_progress;
    QStringList m_known;
    bool m_hasLayout = false;
    QStringList m_rowColumns;
    QList<qsizetype> m_kept;
    QStringList m_names;
    qsizetype m_rowsPerStatement = 1;
    QVariantList m_pending;
    qsizetype m_pendingRows = 0;
    std::unordered_map<QString, std::unique_ptr<AppStatement>> m_statements;
};

void appendRows(AppDatabase &tx, const QString &table, const SqlRows &rows, WriteProgress *progress = nullptr)
{
    if (rows.isEmpty())
        return;
    RowWriter writer(tx, table, progress);
    for (const auto &row : rows)
        writer.add(row.columns(), row.values());
    writer.flush();
}

// How an incoming value must look for a column, from the column's declared type.
struct ColumnRule
{
    enum class Kind { integer, real, text, any };
    Kind kind = Kind::any;
    bool notNull = false;
};
using TableColumnRules = QHash<QString, ColumnRule>;

// SQLite's affinity rules applied to the declared type.
ColumnRule::Kind kindOfDeclaredType(const QString &declared)
{
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return ColumnRule::Kind::integer;
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return ColumnRule::Kind::text;
    if (type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("FLOA")) ||
        type.contains(QLatin1String("DOUB")))
        return ColumnRule::Kind::real;
    return ColumnRule::Kind::any;
}

TableColumnRules columnRules(AppDatabase &db, const QString &table)
{
    TableColumnRules rules;
    for (const auto &info :
         db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(SqliteConnection::quoteIdentifier(table)))) {
        rules.insert(info.value(QStringLiteral("name")).toString(),
                     {kindOfDeclaredType(info.value(QStringLiteral("type")).toString()),
                      info.value(QStringLiteral("notnull")).toLongLong() != 0});
    }
    return rules;
}

// Brings the value to what the column takes, or answers false when it doesn't fit: an
// integer column takes integers (an integral double within 2^53 becomes one), a real
// column finite numbers, a text column texts; a number is never read out of a text,
// since SQLite would turn "1e999" into an infinity no export could write again.
bool fitToColumn(const ColumnRule &rule, QVariant &value, bool &changed)
{
    if (!value.isValid() || value.isNull())
        return !rule.notNull;
    const int type = value.typeId();
    switch (rule.kind) {
    case ColumnRule::Kind::integer:
        if (type == QMetaType::LongLong)
            return true;
        if (type == QMetaType::Double) {
            constexpr double limit = 9007199254740992.0; // 2^53
            const double number = value.toDouble();
            if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= limit) {
                value = QVariant(qint64(number));
                changed = true;
                return true;
            }
        }
        return false;
    case ColumnRule::Kind::real:
        return type == QMetaType::LongLong || (type == QMetaType::Double && std::isfinite(value.toDouble()));
    case ColumnRule::Kind::text:
        return type == QMetaType::QString;
    case ColumnRule::Kind::any:
        break;
    }
    return true;
}

// Reads a stored JSON column as the app does when it loads the row; throws
// RecordTypeError for a text it cannot read.
using JsonColumnReader = void (*)(const QString &text);

void readPeriodRecords(const QString &text)
{
    PeriodRecord::listFromJsonText(text);
}

void readCompletedPeriods(const QString &text)
{
    planColumns::completedPeriodsFromJsonText(text);
}

// The JSON columns of a table whose rows fail to load when the column can't be read.
// (Savings rows read leniently, and a message whose JSON can't be read falls back to
// its text, so neither can fail its list.)
QHash<QString, JsonColumnReader> jsonColumnReaders(const QString &table)
{
    if (table == QLatin1String("history_records"))
        return {{QStringLiteral("period_records"), &readPeriodRecords}};
    if (table == QLatin1String("plan_records"))
        return {{QStringLiteral("period_records"), &readPeriodRecords},
                {QStringLiteral("completed_periods"), &readCompletedPeriods}};
    return {};
}

// Checks incoming rows against their table's columns, normalising integral doubles in
// integer columns (so ids 5 and 5.0 are one id), and reads their JSON columns with the
// app's own readers: a row that would not load once stored is refused. Columns the
// table doesn't have are left alone: the writes skip them.
class RowCheck
{
public:
    // `readJson` false skips the JSON columns (rows read again after a check).
    RowCheck(QString table, TableColumnRules rules, bool readJson = true)
        : m_table(std::move(table))
        , m_rules(std::move(rules))
        , m_readers(readJson ? jsonColumnReaders(m_table) : QHash<QString, JsonColumnReader>())
    {}
    RowCheck(const RowCheck &) = delete;
    RowCheck &operator=(const RowCheck &) = delete;

    // The fault names the first column whose value doesn't fit; `changed` tells whether
    // any value was normalised.
    std::optional<QString> check(const QStringList &columns, QVariantList &values, bool &changed)
    {
        // The rule of each place, worked out again only when the column list is not the
        // previous row's (rows of a table nearly always share one).
        if (!m_hasColumns || columns != m_columns) {
            m_byPlace.clear();
            m_readerByPlace.clear();
            for (const auto &column : columns) {
                const auto rule = m_rules.constFind(column);
                m_byPlace.append(rule == m_rules.cend() ? nullptr : &*rule);
                m_readerByPlace.append(rule == m_rules.cend() ? nullptr : m_readers.value(column));
            }
            m_columns = columns;
            m_hasColumns = true;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            const ColumnRule *rule = m_byPlace.at(i);
            if (rule && !fitToColumn(*rule, values[i], changed))
                return QStringLiteral("Invalid row in table %1 (column %2)").arg(m_table, columns.at(i));
        }
        if (m_readers.isEmpty())
            return std::nullopt;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const JsonColumnReader reader = m_readerByPlace.at(i);
            if (!reader || values.at(i).typeId() != QMetaType::QString)
                continue;
            try {
                reader(values.at(i).toString());
            } catch (const RecordTypeError &) {
                return QStringLiteral("Invalid row in table %1 (column %2)").arg(m_table, columns.at(i));
            }
        }
        return std::nullopt;
    }

private:
    QString m_table;
    TableColumnRules m_rules;
    bool m_hasColumns = false;
    QStringList m_columns;
    QHash<QString, JsonColumnReader> m_readers;
    QList<const ColumnRule *> m_byPlace;
    QList<JsonColumnReader> m_readerByPlace;
};

// Checks every incoming row, table by table in the snapshot's order, before anything
// is written.
void checkColumnTypes(AppDatabase &db, TableRows &incoming)
{
    for (const auto &table : DataSnapshotService::tables()) {
        const auto found = incoming.find(table);
        if (found == incoming.end() || found->isEmpty())
            continue;
        RowCheck rowCheck(table, columnRules(db, table));
        for (SqlRow &row : *found) {
            QVariantList values = row.values();
            bool changed = false;
            if (const auto error = rowCheck.check(row.columns(), values, changed))
                throw SnapshotFormatError(*error);
            if (changed)
                row = SqlRow(row.columns(), std::move(values));
        }
    }
}

// Of rows sharing one id (a row's index and id, in the rows' order), the indexes of all
// but the last, ascending. Ids that only grow, as in every export, cost one pass.
QList<qsizetype> replacedRows(QList<std::pair<qint64, qsizetype>> ids)
{
    const auto notAscending =
        std::adjacent_find(ids.cbegin(), ids.cend(), [](const auto &a, const auto &b) { return a.first >= b.first; });
    if (notAscending == ids.cend())
        return {};
    std::sort(ids.begin(), ids.end());
    QList<qsizetype> replaced;
    for (qsizetype i = 0; i + 1 < ids.size(); ++i) {
        if (ids.at(i).first == ids.at(i + 1).first)
            replaced.append(ids.at(i).second);
    }
    std::sort(replaced.begin(), replaced.end());
    return replaced;
}

// The ids of (id, index) pairs in the rows' order, each once, at its first appearance.
QList<qint64> distinctIds(const QList<std::pair<qint64, qsizetype>> &ids)
{
    QList<qint64> distinct;
    distinct.reserve(ids.size());
    const bool ascending = std::adjacent_find(ids.cbegin(), ids.cend(), [](const auto &a, const auto &b) {
                               return a.first >= b.first;
                           }) == ids.cend();
    QSet<qint64> seen;
    for (const auto &pair : ids) {
        if (ascending || !seen.contains(pair.first)) {
            if (!ascending)
                seen.insert(pair.first);
            distinct.append(pair.first);
        }
    }
    return distinct;
}

// One snapshot table as the check of an import from text left it: where its rows are in the
// text, how many, which of them a later row of the same id replaces, and its first
// fault of each kind (a fault of the document's form is reported before any value
// that doesn't fit its column).
struct CheckedTable
{
    std::optional<QString> error;
    std::optional<QString> typeError;
    QByteArrayView rowsText; // '[' to ']'
    qsizetype count = 0;
    QList<qsizetype> replaced;
    QList<qint64> distinctIds; // the integer ids, each at its first appearance
};

// Lets SQLite keep a whole import's pages in memory until the commit (at most 128 MiB,
// only while it lasts): with the default cache it writes pages out row by row.
class LargeCacheScope
{
public:
    explicit LargeCacheScope(AppDatabase &db)
        : m_db(db)
        , m_previous(db.rawQuery(QStringLiteral("PRAGMA cache_size")).value(0).values().value(0).toLongLong())
    {
        m_db.execute(QStringLiteral("PRAGMA cache_size = -131072"));
    }
    ~LargeCacheScope()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous));
        } catch (...) {
            // Only a cache size; the import's own outcome is what counts.
        }
    }
    LargeCacheScope(const LargeCacheScope &) = delete;
    LargeCacheScope &operator=(const LargeCacheScope &) = delete;

private:
    AppDatabase &m_db;
    qint64 m_previous;
};

// Empties the snapshot tables in reverse and refills them in order in one transaction,
// foreign keys off meanwhile (the pragma only takes effect outside a transaction).
void replaceSnapshotTables(AppDatabase &db, const std::function<void(AppDatabase &tx)> &fill)
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db.transaction([&](AppDatabase &tx) {
            for (auto it = DataSnapshotService::tables().crbegin(); it != DataSnapshotService::tables().crend(); ++it)
                tx.deleteRows(*it);
            fill(tx);
        });
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

} // namespace

void DataSnapshotService::importTables(TableRows incoming, DataImportMode mode, const SnapshotProgress &progress)
{
    // Every check runs before the database is touched.
    AppDatabase &db = database();
    checkColumnTypes(db, incoming);
    const LargeCacheScope cache(db);
    WriteProgress written{progress};
    if (mode == DataImportMode::overwrite) {
        TableRows rows = withoutRepeatedIds(incoming);
        incoming.clear();
        for (const auto &table : tables())
            written.total += rows.value(table).size();
        replaceSnapshotTables(db, [&](AppDatabase &tx) {
            for (const auto &table : tables())
                appendRows(tx, table, rows.value(table), &written);
        });
    } else {
        // Read and write in one immediate transaction, so nothing written in between is
        // lost. A merge never changes or removes an existing row, so only the added rows
        // are written; their references all name rows that exist.
        db.transaction([&](AppDatabase &tx) {
            const TableRows existing = tx.exportTables(tables());
            const TableRows merged = mergeTables(existing, incoming, Clock::nowMs());
            incoming.clear();
            TableRows added;
            for (const auto &table : tables()) {
                added.insert(table, withoutRepeatedIds(merged[table].mid(existing[table].size())));
                written.total += added[table].size();
            }
            for (const auto &table : tables())
                appendRows(tx, table, added[table], &written);
        });
    }
}

namespace {

// The column rules of the snapshot tables, each read from the schema once.
class ColumnRulesCache
{
public:
    explicit ColumnRulesCache(AppDatabase &db)
        : m_db(db)
    {}
    const TableColumnRules &of(const QString &table)
    {
        auto found = m_rules.find(table);
        if (found == m_rules.end())
            found = m_rules.insert(table, columnRules(m_db, table));
        return *found;
    }

private:
    AppDatabase &m_db;
    QHash<QString, TableColumnRules> m_rules;
};

// The first reading of an import from text: every check, rows counted but not kept, so
// that any fault is found before anything is written.
QHash<QString, CheckedTable> checkSnapshotText(const QByteArray &text, ColumnRulesCache &rules)
{
    const QHash<QString, CheckedTable> checked =
        walkSnapshot<CheckedTable>(text, [&](OrderedJsonReader &reader, const QString &table, CheckedTable &entry) {
            const qsizetype begin = reader.offset() - 1;
            RowCheck rowCheck(table, rules.of(table));
            QList<std::pair<qint64, qsizetype>> ids;
            entry.error = readRows(reader, table, [&](const QStringList &columns, QVariantList &values) {
                const qsizetype index = entry.count++;
                if (entry.typeError)
                    return;
                bool changed = false;
                entry.typeError = rowCheck.check(columns, values, changed);
                if (entry.typeError)
                    return;
                const qsizetype at = columns.indexOf(idColumn);
                if (at >= 0 && values.at(at).typeId() == QMetaType::LongLong)
                    ids.append({values.at(at).toLongLong(), index});
            });
            entry.rowsText = QByteArrayView(text).sliced(begin, reader.offset() - begin);
            entry.distinctIds = distinctIds(ids);
            entry.replaced = replacedRows(std::move(ids));
        });
    for (const auto &table : DataSnapshotService::tables()) {
        const auto entry = checked.constFind(table);
        if (entry != checked.cend() && entry->typeError)
            throw SnapshotFormatError(*entry->typeError);
    }
    return checked;
}

// Reads a checked table's rows again, each brought to its columns as the check did,
// and hands each to onRow(SqlRow &).
template<typename OnRow>
void readCheckedRows(const CheckedTable &entry, const QString &table, const TableColumnRules &rules, OnRow &&onRow)
{
    RowCheck rowCheck(table, rules, false);
    OrderedJsonReader reader(entry.rowsText);
    reader.next(); // the array's opening
    const auto error = readRows(reader, table, [&](const QStringList &columns, QVariantList &values) {
        bool changed = false;
        if (const auto typeError = rowCheck.check(columns, values, changed))
            throw SnapshotFormatError(*typeError);
        SqlRow row(columns, std::move(values));
        onRow(row);
    });
    // The text passed the first reading; anything else would be a fault of ours.
    if (error)
        throw SnapshotFormatError(*error);
}

// A merge of a checked text, written as it is read again: the rules of mergeTables,
// table by table in its order, with the existing rows asked of the database only for
// what the rules compare (largest ids, preference keys, history timestamps, categories,
// runs) and references rewritten through maps of integer ids. No table's rows are held.
class StreamedMerge
{
public:
    StreamedMerge(AppDatabase &tx, const QHash<QString, CheckedTable> &checked, ColumnRulesCache &rules,
                  WriteProgress &written, qint64 nowMs)
        : m_tx(tx)
        , m_checked(checked)
        , m_rules(rules)
        , m_written(written)
        , m_nowMs(nowMs)
    {}

    void run()
    {
        mergePreferences();
        mergeHistory();
        const IdMap compoundPlans = appendWithNewIds(QStringLiteral("plan_records"));
        const IdMap savingsPlans = appendWithNewIds(QStringLiteral("savings_plan_records"));
        appendWithNewIds(QStringLiteral("savings_plan_entries"), [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("plan_id"), savingsPlans);
        });
        appendWithNewIds(QStringLiteral("plan_reminder_rules"), [&](SqlRow &row, const IdMap &) {
            // Training plans are not in a snapshot, so their rules have nothing to remind of.
            const QString planType = textOf(row.value(QStringLiteral("plan_type")));
            if (planType == QLatin1String("training"))
                return false;
            return rewriteRequired(row, QStringLiteral("plan_id"),
                                   planType == QLatin1String("savings") ? savingsPlans : compoundPlans);
        });
        appendWithNewIds(QStringLiteral("reminders"));
        const IdMap noteGroups = appendWithNewIds(QStringLiteral("note_groups"), [](SqlRow &row, const IdMap &own) {
            rewriteOptional(row, QStringLiteral("parent_group_id"), own);
            return true;
        });
        appendWithNewIds(QStringLiteral("note_records"), [&](SqlRow &row, const IdMap &) {
            rewriteOptional(row, QStringLiteral("group_id"), noteGroups);
            return true;
        });
        const IdMap books = appendWithNewIds(QStringLiteral("account_books"));
        const IdMap categories = mergeCategories();
        const auto bookAndCategory = [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("account_book_id"), books) && rewriteCategory(row, categories);
        };
        IdMap bills = appendWithNewIds(QStringLiteral("bill_records"), bookAndCategory);
        const IdMap rules = appendWithNewIds(QStringLiteral("scheduled_bill_rules"), bookAndCategory);
        mergeRuns(rules, bills);
        bills.clear();
        const IdMap conversations = appendWithNewIds(QStringLiteral("ai_conversations"));
        appendWithNewIds(QStringLiteral("ai_messages"), [&](SqlRow &row, const IdMap &) {
            return rewriteRequired(row, QStringLiteral("conversation_id"), conversations);
        });
    }

private:
    // Runs a table's rows through a rule made by makeRule() (false: the row is not added)
    // and writes the rows it adds. Of added rows that share an integer id only the last
    // is written, as a replacing insert would keep it: when the text repeats ids, a first
    // run of a fresh rule finds which.
    template<typename MakeRule> void mergeTable(const QString &table, MakeRule &&makeRule)
    {
        const auto entry = m_checked.constFind(table);
        if (entry == m_checked.cend() || entry->count == 0) {
            // What the rule reads first may refuse the merge (no ids left) even so.
            makeRule();
            return;
        }
        const TableColumnRules &rules = m_rules.of(table);
        QList<qsizetype> replaced;
        if (!entry->replaced.isEmpty()) {
            auto trial = makeRule();
            QList<std::pair<qint64, qsizetype>> ids;
            qsizetype added = 0;
            readCheckedRows(*entry, table, rules, [&](SqlRow &row) {
                if (!trial(row))
                    return;
                const QVariant id = row.value(idColumn);
                if (id.typeId() == QMetaType::LongLong)
                    ids.append({id.toLongLong(), added});
                ++added;
            });
            replaced = replacedRows(std::move(ids));
        }
        auto rule = makeRule();
        RowWriter writer(m_tx, table, &m_written);
        qsizetype added = 0;
        qint64 passed = 0;
        auto nextReplaced = replaced.cbegin();
        readCheckedRows(*entry, table, rules, [&](SqlRow &row) {
            if (!rule(row)) {
                ++passed;
                return;
            }
            if (nextReplaced != replaced.cend() && *nextReplaced == added++) {
                ++nextReplaced;
                ++passed;
                return;
            }
            writer.add(row.columns(), row.values());
        });
        writer.flush();
        if (passed > 0)
            m_written.add(passed);
    }

    // 1 above the largest id of the table's rows; 1 when none is above 0.
    qint64 baseId(const QString &table)
    {
        qint64 largest = 0;
        const SqlRows rows = m_tx.rawQuery(QStringLiteral("SELECT id FROM %1 WHERE id > 0 ORDER BY id DESC LIMIT 1")
                                               .arg(SqliteConnection::quoteIdentifier(table)));
        if (!rows.isEmpty())
            largest = DataSnapshotService::readInteger(rows.first().values().value(0)).value_or(0);
        qint64 next = std::max(largest, qint64(0));
        nextId(next, table);
        return next;
    }

    // Each distinct incoming id gets the next new id at its first appearance; a row
    // without an id is dropped. Returns the id map, which also holds the ids of rows
    // that the rewrite then refused.
    template<typename Rewrite> IdMap appendWithNewIds(const QString &table, Rewrite &&rewrite)
    {
        IdMap ids;
        qint64 next = baseId(table);
        if (const auto entry = m_checked.constFind(table); entry != m_checked.cend()) {
            ids.reserve(entry->distinctIds.size());
            for (const qint64 id : entry->distinctIds)
                ids.insert(id, nextId(next, table));
        }
        mergeTable(table, [&] {
            return [&](SqlRow &row) {
                const auto id = DataSnapshotService::readInteger(row.value(idColumn));
                if (!id)
                    return false;
                row.insert(idColumn, ids.value(*id));
                return rewrite(row, ids);
            };
        });
        return ids;
    }

    IdMap appendWithNewIds(const QString &table)
    {
        return appendWithNewIds(table, [](SqlRow &, const IdMap &) { return true; });
    }

    void mergePreferences()
    {
        const QString keyColumn = QStringLiteral("key");
        mergeTable(QStringLiteral("preferences"), [&] {
            QSet<QString> keys;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT key FROM preferences"))) {
                if (!row.value(keyColumn).isNull())
                    keys.insert(textOf(row.value(keyColumn)));
            }
            return [&keyColumn, keys = std::move(keys)](SqlRow &row) mutable {
                const QVariant key = row.value(keyColumn);
                if (key.isNull() || keys.contains(textOf(key)))
                    return false;
                keys.insert(textOf(key));
                return true;
            };
        });
    }

    void mergeHistory()
    {
        const QString column = QStringLiteral("timestamp");
        mergeTable(QStringLiteral("history_records"), [&] {
            QSet<qint64> used;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT timestamp FROM history_records"))) {
                if (const auto timestamp = DataSnapshotService::readInteger(row.value(column)))
                    used.insert(*timestamp);
            }
            return [&column, nowMs = m_nowMs, used = std::move(used)](SqlRow &row) mutable {
                qint64 timestamp = DataSnapshotService::readInteger(row.value(column)).value_or(nowMs);
                while (used.contains(timestamp))
                    nextId(timestamp, QStringLiteral("history_records"));
                used.insert(timestamp);
                row.insert(column, timestamp);
                return true;
            };
        });
    }

    IdMap mergeCategories()
    {
        const QString table = QStringLiteral("bill_categories");
        IdMap categories;
        mergeTable(table, [&] {
            QHash<QString, qint64> idsByKey;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT * FROM bill_categories"))) {
                if (const auto id = DataSnapshotService::readInteger(row.value(idColumn)))
                    idsByKey.insert(categoryKey(row), *id);
            }
            qint64 next = baseId(table);
            categories.clear();
            return [&, idsByKey = std::move(idsByKey), next](SqlRow &row) mutable {
                const auto id = DataSnapshotService::readInteger(row.value(idColumn));
                if (!id)
                    return false;
                const QString key = categoryKey(row);
                const auto existing = idsByKey.constFind(key);
                if (existing != idsByKey.cend()) {
                    categories.insert(*id, *existing);
                    return false;
                }
                const qint64 newId = nextId(next, table);
                row.insert(idColumn, newId);
                idsByKey.insert(key, newId);
                categories.insert(*id, newId);
                return true;
            };
        });
        return categories;
    }

    void mergeRuns(const IdMap &rules, const IdMap &bills)
    {
        const QString ruleColumn = QStringLiteral("rule_id");
        const QString dueColumn = QStringLiteral("due_at");
        const QString billColumn = QStringLiteral("bill_record_id");
        mergeTable(QStringLiteral("scheduled_bill_runs"), [&] {
            QSet<std::pair<qint64, qint64>> used;
            for (const auto &row : m_tx.rawQuery(QStringLiteral("SELECT rule_id, due_at FROM scheduled_bill_runs"))) {
                used.insert({DataSnapshotService::readInteger(row.value(ruleColumn)).value_or(-1),
                             DataSnapshotService::readInteger(row.value(dueColumn)).value_or(-1)});
            }
            return [&, used = std::move(used)](SqlRow &row) mutable {
                const auto rule = DataSnapshotService::readInteger(row.value(ruleColumn));
                const auto due = DataSnapshotService::readInteger(row.value(dueColumn));
                if (!rule || !due || !rules.contains(*rule))
                    return false;
                const qint64 newRule = rules.value(*rule);
                if (used.contains({newRule, *due}))
                    return false;
                row.insert(ruleColumn, newRule);
                rewriteOptional(row, billColumn, bills);
                used.insert({newRule, *due});
                return true;
            };
        });
    }

    AppDatabase &m_tx;
    const QHash<QString, CheckedTable> &m_checked;
    ColumnRulesCache &m_rules;
    WriteProgress &m_written;
    qint64 m_nowMs;
};

} // namespace

void DataSnapshotService::overwriteFromText(const QByteArray &text, const SnapshotProgress &progress)
{
    AppDatabase &db = database();
    ColumnRulesCache rules(db);
    const QHash<QString, CheckedTable> checked = checkSnapshotText(text, rules);

    WriteProgress written{progress};
    for (const auto &entry : checked)
        written.total += entry.count - entry.replaced.size();

    // Second reading: each row written as it is read, in the tables' order. Of rows
    // sharing one id only the last is written: writing the others first would leave the
    // note index with entries of rows that are gone (a replaced row fires no delete
    // trigger). The connection's own page cache is kept: a larger one would hold every
    // page the import writes until its commit, as much memory again as the rows, and
    // with rows streamed in it saves no time measurably (bench_snapshot).
    replaceSnapshotTables(db, [&](AppDatabase &tx) {
        for (const auto &table : tables()) {
            const auto entry = checked.constFind(table);
            if (entry == checked.cend() || entry->count == 0)
                continue;
            RowWriter writer(tx, table, &written);
            qsizetype index = 0;
            auto replaced = entry->replaced.cbegin();
            readCheckedRows(*entry, table, rules.of(table), [&](const SqlRow &row) {
                const qsizetype at = index++;
                if (replaced != entry->replaced.cend() && *replaced == at) {
                    ++replaced;
                    return;
                }
                writer.add(row.columns(), row.values());
            });
            writer.flush();
        }
    });
}

void DataSnapshotService::mergeFromText(const QByteArray &text, const SnapshotProgress &progress)
{
    AppDatabase &db = database();
    ColumnRulesCache rules(db);
    const QHash<QString, CheckedTable> checked = checkSnapshotText(text, rules);

    // Every row read is counted once it is written or passed over.
    WriteProgress written{progress};
    for (const auto &entry : checked)
        written.total += entry.count;

    // Read and write in one transaction, so nothing written in between is lost. The
    // connection's own page cache is kept, as for an overwrite.
    db.transaction([&](AppDatabase &tx) { StreamedMerge(tx, checked, rules, written, Clock::nowMs()).run(); });
}

void DataSnapshotService::announceImport()
{
    AccountingEvents::notifyChanged();
    ScheduledAccountingEvents::notifyRulesChanged();
}

void DataSnapshotService::importSnapshot(const OrderedJsonObject &snapshot, DataImportMode mode)
{
    importTables(parseSnapshotTables(snapshot), mode);
    announceImport();
}

void DataSnapshotService::writeSnapshotJson(const QByteArray &text, DataImportMode mode,
                                            const SnapshotProgress &progress)
{
    if (mode == DataImportMode::overwrite)
        overwriteFromText(text, progress);
    else
        mergeFromText(text, progress);
}

void DataSnapshotService::importSnapshotJson(const QByteArray &text, DataImportMode mode)
{
    writeSnapshotJson(text, mode);
    announceImport();
}

} // namespace tarnu
