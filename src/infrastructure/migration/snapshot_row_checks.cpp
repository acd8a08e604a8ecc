#include "infrastructure/migration/snapshot_row_checks.h"

#include "core/models/plan_record.h"
#include "core/models/record_type_error.h"
#include "database/sqlite_connection.h"
#include "domain/accounting/built_in_categories.h"
#include "infrastructure/migration/snapshot_messages.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace tarnu::snapshot {

namespace {

const QString idColumn = QStringLiteral("id");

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

// The range of an integer column of a snapshot table (see largestId); any other column
// takes every integer. `idsRenumbered`: the import gives incoming rows new ids and
// their references follow, so ids and references have no upper bound: a profile whose
// newest row went past it still merges.
std::pair<qint64, qint64> integerRange(const QString &table, const QString &column, bool idsRenumbered)
{
    const qint64 idCeiling = idsRenumbered ? std::numeric_limits<qint64>::max() : largestId;
    static const QSet<QString> idColumns{
        QStringLiteral("id"),      QStringLiteral("account_book_id"), QStringLiteral("category_id"),
        QStringLiteral("plan_id"), QStringLiteral("group_id"),        QStringLiteral("parent_group_id"),
        QStringLiteral("rule_id"), QStringLiteral("bill_record_id"),  QStringLiteral("conversation_id"),
        QStringLiteral("turn_id"),
    };
    // Each a key: a calculator run's time, a recurring bill's due time.
    static const QSet<QString> keyTimeColumns{QStringLiteral("timestamp"), QStringLiteral("due_at")};
    // What Reminder, PlanReminderRule and ScheduledBillRule read into an int.
    static const QSet<QString> intColumns{QStringLiteral("hour"), QStringLiteral("minute"),
                                          QStringLiteral("monthly_day"), QStringLiteral("yearly_month"),
                                          QStringLiteral("yearly_day")};
    // The app hands out ids from 1. An overwrite keeps the ids it brings, and a row of id
    // 0 or below is one the screens cannot take for a stored row (a note that never
    // opens, a savings entry stored again when edited); a merge gives it a new id. Of
    // the category ids, the negative ones belong to the built-in categories.
    if (column == idColumn && !idsRenumbered)
        return {1, largestId};
    if (column == idColumn && table == QLatin1String("bill_categories"))
        return {0, idCeiling};
    // Not renumbered by a merge: the conversation's next turn counts on from it.
    if (column == QLatin1String("turn_id"))
        return {-largestId, largestId};
    if (idColumns.contains(column))
        return {-largestId, idCeiling};
    if (keyTimeColumns.contains(column))
        return {earliestKeyTimeMs, latestKeyTimeMs};
    if (intColumns.contains(column))
        return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()};
}

TableColumnRules columnRules(AppDatabase &db, const QString &table, bool idsRenumbered)
{
    TableColumnRules rules;
    const SqlRows infos =
        db.rawQuery(QStringLiteral("PRAGMA table_info(%1)").arg(SqliteConnection::quoteIdentifier(table)));
    // A primary key of one INTEGER column is the rowid: a row without it takes the next one.
    qsizetype keyColumns = 0;
    for (const auto &info : infos)
        keyColumns += info.value(QStringLiteral("pk")).toLongLong() != 0 ? 1 : 0;
    for (const auto &info : infos) {
        const QString name = info.value(QStringLiteral("name")).toString();
        const QString type = info.value(QStringLiteral("type")).toString();
        ColumnRule rule{kindOfDeclaredType(type), info.value(QStringLiteral("notnull")).toLongLong() != 0};
        if (rule.kind == ColumnRule::Kind::integer)
            std::tie(rule.least, rule.most) = integerRange(table, name, idsRenumbered);
        const bool key = info.value(QStringLiteral("pk")).toLongLong() != 0;
        const bool rowid = keyColumns == 1 && key && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        // SQLite lets a key other than the rowid be null unless it is declared NOT NULL
        // (a quirk it keeps for old files). No row of the app's has a null key, and
        // the app could never find such a row again by it (a preference without a key
        // is dropped when the profile's preferences are read): a row must give it.
        if (key && !rowid && !rule.notNull) {
            rule.notNull = true;
            rules.keys.append(name);
        }
        rules.columns.insert(name, rule);
        rules.names.insert(name);
        if (rule.notNull && info.value(QStringLiteral("dflt_value")).isNull() && !rowid)
            rules.required.append(name);
    }
    return rules;
}

// Brings the value to what the column takes, or answers false when it doesn't fit: an
// integer column takes integers within its range (an integral double within 2^53
// becomes one), a real column finite numbers, a text column texts; a number is never
// read out of a text, since SQLite would turn "1e999" into an infinity no export could
// write again.
bool fitToColumn(const ColumnRule &rule, QVariant &value, bool &changed)
{
    if (!value.isValid() || value.isNull())
        return !rule.notNull;
    const int type = value.typeId();
    switch (rule.kind) {
    case ColumnRule::Kind::integer:
        if (type == QMetaType::LongLong) {
            const qint64 number = value.toLongLong();
            return number >= rule.least && number <= rule.most;
        }
        if (type == QMetaType::Double) {
            constexpr double limit = 9007199254740992.0; // 2^53
            const double number = value.toDouble();
            if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= limit &&
                qint64(number) >= rule.least && qint64(number) <= rule.most) {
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

} // namespace

const TableColumnRules &ColumnRulesCache::of(const QString &table)
{
    auto found = m_rules.find(table);
    if (found == m_rules.end())
        found = m_rules.insert(table, columnRules(m_db, table, m_idsRenumbered));
    return *found;
}

RowCheck::RowCheck(QString table, TableColumnRules rules, bool readJson, bool requireColumns)
    : m_table(std::move(table))
    , m_rules(std::move(rules))
    , m_requireColumns(requireColumns)
    , m_readers(readJson ? jsonColumnReaders(m_table) : QHash<QString, JsonColumnReader>())
    , m_namesCategory(m_table == QLatin1String("bill_records") || m_table == QLatin1String("scheduled_bill_rules"))
{
    for (auto it = m_readers.cbegin(); it != m_readers.cend(); ++it)
        m_textsRead.insert(it.key());
}

void RowCheck::takeColumns(const QStringList &columns)
{
    // The rule of each place, worked out again only when the column list is not the
    // previous row's (rows of a table nearly always share one).
    if (m_hasColumns && columns == m_columns)
        return;
    m_byPlace.clear();
    m_readerByPlace.clear();
    for (const auto &column : columns) {
        const auto rule = m_rules.columns.constFind(column);
        m_byPlace.append(rule == m_rules.columns.cend() ? nullptr : &*rule);
        m_readerByPlace.append(rule == m_rules.columns.cend() ? nullptr : m_readers.value(column));
    }
    m_categoryPlace = m_namesCategory ? columns.indexOf(QStringLiteral("category_id")) : -1;
    m_missing.reset();
    for (const auto &column : std::as_const(m_rules.required)) {
        if (!columns.contains(column)) {
            m_missing = column;
            break;
        }
    }
    m_missingKey.reset();
    for (const auto &column : std::as_const(m_rules.keys)) {
        if (!columns.contains(column)) {
            m_missingKey = column;
            break;
        }
    }
    m_columns = columns;
    m_hasColumns = true;
}

std::optional<QString> RowCheck::missingColumn(const QStringList &columns)
{
    takeColumns(columns);
    // SQLite would refuse the row with its own message, naming the statement.
    if (m_missing)
        return SnapshotMessages::current().invalidColumnText(m_table, *m_missing);
    return std::nullopt;
}

std::optional<QString> RowCheck::check(const QStringList &columns, QVariantList &values, bool &changed)
{
    takeColumns(columns);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const ColumnRule *rule = m_byPlace.at(i);
        if (rule && !fitToColumn(*rule, values[i], changed))
            return SnapshotMessages::current().invalidColumnText(m_table, columns.at(i));
    }
    // A negative category is a built-in one, which exists without a row; any other
    // negative id names no category, and the app never stores one.
    if (m_categoryPlace >= 0 && values.at(m_categoryPlace).typeId() == QMetaType::LongLong) {
        const qint64 category = values.at(m_categoryPlace).toLongLong();
        if (category < 0 && !BuiltInCategories::byId(category))
            return SnapshotMessages::current().invalidColumnText(m_table, columns.at(m_categoryPlace));
    }
    if (m_missingKey)
        return SnapshotMessages::current().invalidColumnText(m_table, *m_missingKey);
    if (m_requireColumns && m_missing)
        return SnapshotMessages::current().invalidColumnText(m_table, *m_missing);
    if (m_readers.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const JsonColumnReader reader = m_readerByPlace.at(i);
        if (!reader || values.at(i).typeId() != QMetaType::QString)
            continue;
        try {
            reader(values.at(i).toString());
        } catch (const RecordTypeError &) {
            return SnapshotMessages::current().invalidColumnText(m_table, columns.at(i));
        }
    }
    return std::nullopt;
}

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

QHash<QString, CheckedTable> checkSnapshotText(const QByteArray &text, ColumnRulesCache &rules, bool requireColumns)
{
    const QHash<QString, CheckedTable> checked =
        walkSnapshot<CheckedTable>(text, [&](OrderedJsonReader &reader, const QString &table, CheckedTable &entry) {
            const qsizetype begin = reader.offset() - 1;
            RowCheck rowCheck(table, rules.of(table), true, requireColumns);
            QList<std::pair<qint64, qsizetype>> ids;
            entry.error = readRows(
                reader, table,
                [&](const QStringList &columns, QVariantList &values) {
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
                },
                &rowCheck.textsRead(), &rules.of(table).names);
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

} // namespace tarnu::snapshot
