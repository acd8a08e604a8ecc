// Note search over a large notes database: the whole search as the notes screen runs
// it, beside its two parts (loading every active note, reducing the markdown). See
// README.md.

#include "bench_support.h"
#include "core/clock.h"
#include "core/text/note_plain_text.h"
#include "database/app_database.h"
#include "database/dao/accounting_dao.h"
#include "database/dao/note_dao.h"
#include "database/database_helper.h"
#include "domain/note/note_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <random>

#include <time.h>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// Median, in ms of thread CPU, that each timed search must stay under; cases that time only a part
// of the search are reported but never held to it.
constexpr double targetMs = 50.0;

// How many notes and groups: 10,000 notes in 200 groups; under --smoke a few.
struct Sizes
{
    int noteCount;
    int groupCount;
};

Sizes sizesOf(bool smoke)
{
    // Both sizes give at least one group, which generate needs to draw a group for a note.
    return smoke ? Sizes{300, 40} : Sizes{10'000, 200};
}

// Report stream on stdout shared by every function here.
QTextStream out(stdout);

// Words drawn with Zipf weights (the n-th word 1/n as likely as the first), so that a
// query for a common word hits many notes and one for a rare word few, as in real
// writing.
const QStringList chineseWords{
    "今天", "我们", "时间", "计划", "工作", "预算", "朋友", "周末", "学习", "记录", "健身", "跑步", "家里", "孩子",
    "项目", "会议", "报告", "读书", "笔记", "旅行", "晚饭", "早餐", "咖啡", "电影", "音乐", "公园", "爬山", "医院",
    "体检", "保险", "基金", "股票", "收益", "利率", "房租", "水电", "装修", "家具", "超市", "快递", "衣服", "鞋子",
    "天气", "下雨", "出差", "机票", "酒店", "护照", "签证", "地铁", "公交", "开车", "加油", "停车", "维修", "手机",
    "电脑", "软件", "代码", "测试", "发布", "上线", "需求", "设计", "客户", "合同", "发票", "报销", "工资", "奖金",
    "年终", "总结", "目标", "习惯", "睡眠", "冥想", "瑜伽", "游泳", "骑车", "篮球", "羽毛", "足球", "比赛", "门票",
    "演唱", "展览", "博物", "图书", "课程", "考试", "作业", "老师", "同学", "家长", "生日", "礼物", "聚会", "婚礼",
    "红包", "春节", "中秋", "国庆", "假期", "搬家", "宠物", "小猫", "小狗", "疫苗", "药品", "牙医", "眼镜", "理发",
    "菜谱", "红烧", "清蒸", "火锅", "烧烤", "甜点", "水果", "蔬菜", "牛奶", "鸡蛋", "面包", "米饭", "面条", "饺子"};
// Order matters: with Zipf weights the first word of each list is the commonest, so "budget" and
// "今天" are the words most notes contain, which the common-word queries in benchMain rely on.
const QStringList englishWords{"budget",  "meeting", "travel",  "notes",   "weekly", "review", "project",
                               "family",  "health",  "reading", "savings", "coffee", "garden", "invoice",
                               "music",   "plan",    "release", "design",  "client", "report", "summary",
                               "holiday", "fitness", "recipe",  "doctor",  "school", "flight", "hotel"};

// Word i (from 0) gets weight 1 / (i + 1); for the 28 English words the weights sum to about 3.93,
// so "budget" comes up about a quarter of the time and "hotel" about one time in 110. Each list's
// distribution is built on its first use and cached in a static hash keyed by the list's address,
// so only lists that outlive every call, such as the two here, may be passed. The returned
// reference points into the list.
template<typename Random> const QString &zipfPick(Random &random, const QStringList &words)
{
    static QHash<const QStringList *, std::discrete_distribution<qsizetype>> distributions;
    auto found = distributions.find(&words);
    if (found == distributions.end()) {
        QList<double> weights;
        for (qsizetype i = 0; i < words.size(); ++i)
            weights.append(1.0 / double(i + 1));
        found = distributions.insert(&words, std::discrete_distribution<qsizetype>(weights.cbegin(), weights.cend()));
    }
    return words.at((*found)(random));
}

QString paragraph(std::mt19937_64 &random, int sentences)
{
    // Each sentence has 3 to 9 words: three times in four Chinese words, each followed by 的 three
    // times in ten and the sentence closed by 。, otherwise English words with a space after each.
    // About 8 sentences in 100 gain bold text and 1 in 100 a link, so the raw markdown and its
    // plain text differ.
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> wordsPerSentence(3, 9);
    QString text;
    for (int i = 0; i < sentences; ++i) {
        const int words = wordsPerSentence(random);
        if (percent(random) < 75) {
            for (int w = 0; w < words; ++w)
                text += zipfPick(random, chineseWords) + (percent(random) < 30 ? QStringLiteral("的") : QString());
            text += QStringLiteral("。");
        } else {
            for (int w = 0; w < words; ++w)
                text += zipfPick(random, englishWords) + QLatin1Char(' ');
            text += QStringLiteral(". ");
        }
        if (percent(random) < 8)
            text += QStringLiteral("**重点**");
        if (percent(random) < 1)
            text += QStringLiteral("[链接](https://example.com/%1)").arg(i);
    }
    return text;
}

// Markdown the editor writes: headings, lists, quotes, links, the odd image.
QString noteContent(std::mt19937_64 &random)
{
    // One to twelve blocks, each drawn by kind: 0 a heading, 1 and 2 a three-item list, 3 a
    // numbered list of three, 4 a quotation, 5 an image, and 6 to 9 (four chances in ten) a
    // paragraph of one to six sentences.
    std::uniform_int_distribution<int> blocks(1, 12);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> sentences(1, 6);
    QString content;
    const int blockCount = blocks(random);
    for (int b = 0; b < blockCount; ++b) {
        switch (kind(random)) {
        case 0:
            content += QStringLiteral("## ") + paragraph(random, 1) + QLatin1Char('\n');
            break;
        case 1:
        case 2:
            for (int i = 0; i < 3; ++i)
                content += QStringLiteral("- ") + paragraph(random, 1) + QLatin1Char('\n');
            break;
        case 3:
            for (int i = 1; i <= 3; ++i)
                content += QStringLiteral("%1. ").arg(i) + paragraph(random, 1) + QLatin1Char('\n');
            break;
        case 4:
            content += QStringLiteral("> ") + paragraph(random, 2) + QLatin1Char('\n');
            break;
        case 5:
            content += QStringLiteral("![图片](images/photo.png)\n");
            break;
        default:
            content += paragraph(random, sentences(random)) + QStringLiteral("\n\n");
            break;
        }
    }
    return content;
}

void generate(AppDatabase &db, const Sizes &sizes)
{
    // A fixed seed gives the same notes on every generation of a given size; only the times, taken
    // from the present, differ between runs.
    std::mt19937_64 random(20250101);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::uniform_int_distribution<qint64> age(0, 3LL * 365 * 86'400'000);
    std::uniform_int_distribution<int> percent(0, 99);
    // Both tables are emptied and refilled inside one transaction, notes before groups.
    db.transaction([&](AppDatabase &tx) {
        tx.deleteRows(QStringLiteral("note_records"));
        tx.deleteRows(QStringLiteral("note_groups"));
        QList<qint64> groups;
        for (int i = 0; i < sizes.groupCount; ++i) {
            // The first 20 groups have no parent and each later group i hangs under group i % 20,
            // so the tree is at most two levels deep; group 45, for example, sits under group 5.
            const QVariant parent = i < 20 ? QVariant() : QVariant(groups.at(i % 20));
            groups.append(
                tx.insert(QStringLiteral("note_groups"), {{QStringLiteral("name"), QStringLiteral("分组 %1").arg(i)},
                                                          {QStringLiteral("parent_group_id"), parent},
                                                          {QStringLiteral("created_at"), now},
                                                          {QStringLiteral("updated_at"), now}}));
        }
        std::uniform_int_distribution<qsizetype> whichGroup(0, groups.size() - 1);
        for (int i = 0; i < sizes.noteCount; ++i) {
            const qint64 at = now - age(random);
            // About 2 notes in 100 are deleted and 20 in 100 have no group; each title ends in the
            // note's index, so no two titles are equal.
            const bool deleted = percent(random) < 2;
            tx.insert(QStringLiteral("note_records"),
                      {{QStringLiteral("group_id"),
                        percent(random) < 20 ? QVariant() : QVariant(groups.at(whichGroup(random)))},
                       {QStringLiteral("title"),
                        zipfPick(random, chineseWords) + zipfPick(random, chineseWords) + QString::number(i)},
                       {QStringLiteral("content"), noteContent(random)},
                       {QStringLiteral("created_at"), at},
                       {QStringLiteral("updated_at"), at},
                       {QStringLiteral("is_deleted"), deleted ? 1 : 0},
                       // Deleted just now, so the opening purge keeps them for the next run.
                       {QStringLiteral("deleted_at"), deleted ? QVariant(now) : QVariant()}});
        }
    });
    // ANALYZE refreshes SQLite's table and index statistics so the query planner sees the new
    // sizes.
    db.execute(QStringLiteral("ANALYZE"));
}

// The search as first written, every active note loaded and matched in memory: what
// the indexed search must answer exactly.
QList<NoteSearchResult> fullScanSearch(const QString &query)
{
    const QString q = NotePlainText::toLower(NotePlainText::trimmed(query));
    QList<NoteSearchResult> results;
    // A query that is empty after trimming finds nothing.
    if (q.isEmpty())
        return results;
    for (const auto &note : NoteDao::getAllActiveNotes()) {
        const bool titleHit = NotePlainText::toLower(note.title).contains(q);
        const QString plain = NotePlainText::fromMarkdown(note.content);
        // The content is matched on its plain text, lower-cased like the query.
        const qsizetype position = NotePlainText::toLower(plain).indexOf(q);
        if (!titleHit && position < 0)
            continue;
        NoteRecord shown = note;
        shown.content.clear(); // a hit comes without its content
        // The snippet surrounds the content match when there is one; a note found only by its
        // title shows the title instead.
        results.append({shown,
                        position >= 0 ? NotePlainText::snippetAroundMatch(plain, position, q.size()) : note.title,
                        titleHit});
    }
    return results;
}

int benchMain(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parseOptions(app.arguments(), "bench_note_search", out, 30);
    if (!options)
        return 2;
    const int iterations = options->iterations;
    // Keep freed heap between searches, as bench_accounting does (see README.md).
    applyAllocatorSettings(options->defaultMalloc);
    const Sizes sizes = sizesOf(options->smoke);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);
    // Counts deleted notes too, like noteCount, which includes them.
    const auto countNotes = [&db] {
        return db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM note_records")).first().value("n").toLongLong();
    };
    if (options->regenerate || countNotes() != sizes.noteCount) {
        QElapsedTimer timer;
        timer.start();
        generate(db, sizes);
        out << "Generated " << sizes.noteCount << " notes in " << timer.elapsed() << " ms at "
            << DatabaseHelper::databasePath() << "\n";
    }
    // Only active notes, the ones a search reads, are counted and measured here.
    const SqlRow held =
        db.rawQuery(QStringLiteral("SELECT COUNT(*) AS n, SUM(LENGTH(content)) AS chars FROM note_records "
                                   "WHERE is_deleted = 0"))
            .first();
    out << held.value("n").toLongLong() << " active notes, " << held.value("chars").toLongLong()
        << " characters of markdown\n";

    NoteService service;
    // Every timed call adds its result size to this volatile sink, so the compiler cannot drop the
    // work as unused.
    volatile qsizetype sink = 0;
    struct Case
    {
        QString name;
        std::function<void()> work;
        bool isSearch;
    };
    QList<Case> cases;
    // A common, a middling and a rare word, a two-word phrase, an English word typed
    // in capitals, the commonest single character, and a text found nowhere. Each
    // answer is first compared with the full scan's, record by record and snippet by
    // snippet.
    bool identical = true;
    // Each query is searched once untimed and checked against the full scan, then timed as its own
    // case with its hit count in the name; besides the queries named above the list has a
    // lower-case letter, a query with a trailing space and an English phrase.
    for (const QString &query :
         {QStringLiteral("今天"), QStringLiteral("爬山"), QStringLiteral("饺子"), QStringLiteral("基金收益"),
          QStringLiteral("BUDGET"), QStringLiteral("的"), QStringLiteral("zzqx"), QStringLiteral("天"),
          QStringLiteral("s"), QStringLiteral("重点 "), QStringLiteral("budget meeting")}) {
        const QList<NoteSearchResult> answer = service.searchNotes(query);
        // Any mismatch makes the program exit with 1, whatever the timings.
        if (answer != fullScanSearch(query)) {
            out << "search \"" << query << "\" differs from the full scan\n";
            identical = false;
        }
        // The lambda holds the query by value but the service and the sink by reference; both live
        // until benchMain returns.
        cases.append({QStringLiteral("search \"%1\" (%2 hits)").arg(query).arg(answer.size()),
                      [&service, &sink, query] { sink = sink + service.searchNotes(query).size(); }, true});
    }
    out << "Every search answers exactly what the full scan answers: " << (identical ? "yes" : "NO") << "\n";
    // The part cases have isSearch false: they show where a search's time goes and are never held
    // to targetMs.
    cases.append({QStringLiteral("part: index read, \"今天\""),
                  [&sink] { sink = sink + NoteDao::getActiveNotesMatching(QStringLiteral("今天"))->size(); }, false});
    cases.append({QStringLiteral("part: index read, \"基金收益\""),
                  [&sink] { sink = sink + NoteDao::getActiveNotesMatching(QStringLiteral("基金收益"))->size(); },
                  false});
    cases.append({QStringLiteral("part: narrowing read, \"基金收益\""),
                  [&sink] {
                      const QString q = QStringLiteral("基金收益");
                      // The narrowing read is given the query, the link marker "](" and the
                      // characters necessaryCharacters derives from the query; the "zzqx" case
                      // shows its cost when nothing matches.
                      sink = sink + NoteDao::getActiveNotesContainingText(q, QStringLiteral("]("),
                                                                          NotePlainText::necessaryCharacters(q))
                                        .size();
                  },
                  false});
    cases.append({QStringLiteral("part: narrowing read, \"zzqx\""),
                  [&sink] {
                      const QString q = QStringLiteral("zzqx");
                      sink = sink + NoteDao::getActiveNotesContainingText(q, QStringLiteral("]("),
                                                                          NotePlainText::necessaryCharacters(q))
                                        .size();
                  },
                  false});
    cases.append({QStringLiteral("part: rows of every active note"),
                  [&sink, &db] {
                      // The bare table query for active rows, newest update first, timed beside
                      // the next case's full load of the same notes.
                      sink = sink +
                             db.query(QStringLiteral("note_records"), {.where = QStringLiteral("is_deleted = ?"),
                                                                       .whereArgs = {qint64(0)},
                                                                       .orderBy = QStringLiteral("updated_at DESC")})
                                 .size();
                  },
                  false});
    cases.append({QStringLiteral("part: load every active note"),
                  [&sink] { sink = sink + NoteDao::getAllActiveNotes().size(); }, false});
    // Loaded once, outside timing, so the following case times only the markdown reduction and the
    // lower-casing.
    const QList<NoteRecord> notes = NoteDao::getAllActiveNotes();
    cases.append({QStringLiteral("part: plain text and lower case of all"),
                  [&sink, &notes] {
                      for (const auto &note : notes)
                          sink = sink + NotePlainText::toLower(NotePlainText::fromMarkdown(note.content)).size();
                  },
                  false});

    out << "\nThread CPU time per call in ms (min / median / p95) over " << iterations << " runs\n";
    bool allPass = true;
    for (const Case &c : cases) {
        const Timing t = measure(iterations, c.work);
        // A part case always passes; a search passes when its median is under targetMs.
        const bool pass = !c.isSearch || t.medianMs < targetMs;
        allPass = allPass && pass;
        // Names are left-aligned in a 44-character field so the timings line up.
        out << qSetFieldWidth(44) << Qt::left << c.name << qSetFieldWidth(0) << "  " << timingText(t) << "  "
            << (c.isSearch ? (pass ? "ok" : "OVER") : "") << "\n";
    }
    out << "\nTarget: a search's median under " << targetMs << " ms. " << (allPass ? "Met." : "Missed.") << "\n";

    // The notes screen searches on the worker read path: the UI thread only starts the
    // read and applies its hits.
    QList<WorkerLoad> loads;
    // Each worker call builds its own NoteService.
    for (const QString &query : {QStringLiteral("今天"), QStringLiteral("的"), QStringLiteral("zzqx")})
        loads.append(
            {QStringLiteral("search \"%1\"").arg(query), [query] { return NoteService().searchNotes(query).size(); }});
    const bool uiPass = reportWorkerLoads(out, iterations, loads, 44);
    out << "\nTarget: the UI thread's share of a search under " << frameBudgetMs << " ms. "
        << (uiPass ? "Met." : "Missed.") << "\n";

    // A bill saved while the heaviest search reads: WAL lets it through at once.
    const qint64 book = AccountingDao().createAccountBook(QStringLiteral("bench")).id;
    const BillCategory category = firstBuiltIn(true);
    out << "\n";
    reportWriteDuringRead(
        out, std::min(iterations, 10), QStringLiteral("one bill saved during search \"的\""),
        [] { NoteService().searchNotes(QStringLiteral("的")); },
        [book, category] {
            AccountingDao().createBillRecord(book, category.id, category.name, category.icon, 12.5, category.isExpense,
                                             std::nullopt);
        });
    out << "(alone, the same insert takes about a millisecond: one fsync'd transaction)\n";
    out.flush();
    DatabaseHelper::close();
    // A search that answers other than the full scan is a fault, judged under --smoke too.
    return identical ? exitCode(options->smoke, allPass && uiPass) : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_note_search", benchMain, argc, argv);
}
