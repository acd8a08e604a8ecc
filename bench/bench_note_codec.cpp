// Times the note editor's codec stages on a 5 KB and a 200 KB note. See README.md.

#include "app/pages/notes/note_edit_page_model.h"
#include "bench_support.h"
#include "ui/editor/note_markdown_codec.h"
#include "ui/editor/note_text_document_adapter.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

using namespace tarnu;
using namespace tarnu::bench;

namespace {

// A note of `lines` source lines: headings, paragraphs with emphasis, links and code, short
// lists (a third of the lines, two to four items, some nested or ticked), quotations and
// code blocks, separated by empty lines as people write them.
QString makeNote(int lines)
{
    QStringList out;
    int i = 0;
    while (out.size() < lines) {
        switch (i % 6) {
        case 0:
            out << QStringLiteral("## 第 %1 节 Section").arg(i);
            break;
        case 1:
        case 4:
            out << QStringLiteral(
                       "今天记录 **重要** 的事情 %1, with *some* `code` and a [link](https://example.com/%1).")
                       .arg(i);
            break;
        case 2:
        case 3: {
            const int items = 2 + i % 3;
            for (int k = 0; k < items; ++k) {
                if (k == 1 && i % 2)
                    out << QStringLiteral("  - nested item %1").arg(k);
                else if (i % 5 == 0)
                    out << QStringLiteral("- [%1] task %2")
                               .arg(k % 2 ? QStringLiteral("x") : QStringLiteral(" "))
                               .arg(k);
                else if (i % 3 == 0)
                    out << QStringLiteral("1. step %1 ~~old~~ new").arg(k);
                else
                    out << QStringLiteral("- item %1 **b**").arg(k);
            }
            break;
        }
        case 5:
            if (i % 4 == 1)
                out << QStringLiteral("```") << QStringLiteral("int x = %1;").arg(i) << QStringLiteral("```");
            else
                out << QStringLiteral("> 引用 quote %1").arg(i);
            break;
        }
        out << QString();
        ++i;
    }
    return out.join(QLatin1Char('\n'));
}

QString makeNoteOfSize(qsizetype bytes)
{
    int lines = 10;
    QString note = makeNote(lines);
    while (note.toUtf8().size() < bytes) {
        lines += 10;
        note = makeNote(lines);
    }
    return note;
}

void parseOnly(const QByteArray &utf8)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_FOOTNOTES);
    for (const char *name : {"table", "strikethrough", "autolink", "tasklist"})
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *root = cmark_parser_finish(parser);
    cmark_node_free(root);
    cmark_parser_free(parser);
}

struct Figures
{
    QString name;
    qsizetype bytes = 0;
    qsizetype lines = 0;
    Timing parse, read, load, loadLaidOut, slice, sliced, exported, exportedAfterEdit, write, total;
};

// Like measure(), with `setup` run untimed before each timed `work`.
Timing measureAfter(int iterations, const std::function<void()> &setup, const std::function<void()> &work)
{
    setup();
    work();
    QList<double> samples;
    for (int i = 0; i < iterations; ++i) {
        setup();
        const double start = threadCpuMs();
        work();
        samples.append(threadCpuMs() - start);
    }
    std::sort(samples.begin(), samples.end());
    return {samples.first(), samples.at(samples.size() / 2),
            samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
}

Figures run(const QString &name, const QString &markdown, int iterations)
{
    Figures f;
    f.name = name;
    const QByteArray utf8 = markdown.toUtf8();
    f.bytes = utf8.size();
    f.lines = markdown.count(QLatin1Char('\n')) + 1;
    f.parse = measure(iterations, [&] { parseOnly(utf8); });
    NoteDocument document;
    f.read = measure(iterations, [&] { document = NoteMarkdownCodec::markdownToDocument(markdown); });
    QTextDocument text;
    text.setTextWidth(800);
    f.load = measure(iterations, [&] { NoteTextDocumentAdapter::load(&text, document); });
    // The editor's document has a layout, which lays out every block the load adds, as
    // the text item asks for the document's size.
    {
        QTextDocument editor;
        editor.setTextWidth(800);
        (void)editor.documentLayout();
        f.loadLaidOut = measure(iterations, [&] {
            NoteTextDocumentAdapter::load(&editor, document);
            (void)editor.size();
        });
    }
    // A large note goes into the editor a slice of lines per event-loop turn: each
    // slice is built and laid out alone. The costliest slice of each load, and all.
    {
        QTextDocument editor;
        editor.setTextWidth(800);
        (void)editor.documentLayout();
        QList<double> worst;
        QList<double> all;
        for (int i = 0; i <= iterations; ++i) {
            double costliest = 0;
            double sum = 0;
            NoteTextDocumentLoader loader(&editor, document);
            bool done = false;
            while (!done) {
                const double start = threadCpuMs();
                done = loader.loadLines(NoteEditPageModel::linesPerSlice);
                (void)editor.size();
                const double spent = threadCpuMs() - start;
                costliest = std::max(costliest, spent);
                sum += spent;
            }
            if (i > 0) { // the first warms up
                worst.append(costliest);
                all.append(sum);
            }
        }
        const auto timing = [](QList<double> samples) -> Timing {
            std::sort(samples.begin(), samples.end());
            return {samples.first(), samples.at(samples.size() / 2),
                    samples.at(std::min<qsizetype>(samples.size() - 1, samples.size() * 95 / 100))};
        };
        f.slice = timing(worst);
        f.sliced = timing(all);
    }
    NoteDocument back;
    // The first save after opening reads every block; later ones only the blocks changed
    // since (here one letter typed in the middle of the note before each save).
    f.exported = measureAfter(
        iterations, [&] { NoteTextDocumentAdapter::load(&text, document); },
        [&] { back = NoteTextDocumentAdapter::exportDocument(&text); });
    f.exportedAfterEdit = measureAfter(
        iterations,
        [&] {
            QTextCursor cursor(&text);
            cursor.setPosition(text.characterCount() / 2);
            cursor.insertText(QStringLiteral("x"));
        },
        [&] { back = NoteTextDocumentAdapter::exportDocument(&text); });
    QString written;
    f.write = measure(iterations, [&] { written = NoteMarkdownCodec::markdownFromDocument(back); });
    f.total = measure(iterations, [&] {
        QTextDocument editor;
        NoteTextDocumentAdapter::load(&editor, NoteMarkdownCodec::markdownToDocument(markdown));
        (void)NoteMarkdownCodec::markdownFromDocument(NoteTextDocumentAdapter::exportDocument(&editor));
    });
    return f;
}

int benchMain(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    const auto options = parseOptions(app.arguments(), "bench_note_codec", out, 30);
    if (!options)
        return 2;
    applyAllocatorSettings(options->defaultMalloc);

    // Under --smoke the large note is a tenth of its size: enough to be loaded in slices.
    const int largeKb = options->smoke ? 20 : 200;
    const QList<Figures> notes = {
        run(QStringLiteral("5 KB note"), makeNoteOfSize(5 * 1024), options->iterations),
        run(QStringLiteral("%1 KB note").arg(largeKb), makeNoteOfSize(largeKb * 1024), options->iterations)};
    out << "thread CPU ms, min / median / p95, " << options->iterations << " runs; "
        << allocatorDescription(options->defaultMalloc) << "\n";
    bool ok = true;
    for (const Figures &f : notes) {
        out << "\n" << f.name << " (" << f.bytes << " bytes, " << f.lines << " lines)\n";
        const QList<std::pair<QString, Timing>> rows = {
            {QStringLiteral("parser alone (floor)"), f.parse},
            {QStringLiteral("markdownToDocument (parse + walk)"), f.read},
            {QStringLiteral("QTextDocument build (load)"), f.load},
            {QStringLiteral("load + layout (the editor's document)"), f.loadLaidOut},
            {QStringLiteral("  in slices: the costliest slice"), f.slice},
            {QStringLiteral("  in slices: all of them"), f.sliced},
            {QStringLiteral("export, first after opening"), f.exported},
            {QStringLiteral("export after an edit"), f.exportedAfterEdit},
            {QStringLiteral("markdownFromDocument (write)"), f.write},
            {QStringLiteral("all: read, load, export, write"), f.total},
        };
        for (const auto &[label, timing] : rows)
            out << "  " << label.leftJustified(38) << timingText(timing) << "\n";
        out << "  " << QStringLiteral("walk (read minus parser)").leftJustified(38)
            << QString::number(f.read.medianMs - f.parse.medianMs, 'f', 2) << " median\n";
    }
    // The editor reads and writes the markdown of a large note on a worker: its UI thread
    // pays for building the text document when it opens the note, and for copying the
    // document out when it saves.
    const Figures &large = notes.last();
    const Figures &smallNote = notes.first();
    out << "\nUI thread of the editor, " << large.name << " (median)\n"
        << "  open: build the text document          " << QString::number(large.load.medianMs, 'f', 2) << " ms\n"
        << "  open: the same with its layout         " << QString::number(large.loadLaidOut.medianMs, 'f', 2) << " ms\n"
        << "  open: in slices, the costliest one     " << QString::number(large.slice.medianMs, 'f', 2) << " ms\n"
        << "  save: copy the document out, first    " << QString::number(large.exported.medianMs, 'f', 2) << " ms\n"
        << "  save: copy it out after an edit        " << QString::number(large.exportedAfterEdit.medianMs, 'f', 2)
        << " ms\n";
    const bool small = smallNote.total.medianMs < 2.0;
    const bool largeUi = large.slice.medianMs < frameBudgetMs && large.exportedAfterEdit.medianMs < frameBudgetMs;
    const bool largeTotal = large.total.medianMs < 60.0;
    ok = ok && small;
    out << "\n5 KB note in all under 2 ms: " << (small ? "yes" : "NO") << "\n"
        << "200 KB note, open and save each under " << frameBudgetMs << " ms of UI thread: " << (largeUi ? "yes" : "NO")
        << "\n"
        << "200 KB note in all under 60 ms: " << (largeTotal ? "yes" : "NO") << "\n";
    out.flush();
    return exitCode(options->smoke, ok);
}

} // namespace

int main(int argc, char *argv[])
{
    return tarnu::bench::runReportingErrors("bench_note_codec", benchMain, argc, argv);
}
