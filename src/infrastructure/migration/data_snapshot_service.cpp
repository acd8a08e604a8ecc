#include "infrastructure/migration/data_snapshot_service.h"

#include "core/clock.h"
#include "core/logging.h"
#include "core/utils/ordered_json.h"
#include "database/database_error.h"
#include "database/database_helper.h"
#include "database/sqlite_connection.h"
#include "infrastructure/migration/snapshot_merge.h"
#include "infrastructure/migration/snapshot_messages.h"
#include "infrastructure/migration/snapshot_references.h"
#include "infrastructure/migration/snapshot_row_checks.h"
#include "infrastructure/migration/snapshot_row_writer.h"
#include "infrastructure/scheduled/change_counters.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace tarnu {

using namespace snapshot;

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
            // A full scan reads in rowid order; batches keep that order. The first batch
            // starts at the smallest rowid there can be, which is a row's too: "after
            // it" would leave that row out of every snapshot.
            const QString select = QStringLiteral("SELECT rowid AS tarnu_export_rowid, * FROM %1 WHERE rowid %2 ? "
                                                  "ORDER BY rowid LIMIT %3");
            const QString quoted = SqliteConnection::quoteIdentifier(table);
            const QString first = select.arg(quoted, QStringLiteral(">=")).arg(batchRows);
            const QString next = select.arg(quoted, QStringLiteral(">")).arg(batchRows);
            qint64 after = std::numeric_limits<qint64>::min();
            for (bool firstBatch = true;; firstBatch = false) {
                const SqlRows rows = db.rawQuery(firstBatch ? first : next, {after});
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

namespace {

// Refuses the refilled tables when a row refers to a row that is not there (bills of a
// book the snapshot lost, say): with foreign keys off nothing else would notice, and
// the commit would keep a database whose screens miss those rows.
void refuseBrokenReferences(AppDatabase &tx)
{
    for (const auto &table : DataSnapshotService::tables()) {
        const SqlRows broken =
            tx.rawQuery(QStringLiteral("SELECT \"table\", parent FROM pragma_foreign_key_check(?) LIMIT 1"), {table});
        if (broken.isEmpty())
            continue;
        const QString parent = broken.first().value(QStringLiteral("parent")).toString();
        qCWarning(lcMigration).noquote() << QStringLiteral(
                                                "[DataSnapshotService.overwrite] Refused: rows of %1 refer to rows "
                                                "missing from %2")
                                                .arg(table, parent);
        throw SnapshotFormatError(SnapshotMessages::current().brokenReferenceText(table, parent));
    }
}

// Empties the snapshot tables in reverse and refills them in order in one transaction,
// foreign keys off meanwhile (the pragma only takes effect outside a transaction) and
// checked before the commit, which beforeCommit may still refuse. The device's own
// training reminders stay.
void replaceSnapshotTables(AppDatabase &db, const std::function<void(AppDatabase &tx)> &fill,
                           const std::function<void()> &beforeCommit)
{
    db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db.transaction([&](AppDatabase &tx) {
            KeptTrainingReminders trainingReminders(tx);
            for (auto it = DataSnapshotService::tables().crbegin(); it != DataSnapshotService::tables().crend(); ++it)
                tx.deleteRows(*it);
            fill(tx);
            trainingReminders.restore(tx);
            settleReferences(tx);
            refuseBrokenReferences(tx);
            beforeCommit();
        });
    } catch (...) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
}

} // namespace

void DataSnapshotService::overwriteFromText(const QByteArray &text, const SnapshotProgress &progress,
                                            const std::function<void()> &beforeCommit)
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
    // trigger). The sender's training reminders are passed over, as in a merge: its
    // training plans stay behind. The connection's own page cache is kept: a larger one
    // would hold every page the import writes until its commit, as much memory again as
    // the rows, and with rows streamed in it saves no time measurably (bench_snapshot).
    const QString reminderRules = QStringLiteral("plan_reminder_rules");
    replaceSnapshotTables(
        db,
        [&](AppDatabase &tx) {
            for (const auto &table : tables()) {
                const auto entry = checked.constFind(table);
                if (entry == checked.cend() || entry->count == 0)
                    continue;
                RowWriter writer(tx, table, &written);
                const bool remindersOfPlans = table == reminderRules;
                qsizetype index = 0;
                qint64 passed = 0;
                auto replaced = entry->replaced.cbegin();
                readCheckedRows(*entry, table, rules.of(table), [&](SqlRow &row) {
                    const qsizetype at = index++;
                    if (replaced != entry->replaced.cend() && *replaced == at) {
                        ++replaced;
                        return;
                    }
                    if (remindersOfPlans && isTrainingReminder(row)) {
                        ++passed;
                        return;
                    }
                    writer.add(row.columns(), row.takeValues());
                });
                writer.flush();
                if (passed > 0)
                    written.add(passed);
            }
        },
        beforeCommit);
}

void DataSnapshotService::mergeFromText(const QByteArray &text, const SnapshotProgress &progress,
                                        const std::function<void()> &beforeCommit)
{
    AppDatabase &db = database();
    // Incoming ids are renumbered: only their lower bounds apply.
    ColumnRulesCache rules(db, true);
    const QHash<QString, CheckedTable> checked = checkSnapshotText(text, rules, false);

    // Every row read is counted once it is written or passed over.
    WriteProgress written{progress};
    for (const auto &entry : checked)
        written.total += entry.count;

    // Read and write in one transaction, so nothing written in between is lost. The
    // connection's own page cache is kept, as for an overwrite.
    db.transaction([&](AppDatabase &tx) {
        // The merge's groups take ids above every one the table has handed out.
        const qint64 firstGroupId = std::max(largestIdTaken(tx, QStringLiteral("note_groups")), qint64(0)) + 1;
        mergeCheckedSnapshot(tx, checked, rules, written, Clock::nowMs());
        settleReferences(tx, firstGroupId);
        beforeCommit();
    });
}

void DataSnapshotService::announceImport()
{
    AccountingEvents::notifyChanged();
    ScheduledAccountingEvents::notifyRulesChanged();
    // The plan reminders' notifications follow the rules the import stored (the shell
    // schedules them anew), not the rules it replaced.
    PlanReminderEvents::notifyRulesChanged();
}

namespace {

QMutex &batchHookMutex()
{
    static QMutex mutex;
    return mutex;
}

SnapshotImportControl::BatchHook &batchHookStorage()
{
    static SnapshotImportControl::BatchHook hook;
    return hook;
}

} // namespace

void SnapshotImportControl::setBatchHook(BatchHook hook)
{
    const QMutexLocker lock(&batchHookMutex());
    batchHookStorage() = std::move(hook);
}

SnapshotImportControl::BatchHook SnapshotImportControl::batchHook()
{
    const QMutexLocker lock(&batchHookMutex());
    return batchHookStorage();
}

void DataSnapshotService::writeSnapshotJson(const QByteArray &text, DataImportMode mode,
                                            const SnapshotProgress &progress, SnapshotImportControl *control)
{
    // A cancel is looked at whenever a batch of rows has been written, and once more as
    // the last step inside the transaction: the exception rolls the whole import back.
    SnapshotProgress watched = progress;
    if (control) {
        control->throwIfCancelled();
        watched = [control, progress, hook = SnapshotImportControl::batchHook()](qint64 done, qint64 total) {
            control->throwIfCancelled();
            if (progress)
                progress(done, total);
            if (hook)
                hook(done, total);
        };
    }
    const std::function<void()> beforeCommit = [control] {
        if (control)
            control->enterCommit();
    };
    try {
        if (mode == DataImportMode::overwrite)
            overwriteFromText(text, watched, beforeCommit);
        else
            mergeFromText(text, watched, beforeCommit);
    } catch (const DatabaseError &error) {
        // SQLite's message names the statement; the user and the peer get a plain
        // refusal and the log keeps the detail.
        qCWarning(lcMigration).noquote() << QStringLiteral("[DataSnapshotService.import] Failed: ") + error.message();
        throw SnapshotFormatError(SnapshotMessages::current().importFailed);
    }
}

void DataSnapshotService::importSnapshotJson(const QByteArray &text, DataImportMode mode)
{
    writeSnapshotJson(text, mode);
    announceImport();
}

} // namespace tarnu
