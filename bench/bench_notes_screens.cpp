// The notes screens' share of the UI thread: a reload of a group holding 10,000 notes
// and 200 child groups, a keystroke of the search that answers 10,000 hits, and the
// editor's autosave of a 200 KB note; beside them the worker's reads and their SQL
// floor. See README.md.

#include "app/pages/notes/note_edit_page_model.h"
#include "app/pages/notes/notes_page_model.h"
#include "bench_support.h"
#include "database/dao/note_dao.h"
#include "domain/note/note_service.h"
#include "ui/editor/note_text_document_adapter.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// The fullest group: its own notes, its child groups with their notes; and the size
// of the large note the editor saves.
struct Sizes
{
    // Notes placed directly in the root group. The reload below waits for notesInGroup +
    // childGroups rows, so each child group counts as one row there.
    int notesInGroup;
    int childGroups;
    // The stored note total is notesInGroup + childGroups * notesPerChild, which is the count
    // checked before reseeding.
    int notesPerChild;
    // A UTF-8 byte target: bigNote stops at the first length that reaches or passes it.
    qsizetype bigNoteBytes;
};

// 10,000 notes and 200 child groups of 20 notes, a 200 KB note; under --smoke a small
// one of the same shape.
Sizes sizesOf(bool smoke)
{
    // The full run seeds 10,000 + 200 * 20 = 14,000 notes. The smoke run seeds 300 + 10 * 5 = 350
    // notes and uses a 20 KB note.
    return smoke ? Sizes{300, 10, 5, 20 * 1024} : Sizes{10'000, 200, 20, 200 * 1024};
}

// Every note gets the same markdown. QString::arg replaces both %1 markers with i, so notes differ
// only in that number.
QString body(int i)
{
    return QStringLiteral(
               "## 第 %1 篇\n\n今天的 plan 是整理 **预算** 和 *旅行* 安排，记得看 [天气](https://example.com/%1)。\n\n"
               "- 牛奶\n- 面包\n- [x] 鸡蛋\n\n> 慢慢来，比较快。\n\n计划之外的事情也写下来：周末去公园跑步，"
               "晚上读书一小时，给朋友回信。")
        .arg(i);
}

// A large note as people write them: headings, paragraphs, short lists.
QString bigNote(qsizetype bytes)
{
    QStringList lines;
    int i = 0;
    // Each pass re-joins and re-encodes the whole text to measure its byte size. The result
    // therefore reaches `bytes` and overshoots by at most one section of eight lines.
    while (lines.join(QLatin1Char('\n')).toUtf8().size() < bytes) {
        lines << QStringLiteral("## 第 %1 节").arg(i) << QString()
              << QStringLiteral("今天记录 **重要** 的事情 %1，还有 *一些* `代码` 和 [链接](https://example.com/%1)。")
                     .arg(i)
              << QString() << QStringLiteral("- 第一项") << QStringLiteral("- [x] 第二项") << QStringLiteral("  - 嵌套")
              << QString();
        ++i;
    }
    // Joined the same way the loop measured it, so the returned text has the measured size.
    return lines.join(QLatin1Char('\n'));
}

// Thread CPU time of the UI thread from `start` until `done` holds: what posting the
// work and applying its answer cost it (the worker's time is on another thread).
Timing uiShare(int iterations, const std::function<void()> &start, const std::function<bool()> &done)
{
    // Each iteration posts the work and then blocks in the event loop until done() holds.
    // WaitForMoreEvents sleeps between events rather than spinning, so the wait adds little
    // UI-thread CPU.
    return measure(iterations, [&] {
        start();
        // done() is checked before any events are processed, so work that finishes inside start()
        // costs no loop pass.
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
}

int benchMain(int argc, char **argv)
{
    // Must be set before the QGuiApplication on the next line is built, so the benchmark runs
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const auto options = parseOptions(app.arguments(), "bench_notes_screens", out, 20);
    // Bad arguments end the run with exit code 2 before any database is opened.
    if (!options)
        return 2;
    applyAllocatorSettings(options->defaultMalloc);
    QTemporaryDir temporary;
    AppDatabase &db = openDatabase(*options, temporary);

    // The fullest group: 10,000 notes of its own and 200 child groups of 20 notes each.
    const Sizes sizes = sizesOf(options->smoke);
    const int notesInGroup = sizes.notesInGroup;
    const int childGroups = sizes.childGroups;
    const int notesPerChild = sizes.notesPerChild;
    // Reseeds on request or when the stored note count does not match this run's shape. For
    // example, switching between a smoke and a full run changes the expected count from 350 to
    // 14,000.
    if (options->regenerate ||
        count(db, QStringLiteral("note_records")) != notesInGroup + childGroups * notesPerChild) {
        // Notes are removed before groups, so no note is left pointing at a deleted group.
        db.execute(QStringLiteral("DELETE FROM note_records"));
        db.execute(QStringLiteral("DELETE FROM note_groups"));
        // All seeding runs in one transaction.
        db.transaction([&](AppDatabase &tx) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // The root group gets no parent_group_id, which is how the query after seeding finds
            // it again.
            const qint64 full =
                tx.insert(QStringLiteral("note_groups"), {{QStringLiteral("name"), QStringLiteral("全部")},
                                                          {QStringLiteral("created_at"), now},
                                                          {QStringLiteral("updated_at"), now}});
            for (int g = 0; g < childGroups; ++g) {
                const qint64 child = tx.insert(QStringLiteral("note_groups"),
                                               {{QStringLiteral("name"), QStringLiteral("分组 %1").arg(g)},
                                                {QStringLiteral("parent_group_id"), full},
                                                {QStringLiteral("created_at"), now + g},
                                                {QStringLiteral("updated_at"), now}});
                // updated_at is now - n, so within a group note 0 is the newest. This matches the
                // ORDER BY updated_at DESC in the floor queries.
                for (int n = 0; n < notesPerChild; ++n)
                    tx.insert(QStringLiteral("note_records"),
                              {{QStringLiteral("group_id"), child},
                               {QStringLiteral("title"), QStringLiteral("子笔记 %1-%2").arg(g).arg(n)},
                               {QStringLiteral("content"), body(n)},
                               {QStringLiteral("created_at"), now},
                               {QStringLiteral("updated_at"), now - n}});
            }
            for (int n = 0; n < notesInGroup; ++n)
                tx.insert(QStringLiteral("note_records"), {{QStringLiteral("group_id"), full},
                                                           {QStringLiteral("title"), QStringLiteral("笔记 %1").arg(n)},
                                                           {QStringLiteral("content"), body(n)},
                                                           {QStringLiteral("created_at"), now},
                                                           {QStringLiteral("updated_at"), now - n}});
        });
    }
    // Takes the first group without a parent, the root seeded above.
    const qint64 full = db.rawQuery(QStringLiteral("SELECT id FROM note_groups WHERE parent_group_id IS NULL"))
                            .first()
                            .value(QStringLiteral("id"))
                            .toLongLong();
    QList<qint64> children;
    for (const SqlRow &row :
         db.rawQuery(QStringLiteral("SELECT id FROM note_groups WHERE parent_group_id = ?"), {full}))
        children.append(row.value(QStringLiteral("id")).toLongLong());

    // A second connection to the same file, used to run the floor SQL without the DAO.
    DirectSql direct(DatabaseHelper::databasePath());
    // volatile keeps the compiler from discarding the results each timed call adds in.
    volatile double sink = 0;
    QStringList marks;
    // One placeholder per child group for the IN list. With 200 children, marks joins to 200 "?"
    // separated by commas.
    for (qsizetype i = 0; i < children.size(); ++i)
        marks << QStringLiteral("?");
    QVariantList childArgs;
    for (const qint64 id : children)
        childArgs.append(id);
    // The child ids come first, then 0 for is_deleted = ?. This is the same order as the
    // placeholders in the counts query.
    QVariantList countArgs = childArgs;
    countArgs.append(0);

    // The worker's reads, beside the same SQL in sqlite3.
    const QList<Comparison> reads{
        {QStringLiteral("note rows of the group (no content, 10,000)"),
         [&] { sink = sink + double(NoteDao::getNoteSummaries(full).size()); },
         [&] {
             // The same columns as the summaries read, without content.
             sink =
                 sink + direct.run(QStringLiteral("SELECT id, group_id, title, created_at, updated_at, is_pinned, "
                                                  "is_deleted FROM note_records WHERE group_id = ? AND is_deleted = ? "
                                                  "ORDER BY is_pinned DESC, updated_at DESC"),
                                   {full, 0});
         }},
        {QStringLiteral("note counts of 200 child groups (one query)"),
         [&] { sink = sink + double(NoteDao::getGroupNoteCounts(children).size()); },
         [&] {
             sink =
                 sink + direct.run(QStringLiteral("SELECT group_id, COUNT(*) AS cnt FROM note_records WHERE group_id "
                                                  "IN (%1) AND is_deleted = ? GROUP BY group_id")
                                       .arg(marks.join(QLatin1Char(','))),
                                   countArgs);
         }},
    };
    // Only these reads count toward the exit code. The "before" results below are printed and
    // discarded.
    const bool readsPass = reportComparisons(out, options->iterations, reads, {});
    // What the screen read before, for comparison only.
    const QList<Comparison> before{
        {QStringLiteral("note rows with content (before)"),
         [&] { sink = sink + double(NoteDao::getNotes(full).size()); },
         [&] {
             sink = sink + direct.run(QStringLiteral("SELECT * FROM note_records WHERE group_id = ? AND is_deleted = ? "
                                                     "ORDER BY is_pinned DESC, updated_at DESC"),
                                      {full, 0});
         }},
        {QStringLiteral("note counts, one query per group (before)"),
         [&] {
             for (const qint64 id : children)
                 sink = sink + double(NoteDao::getGroupNoteCount(id));
         },
         [&] {
             for (const qint64 id : children)
                 sink = sink + direct.run(QStringLiteral("SELECT COUNT(*) AS cnt FROM note_records WHERE group_id = ? "
                                                         "AND is_deleted = ?"),
                                          {id, 0});
         }},
    };
    (void)reportComparisons(out, options->iterations, before, {});

    // The UI thread's share.
    NotesPageModel page;
    // Building the page starts its first load. Waiting for it means the first timed reload does
    // not overlap it.
    while (page.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A reload is done when loading has ended and the list holds notes plus child groups, e.g.
    // 10,000 + 200 = 10,200 rows.
    const Timing reload = uiShare(
        options->iterations, [&] { page.enterGroup(full); },
        [&] { return !page.loading() && page.rows()->rowCount() == notesInGroup + childGroups; });
    int keystroke = 0;
    const Timing keystrokeShare = uiShare(
        options->iterations,
        [&] {
            // Clearing first makes each iteration a fresh search. The two terms alternate so
            // consecutive searches differ.
            page.clearSearch();
            // keystroke 1 gives "plan" and keystroke 2 gives the other term. After an odd number
            // of iterations, the last search was therefore "plan".
            page.searchChangedByUser(++keystroke % 2 ? QStringLiteral("plan") : QStringLiteral("今天"));
        },
        [&] { return !page.searchLoading(); });
    // Read after the loop, so this is the hit count of whichever term ran last.
    const int hits = page.searchResults()->rowCount();
    // Runs the search on this thread so its thread CPU stands for the worker's cost.
    const Timing worker = measure(
        options->iterations, [&] { sink = sink + double(NoteService().searchNotes(QStringLiteral("plan")).size()); });
    QList<NoteSearchResult> answer = NoteService().searchNotes(QStringLiteral("plan"));
    NoteSearchListModel model;
    const AppLocalizations texts = AppLocalizations::load(AppLanguage::simplifiedChinese);
    // The answer and the texts are prepared outside the timing, so only setResults is measured.
    const Timing apply = measure(options->iterations, [&] { model.setResults(answer, 0, texts); });

    // The editor's autosave of a 200 KB note: export and markdown, then the write.
    const NoteRecord note = NoteDao::createNote(QStringLiteral("大笔记"), std::nullopt);
    // Replaces the new note's content with the large markdown before the editor opens it.
    NoteDao::updateNote(note.id, bigNote(sizes.bigNoteBytes));
    QTextDocument document;
    NoteEditPageModel editor;
    editor.setTextDocument(&document);
    // Opening the note starts the load that the loop below waits for.
    editor.setNoteId(note.id);
    // A note this large is read into the editor on a worker.
    while (!editor.loaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    editor.enterEditMode();
    // What the autosave after an edit costs the UI thread before the worker writes the
    // markdown: copying out the blocks changed since the last save.
    (void)NoteTextDocumentAdapter::exportDocument(&document);
    NoteDocument copied;
    Timing exportAfterEdit;
    {
        QList<double> samples;
        for (int i = 0; i < options->iterations; ++i) {
            QTextCursor cursor(&document);
            // Inserting at the midpoint each iteration grows the document by one character per
            // iteration.
            cursor.setPosition(document.characterCount() / 2);
            cursor.insertText(QStringLiteral("x"));
            // Only the export is timed, not the insert before it.
            const double start = threadCpuMs();
            copied = NoteTextDocumentAdapter::exportDocument(&document);
            samples.append(threadCpuMs() - start);
        }
        std::sort(samples.begin(), samples.end());
        // Reports min, median at index size/2, and p95 at index size*95/100 clamped to the last
        // sample. With 20 samples these are indices 0, 10 and 19; with one sample all three are
        // index 0.
        exportAfterEdit = {samples.first(), samples.at(samples.size() / 2),
                           samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
    }
    QString markdown;
    // Keeps the last markdown so the SQL write below stores real content.
    const Timing exportAndWrite = measure(options->iterations, [&] { markdown = editor.currentMarkdown(); });
    const Timing sqlWrite =
        measure(options->iterations, [&] { NoteDao::updateNote(note.id, markdown, QStringLiteral("大笔记")); });
    const Timing wholeSave = measure(options->iterations, [&] {
        // Toggling the title between "a" and "b" gives every save a change to write.
        editor.editTitle(editor.title() == QLatin1String("a") ? QStringLiteral("b") : QStringLiteral("a"));
        editor.save();
    });

    out << "\nUI thread CPU ms (min / median / p95) over " << options->iterations << " runs\n";
    auto row = [&](const QString &name, const Timing &t) {
        // Pads names to 56 columns so the timings line up.
        out << "  " << name.leftJustified(56) << timingText(t) << "\n";
    };
    row(QStringLiteral("reload of the group: post the read and apply 10,200 rows"), reload);
    row(QStringLiteral("keystroke: post the search and apply %1 hits").arg(hits), keystrokeShare);
    row(QStringLiteral("  of which applying %1 hits to the model").arg(answer.size()), apply);
    row(QStringLiteral("search on the worker (\"plan\", thread CPU there)"), worker);
    row(QStringLiteral("autosave, 200 KB: export after an edit (UI thread)"), exportAfterEdit);
    row(QStringLiteral("save, 200 KB: export and markdown (%1 bytes)").arg(markdown.toUtf8().size()), exportAndWrite);
    row(QStringLiteral("autosave, 200 KB: the SQL write"), sqlWrite);
    row(QStringLiteral("save, 200 KB: the whole save on the UI thread"), wholeSave);
    // Only the reload and keystroke medians are held to the frame budget. The other rows are
    // reported only.
    const bool uiPass = reload.medianMs < frameBudgetMs && keystrokeShare.medianMs < frameBudgetMs;
    out << "\nUI-thread targets (reload and keystroke under " << frameBudgetMs
        << " ms): " << (uiPass ? "met" : "MISSED") << "\n";
    out.flush();
    // readsPass and uiPass together decide success; exitCode also gets the smoke flag.
    return exitCode(options->smoke, readsPass && uiPass);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_notes_screens", benchMain, argc, argv);
}
