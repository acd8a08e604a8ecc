#pragma once

// The checks of an import from text: every row against its table's columns, in a first
// reading that keeps no rows, and the second reading that hands the checked rows on.

#include "database/app_database.h"
#include "infrastructure/migration/snapshot_text_reader.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <limits>
#include <optional>
#include <utility>

namespace tarnu::snapshot {

// The integers an import takes where the app itself never makes the ends of the
// 64-bit range. Ids and the references to them: within ±(2^53 − 1 − 2^32). The app gives
// a new row the id after the table's largest, so an id at the bound leaves 2^32 ids
// for rows added later that a JSON number still holds exactly (up to 2^53 − 1); an
// import at 2^53 − 1 would leave none. An overwrite keeps the ids it brings and is held
// to this, and holds the rows' own ids to 1 and above, where the app starts them; a
// merge renumbers them and holds only the lower bound, and like the app hands out new
// ids up to 2^53 − 1. Turn ids are kept by both modes and the app counts on from the
// largest, so both hold them to the bound. Built-in categories own the negative
// category ids, so a stored category's id is not negative.
// Keys that are times: epoch milliseconds from 0001-01-01 to 9999-12-31 (UTC), every
// date the app can show. Columns the records read into an int: an int.
constexpr qint64 largestExactInteger = (qint64(1) << 53) - 1;
constexpr qint64 largestId = largestExactInteger - (qint64(1) << 32);
constexpr qint64 earliestKeyTimeMs = -62135596800000;
constexpr qint64 latestKeyTimeMs = 253402300799999;

// How an incoming value must look for a column, from the column's declared type and,
// for integers, the range above that applies to it.
struct ColumnRule
{
    enum class Kind { integer, real, text, any };
    Kind kind = Kind::any;
    bool notNull = false;
    qint64 least = std::numeric_limits<qint64>::min();
    qint64 most = std::numeric_limits<qint64>::max();
};
struct TableColumnRules
{
    QHash<QString, ColumnRule> columns;
    // The table's column names: the only names a refusal repeats.
    QSet<QString> names;
    // The columns a row must name, in the table's order: NOT NULL without a default (an
    // integer primary key takes the next id).
    QStringList required;
    // Key columns SQLite would let be null, held to not null: a row must name them in
    // either mode (a merge, which passes over rows it lacks a reference for, refuses
    // these as an overwrite does).
    QStringList keys;
};

// The column rules of the snapshot tables, each read from the schema once.
// `idsRenumbered` for a merge, which gives incoming rows new ids: ids and references
// then keep only their lower bounds.
class ColumnRulesCache
{
public:
    explicit ColumnRulesCache(AppDatabase &db, bool idsRenumbered = false)
        : m_db(db)
        , m_idsRenumbered(idsRenumbered)
    {}
    const TableColumnRules &of(const QString &table);

private:
    AppDatabase &m_db;
    bool m_idsRenumbered;
    QHash<QString, TableColumnRules> m_rules;
};

// Reads a stored JSON column as the app does when it loads the row; throws
// RecordTypeError for a text it cannot read.
using JsonColumnReader = void (*)(const QString &text);

// Checks incoming rows against their table's columns, normalising integral doubles in
// integer columns (so ids 5 and 5.0 are one id), and reads their JSON columns with the
// app's own readers: a row that would not load once stored is refused. Columns the
// table doesn't have are left alone: the writes skip them.
class RowCheck
{
public:
    // `readJson` false skips the JSON columns (rows read again after a check);
    // `requireColumns` false leaves rows that miss a required column to missingColumn()
    // (a merge drops some rows before it would write them).
    RowCheck(QString table, TableColumnRules rules, bool readJson = true, bool requireColumns = true);
    RowCheck(const RowCheck &) = delete;
    RowCheck &operator=(const RowCheck &) = delete;

    // The fault names the first column whose value doesn't fit, else the first required
    // column the row leaves out, in the user's language; `changed` tells whether any
    // value was normalised.
    std::optional<QString> check(const QStringList &columns, QVariantList &values, bool &changed);
    // The fault of a row that leaves out a required column, if it does.
    std::optional<QString> missingColumn(const QStringList &columns);
    // The columns whose texts check() reads (the others it only needs to be texts).
    const QSet<QString> &textsRead() const { return m_textsRead; }

private:
    void takeColumns(const QStringList &columns);

    QString m_table;
    TableColumnRules m_rules;
    bool m_requireColumns;
    bool m_hasColumns = false;
    QStringList m_columns;
    QHash<QString, JsonColumnReader> m_readers;
    QSet<QString> m_textsRead;
    QList<const ColumnRule *> m_byPlace;
    QList<JsonColumnReader> m_readerByPlace;
    bool m_namesCategory; // the table's rows name a bill category
    qsizetype m_categoryPlace = -1;
    std::optional<QString> m_missing;    // a required column the current column list lacks
    std::optional<QString> m_missingKey; // a key column (TableColumnRules::keys) it lacks
};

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

// Of rows sharing one id (a row's index and id, in the rows' order), the indexes of all
// but the last, ascending. Ids that only grow, as in every export, cost one pass.
QList<qsizetype> replacedRows(QList<std::pair<qint64, qsizetype>> ids);

// The first reading of an import from text: every check, rows counted but not kept, so
// that any fault is found before anything is written.
// `requireColumns` as for RowCheck.
QHash<QString, CheckedTable> checkSnapshotText(const QByteArray &text, ColumnRulesCache &rules,
                                               bool requireColumns = true);

// Reads a checked table's rows again, each brought to its columns as the check did,
// and hands each to onRow(SqlRow &).
template<typename OnRow>
void readCheckedRows(const CheckedTable &entry, const QString &table, const TableColumnRules &rules, OnRow &&onRow)
{
    RowCheck rowCheck(table, rules, false, false);
    OrderedJsonReader reader(entry.rowsText);
    reader.next(); // the array's opening
    const auto error = readRows(
        reader, table,
        [&](const QStringList &columns, QVariantList &values) {
            bool changed = false;
            if (const auto typeError = rowCheck.check(columns, values, changed))
                throw SnapshotFormatError(*typeError);
            SqlRow row(columns, std::move(values));
            onRow(row);
        },
        nullptr, &rules.names);
    // The text passed the first reading; anything else would be a fault of ours.
    if (error)
        throw SnapshotFormatError(*error);
}

} // namespace tarnu::snapshot
