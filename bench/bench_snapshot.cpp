// Snapshot export and import (overwrite and merge) of a heavy user's database. See README.md.

#include "heavy_accounting_database.h"

#include "ai/conversation/ai_conversation_service.h"
#include "ai/model/llm_message.h"
#include "database/app_database.h"
#include "database/database_helper.h"
#include "database/sqlite_app_database.h"
#include "database/sqlite_connection.h"
#include "domain/accounting/accounting_service.h"
#include "domain/display/display_prefs_service.h"
#include "infrastructure/migration/data_snapshot_service.h"
#include "infrastructure/migration/snapshot_row_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <random>

#include <time.h>

using namespace tarnu;

namespace {

constexpr double targetMs = 2000.0;
// 150 MB of peak resident memory, in MiB as the table shows it.
constexpr double targetPeakMiB = 150e6 / (1024.0 * 1024.0);

QTextStream out(stdout);

// The heavy user of the bookkeeping benchmarks (heavy_accounting_database.h: three
// books, 100,000 bills over ten years, 60 own categories, 50 rules), plus a full life
// in the other snapshot tables; under --smoke a small one of the same shape.
struct Sizes
{
    int runCount;
    int historyCount;
    int planCount;
    int savingsPlanCount;
    int savingsEntryCount;
    int noteGroupCount;
    int noteCount;
    int conversationCount;
    int messageCount;
};

Sizes sizesOf(bool smoke)
{
    return smoke ? Sizes{50, 10, 5, 5, 50, 10, 50, 5, 100} : Sizes{2'000, 300, 50, 20, 2'000, 100, 2'000, 100, 5'000};
}

constexpr int periodCount = 240;
constexpr int planReminderCount = 30;

struct Database
{
    explicit Database(const QString &path)
        : connection(openAppDatabase(path))
        , db(*connection, true)
    {}
    std::unique_ptr<SqliteConnection> connection;
    SqliteAppDatabase db;
};

QString periodRows()
{
    QStringList rows;
    double balance = 10000.0;
    for (int p = 1; p <= periodCount; ++p) {
        const double interest = balance * 0.004;
        rows.append(QStringLiteral(R"({"period":%1,"startBalance":%2,"contribution":1000.0,"interest":%3,)"
                                   R"("endBalance":%4,"totalPrincipal":%5})")
                        .arg(p)
                        .arg(balance, 0, 'g', 17)
                        .arg(interest, 0, 'g', 17)
                        .arg(balance + interest + 1000.0, 0, 'g', 17)
                        .arg(10000.0 + 1000.0 * p, 0, 'g', 17));
        balance += interest + 1000.0;
    }
    return QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']');
}

SqlRow calculation(SqlRow row, const QString &periods)
{
    row.insert(QStringLiteral("initial_amount"), 10000.0);
    row.insert(QStringLiteral("contribution"), 1000.0);
    row.insert(QStringLiteral("rate"), 4.8);
    row.insert(QStringLiteral("target_amount"), 0.0);
    row.insert(QStringLiteral("contribution_is_monthly"), 1);
    row.insert(QStringLiteral("rate_is_monthly"), 0);
    row.insert(QStringLiteral("target_is_wan"), 0);
    row.insert(QStringLiteral("periods_needed"), periodCount);
    row.insert(QStringLiteral("total_principal"), 250000.0);
    row.insert(QStringLiteral("total_interest"), 61234.56789);
    row.insert(QStringLiteral("final_amount"), 311234.56789);
    row.insert(QStringLiteral("period_records"), periods);
    return row;
}

// Builds the source database in `directory` through the app's own database (the
// preferences are written by the app's services) and closes it again.
void generate(const QString &directory, const bench::HeavyUser &user, const Sizes &sizes)
{
    DatabaseHelper::setDatabasesDirectory(directory);
    AppDatabase &db = DatabaseHelper::database();
    bench::generate(db, user);
    QList<qint64> rules;
    for (const SqlRow &row : db.rawQuery(QStringLiteral("SELECT id FROM scheduled_bill_rules ORDER BY id")))
        rules.append(row.value(QStringLiteral("id")).toLongLong());
    const qint64 firstBill =
        db.rawQuery(QStringLiteral("SELECT MIN(id) AS id FROM bill_records")).first().value("id").toLongLong();
    std::mt19937_64 random(20250101);
    std::uniform_real_distribution<double> amount(0.5, 3000.0);
    const qint64 start = 1451577600000; // 2016-01-01
    const qint64 span = 10LL * 365 * 24 * 3600 * 1000;
    const QString periods = periodRows();
    const QString noteText = QStringLiteral("# 标题\n\n") +
                             QStringLiteral("这是一段笔记内容，包含 **粗体** 和列表。\n- 一\n- 二\n").repeated(20);
    const QString question = QStringLiteral("帮我记一笔午饭 35 元，顺便看看这个月的餐饮支出。").repeated(10);
    const QString answer =
        QStringLiteral("已记下午饭 35 元。这个月的餐饮支出比上个月略多，主要来自外卖。").repeated(10);

    db.transaction([&](AppDatabase &tx) {
        auto stamp = [&](qint64 i, qint64 count) { return start + span * i / count; };
        for (int i = 0; i < sizes.historyCount; ++i)
            tx.insert(QStringLiteral("history_records"),
                      calculation({{QStringLiteral("timestamp"), stamp(i, sizes.historyCount)}}, periods));
        const auto planName = [](int i) { return QStringLiteral("计划 %1").arg(i); };
        const auto savingsPlanName = [](int i) { return QStringLiteral("存钱 %1").arg(i); };
        for (int i = 1; i <= sizes.planCount; ++i) {
            SqlRow row = calculation({{QStringLiteral("id"), i}, {QStringLiteral("name"), planName(i)}}, periods);
            row.insert(QStringLiteral("completed_periods"), QStringLiteral("[1,2,3,4,5,6,7,8,9,10]"));
            row.insert(QStringLiteral("created_at"), stamp(i, sizes.planCount));
            tx.insert(QStringLiteral("plan_records"), row);
        }
        for (int i = 1; i <= sizes.savingsPlanCount; ++i)
            tx.insert(QStringLiteral("savings_plan_records"), {{QStringLiteral("id"), i},
                                                               {QStringLiteral("name"), savingsPlanName(i)},
                                                               {QStringLiteral("target_amount"), 50000.0},
                                                               {QStringLiteral("created_at"), start},
                                                               {QStringLiteral("updated_at"), start}});
        for (int i = 1; i <= sizes.savingsEntryCount; ++i)
            tx.insert(QStringLiteral("savings_plan_entries"),
                      {{QStringLiteral("id"), i},
                       {QStringLiteral("plan_id"), 1 + i % sizes.savingsPlanCount},
                       {QStringLiteral("entry_type"), QStringLiteral("deposit")},
                       {QStringLiteral("amount"), amount(random)},
                       {QStringLiteral("note"), QStringLiteral("工资")},
                       {QStringLiteral("happened_at"), stamp(i, sizes.savingsEntryCount)},
                       {QStringLiteral("created_at"), stamp(i, sizes.savingsEntryCount)},
                       {QStringLiteral("updated_at"), stamp(i, sizes.savingsEntryCount)}});
        for (int i = 1; i <= planReminderCount; ++i) {
            // Each reminds of a plan that exists, under the name it has.
            const bool savings = i % 2;
            const int plan = savings ? 1 + i % sizes.savingsPlanCount : 1 + i % sizes.planCount;
            tx.insert(QStringLiteral("plan_reminder_rules"),
                      {{QStringLiteral("id"), i},
                       {QStringLiteral("plan_type"), savings ? QStringLiteral("savings") : QStringLiteral("compound")},
                       {QStringLiteral("plan_id"), plan},
                       {QStringLiteral("plan_name"), savings ? savingsPlanName(plan) : planName(plan)},
                       {QStringLiteral("repeat_mode"), QStringLiteral("daily")},
                       {QStringLiteral("hour"), 9},
                       {QStringLiteral("minute"), 0},
                       {QStringLiteral("created_at"), start},
                       {QStringLiteral("updated_at"), start}});
        }
        for (int i = 1; i <= 20; ++i) {
            tx.insert(QStringLiteral("reminders"), {{QStringLiteral("id"), i},
                                                    {QStringLiteral("repeat_mode"), QStringLiteral("monthly")},
                                                    {QStringLiteral("hour"), 20},
                                                    {QStringLiteral("minute"), 0},
                                                    {QStringLiteral("monthly_day"), i},
                                                    {QStringLiteral("created_at"), start},
                                                    {QStringLiteral("updated_at"), start}});
        }
        // A tenth of the groups at the top, the others beneath them.
        const int rootGroups = std::max(1, sizes.noteGroupCount / 10);
        for (int i = 1; i <= sizes.noteGroupCount; ++i)
            tx.insert(QStringLiteral("note_groups"),
                      {{QStringLiteral("id"), i},
                       {QStringLiteral("name"), QStringLiteral("分组 %1").arg(i)},
                       {QStringLiteral("parent_group_id"), i > rootGroups ? QVariant(1 + i % rootGroups) : QVariant()},
                       {QStringLiteral("created_at"), start},
                       {QStringLiteral("updated_at"), start}});
        for (int i = 1; i <= sizes.noteCount; ++i)
            tx.insert(QStringLiteral("note_records"),
                      {{QStringLiteral("id"), i},
                       {QStringLiteral("group_id"), i % 5 ? QVariant(1 + i % sizes.noteGroupCount) : QVariant()},
                       {QStringLiteral("title"), QStringLiteral("笔记 %1").arg(i)},
                       {QStringLiteral("content"), noteText},
                       {QStringLiteral("created_at"), stamp(i, sizes.noteCount)},
                       {QStringLiteral("updated_at"), stamp(i, sizes.noteCount)}});
        // The bills the rules booked, each run naming a rule and a bill that exist.
        for (int i = 1; i <= sizes.runCount; ++i)
            tx.insert(QStringLiteral("scheduled_bill_runs"),
                      {{QStringLiteral("rule_id"), rules.at(i % rules.size())},
                       {QStringLiteral("due_at"), stamp(i, sizes.runCount)},
                       {QStringLiteral("bill_record_id"), firstBill + i - 1},
                       {QStringLiteral("created_at"), stamp(i, sizes.runCount)}});
        // Conversations of questions and answers in turns, stored as the assistant
        // stores them (the roles its storage writes; the message JSON left out, as in
        // rows from before that column).
        const int perConversation = sizes.messageCount / sizes.conversationCount;
        qint64 messageId = 0;
        for (int c = 1; c <= sizes.conversationCount; ++c) {
            tx.insert(QStringLiteral("ai_conversations"), {{QStringLiteral("id"), c},
                                                           {QStringLiteral("name"), QStringLiteral("对话 %1").arg(c)},
                                                           {QStringLiteral("created_at"), start},
                                                           {QStringLiteral("updated_at"), start}});
            for (int m = 0; m < perConversation; ++m) {
                const LlmMessage message = m % 2 == 0 ? LlmMessage::user(question) : LlmMessage::model(answer);
                ++messageId;
                tx.insert(QStringLiteral("ai_messages"),
                          {{QStringLiteral("id"), messageId},
                           {QStringLiteral("conversation_id"), c},
                           {QStringLiteral("turn_id"), m / 2 + 1},
                           {QStringLiteral("role"), AIConversationService::storedRole(message.role())},
                           {QStringLiteral("content"), message.text()},
                           {QStringLiteral("created_at"), stamp(messageId, sizes.messageCount)}});
            }
        }
    });
    // The preferences the app keeps, written by the app: the category orders (the
    // user's own categories first) and the font size.
    AccountingService accounting;
    for (const bool isExpense : {true, false}) {
        QList<BillCategory> order = accounting.getAllCategories(isExpense);
        std::reverse(order.begin(), order.end());
        accounting.saveCategoryOrder(isExpense, order);
    }
    DisplayPrefsService::saveFontSize(FontSizeLevel::large);
    DatabaseHelper::close();
}

qint64 rowCount(AppDatabase &db)
{
    qint64 total = 0;
    for (const auto &table : DataSnapshotService::tables())
        total += db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)
                     .first()
                     .value(QStringLiteral("n"))
                     .toLongLong();
    return total;
}

// Resets the process's peak resident size (Linux 4.0 and later), so the next reading
// of peakRssMb() covers only what ran since.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A figure of /proc/self/status in MiB: VmHWM the peak resident size, VmRSS the current one.
double statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const auto &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double peakRssMb()
{
    return statusMb("VmHWM");
}

struct Timing
{
    QString name;
    QList<double> ms;
    double peakMb = 0;
    // Resident size when the run with the highest peak began: the peak less this is
    // what the operation itself added (the snapshot text is already resident).
    double startMb = 0;
    double median() const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(sorted.size() / 2);
    }
    double worst() const { return *std::max_element(ms.cbegin(), ms.cend()); }
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Thread CPU time (user and system) of the work: other processes competing for the
// machine disturb it less than wall time.
template<typename Work> double timed(Work &&work)
{
    const double start = threadCpuMs();
    work();
    return threadCpuMs() - start;
}

// The same, also keeping the largest peak resident size of the process while it ran.
template<typename Work> double timedWithPeak(Timing &timing, Work &&work)
{
    // Freed heap kept from earlier runs would otherwise hide what this one needs: a run
    // could reuse it without the resident size growing.
    malloc_trim(0);
    resetPeakRss();
    const double startMb = statusMb("VmRSS");
    const double ms = timed(std::forward<Work>(work));
    if (const double peakMb = peakRssMb(); peakMb > timing.peakMb) {
        timing.peakMb = peakMb;
        timing.startMb = startMb;
    }
    return ms;
}

double wallMs(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// A snapshot holding one note whose body is `mib` MiB of markdown as its JSON text
// carries it (paragraphs, a heading, list items and emphasis, Chinese and Latin).
QByteArray largeNoteSnapshot(qsizetype mib)
{
    const QByteArray paragraph = QStringLiteral("## 第一节\\n\\n这是一段很长的笔记，包含 **粗体**、*斜体* 和 `代码`。"
                                                "Some English words follow, with a [link](https://example.com).\\n"
                                                "- 列表一\\n- 列表二\\n\\n")
                                     .toUtf8();
    const qsizetype bytes = mib * 1024 * 1024;
    QByteArray body;
    body.reserve(bytes + paragraph.size());
    while (body.size() < bytes)
        body.append(paragraph);
    return QByteArray(R"({"type":"Tarnu_database_snapshot","version":1,"createdAt":1700000000000,"tables":)"
                      R"({"note_records":[{"id":1,"group_id":null,"title":"大笔记","content":")") +
           body +
           QByteArray(R"(","sort_order":0,"created_at":1700000000000,"updated_at":1700000000000,"is_pinned":0,)"
                      R"("is_deleted":0,"deleted_at":null}]}})");
}

// What the import of the large note came to.
struct LargeNoteOutcome
{
    // Both modes imported it (an import refused is a fault, not a missed target).
    bool imported = true;
    // And within the limits.
    bool met = true;
};

// Imports one note of `mib` MiB by overwrite and by merge into a fresh file each, with
// the wall and thread CPU time and the peak resident size of each (the text itself is
// resident before it starts).
LargeNoteOutcome largeNoteImport(QTemporaryDir &dir, qsizetype mib)
{
    constexpr double limitMs = 15000.0;
    constexpr double limitPeakMiB = 1.5e9 / (1024.0 * 1024.0);
    const QByteArray json = largeNoteSnapshot(mib);
    out << Qt::endl
        << "one note of " << mib << " MiB (" << json.size() / (1024 * 1024) << " MiB of snapshot text):" << Qt::endl;
    LargeNoteOutcome outcome;
    for (const auto mode : {DataImportMode::overwrite, DataImportMode::merge}) {
        const QString path =
            dir.filePath(QStringLiteral("note-%1-%2/compound_interest.db").arg(mib).arg(dataImportModeName(mode)));
        Database target(path);
        DataSnapshotService snapshots(target.db);
        Timing timing{dataImportModeName(mode), {}};
        QElapsedTimer wall;
        QString failure;
        wall.start();
        const double cpuMs = timedWithPeak(timing, [&] {
            try {
                snapshots.importSnapshotJson(json, mode);
            } catch (const SnapshotFormatError &error) {
                failure = error.message();
            }
        });
        const double wallTakenMs = wallMs(wall);
        const bool ok = failure.isEmpty() && wallTakenMs < limitMs && timing.peakMb < limitPeakMiB;
        outcome.imported = outcome.imported && failure.isEmpty();
        outcome.met = outcome.met && ok;
        out << QStringLiteral("  %1  wall %2 ms  cpu %3 ms  peak RSS %4 MiB  at start %5 MiB  %6")
                   .arg(timing.name, -9)
                   .arg(wallTakenMs, 9, 'f', 0)
                   .arg(cpuMs, 9, 'f', 0)
                   .arg(timing.peakMb, 7, 'f', 0)
                   .arg(timing.startMb, 6, 'f', 0)
                   .arg(failure.isEmpty() ? (ok ? QStringLiteral("ok") : QStringLiteral("OVER"))
                                          : QStringLiteral("refused: ") + failure)
            << Qt::endl;
    }
    return outcome;
}

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // As in the bookkeeping benchmark: keep freed heap instead of handing it back to the
    // kernel and faulting it in again on the next repetition (see README.md).
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    int iterations = 3;
    qsizetype noteMib = 200;
    bool noteOnly = false;
    // A small database, one run of each and a 1 MiB note: every step seen through, no
    // target judged.
    bool smoke = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--iterations") && i + 1 < args.size()) {
            iterations = std::max(1, args.at(++i).toInt());
        } else if (args.at(i) == QLatin1String("--note-mib") && i + 1 < args.size()) {
            noteMib = std::max(1, args.at(++i).toInt());
        } else if (args.at(i) == QLatin1String("--note-only")) {
            noteOnly = true;
        } else if (args.at(i) == QLatin1String("--smoke")) {
            smoke = true;
        } else {
            out << "usage: bench_snapshot [--iterations N] [--note-mib MIB] [--note-only] [--smoke]\n";
            return 2;
        }
    }
    if (smoke) {
        iterations = 1;
        noteMib = 1;
    }

    QTemporaryDir dir;
    if (noteOnly) {
        const LargeNoteOutcome note = largeNoteImport(dir, noteMib);
        return note.imported ? bench::exitCode(smoke, note.met) : 1;
    }
    const QString sourceDirectory = dir.filePath(QStringLiteral("source"));
    const QString sourcePath = QDir(sourceDirectory).filePath(DatabaseHelper::fileName);
    out << "generating the heavy database..." << Qt::endl;
    generate(sourceDirectory, bench::heavyUser(smoke), sizesOf(smoke));

    Database source(sourcePath);
    out << "  " << rowCount(source.db) << " rows in the snapshot tables" << Qt::endl;
    DataSnapshotService sourceSnapshots(source.db);
    Timing exportTiming{QStringLiteral("export (JSON text)"), {}};
    QByteArray json;
    for (int i = 0; i < iterations; ++i)
        exportTiming.ms.append(timedWithPeak(exportTiming, [&] { json = sourceSnapshots.exportSnapshotJson(); }));
    out << "  snapshot: " << json.size() / (1024 * 1024) << " MiB" << Qt::endl;

    // Overwrite one file again and again: from the second run on it replaces the rows of
    // the first.
    Timing overwriteTiming{QStringLiteral("import by overwrite (over the same data)"), {}};
    {
        Database target(dir.filePath(QStringLiteral("overwrite/compound_interest.db")));
        DataSnapshotService snapshots(target.db);
        for (int i = 0; i < iterations; ++i)
            overwriteTiming.ms.append(
                timedWithPeak(overwriteTiming, [&] { snapshots.importSnapshotJson(json, DataImportMode::overwrite); }));
    }

    // Merge into a copy of the source: every row comes a second time.
    Timing mergeTiming{QStringLiteral("import by merge (into a copy of the same data)"), {}};
    for (int i = 0; i < iterations; ++i) {
        const QString copyPath = dir.filePath(QStringLiteral("merge%1/compound_interest.db").arg(i));
        QDir().mkpath(QFileInfo(copyPath).absolutePath());
        QFile::copy(sourcePath, copyPath);
        Database target(copyPath);
        DataSnapshotService snapshots(target.db);
        mergeTiming.ms.append(
            timedWithPeak(mergeTiming, [&] { snapshots.importSnapshotJson(json, DataImportMode::merge); }));
    }

    // Where an import spends its time, phase by phase (one run each).
    {
        TableRows existing;
        Database target(dir.filePath(QStringLiteral("phases/compound_interest.db")));
        out << Qt::endl << "phases (one run each, ms):" << Qt::endl;
        out << "  export: read rows     "
            << timed([&] { existing = source.db.exportTables(DataSnapshotService::tables()); }) << Qt::endl;
        out << "  export: whole         " << timed([&] { json = sourceSnapshots.exportSnapshotJson(); }) << Qt::endl;
        out << "  import: first reading " << timed([&] {
            snapshot::ColumnRulesCache rules(target.db);
            snapshot::checkSnapshotText(json, rules);
        }) << "  (every check, no row kept; the second reading writes)"
            << Qt::endl;
        target.db.execute(QStringLiteral("PRAGMA cache_size = -131072"));
        out << "  replace (rows held)   "
            << timed([&] { target.db.replaceTables(existing, DataSnapshotService::tables()); })
            << "  (the database layer's replace of the same rows, for scale)" << Qt::endl;
    }

    bool met = true;
    out << Qt::endl
        << QStringLiteral("%1 %2 %3 %4 %5")
               .arg(QStringLiteral("operation"), -50)
               .arg(QStringLiteral("median ms"), 10)
               .arg(QStringLiteral("worst ms"), 10)
               .arg(QStringLiteral("peak RSS MiB"), 13)
               .arg(QStringLiteral("at start MiB"), 13)
        << Qt::endl;
    for (const Timing *timing : {&exportTiming, &overwriteTiming, &mergeTiming}) {
        out << QStringLiteral("%1 %2 %3 %4 %5")
                   .arg(timing->name, -50)
                   .arg(timing->median(), 10, 'f', 1)
                   .arg(timing->worst(), 10, 'f', 1)
                   .arg(timing->peakMb, 13, 'f', 1)
                   .arg(timing->startMb, 13, 'f', 1)
            << Qt::endl;
        met = met && timing->median() < targetMs && timing->peakMb < targetPeakMiB;
    }
    out << (met ? "every median under 2 s, every peak under 150 MB"
                : "TARGET MISSED: a median is 2 s or more, or a peak 150 MB or more")
        << Qt::endl;
    const LargeNoteOutcome note = largeNoteImport(dir, noteMib);
    out << (note.met ? "the large note imports in both modes under 15 s and 1.5 GB"
                     : "TARGET MISSED: the large note takes 15 s or more, or 1.5 GB or more, or is refused")
        << Qt::endl;
    return note.imported ? bench::exitCode(smoke, met && note.met) : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return bench::runReportingErrors("bench_snapshot", benchMain, argc, argv);
}
