/*
 * Exercises the note edit page model against a temporary database, driving it the way the page
 * does. Notes are created and filled through the DAO, an Editor pairs a real text document with
 * the model, and each test edits the document or calls model actions before checking the model's
 * flags, the stored row and the exported document. Autosave is deterministic: a FakeTimer fires
 * its callback only when a test advances its clock, and ScopedClock ties stored timestamps to that
 * same clock. Saves that run on a worker are awaited through the saveFinished signal, and
 * asynchronous work such as sliced loading and picture relayout is awaited with QTRY macros. A
 * process-wide text catalogue is installed before any test so the model's user-facing strings
 * resolve to the expected localized text.
 */
#include "app/pages/notes/note_edit_page_model.h"
#include "core/clock.h"
#include "database/dao/note_dao.h"
#include "support/temp_database.h"
#include "ui/editor/note_markdown_codec.h"
#include "ui/editor/note_text_document_adapter.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "ui/l10n/text_catalogue.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

using namespace tarnu;

namespace {

// Fixed epoch-millisecond base added to the fake timer's clock, so stored update stamps can be
// compared exactly.
constexpr qint64 base = 1772337600000; // 2026-03-01 12:00 in Shanghai

// An autosave timer on a hand-driven clock.
class FakeTimer final : public AutosaveTimer
{
public:
    // Arms a single pending shot measured from the fake clock; a later start replaces both the due
    // time and the callback, which is how each keystroke pushes the autosave back.
    void start(int ms, std::function<void()> fire) override
    {
        due = now + ms;
        m_fire = std::move(fire);
    }
    // A due time of -1 means disarmed, and isActive reads the same sentinel.
    void stop() override { due = -1; }
    bool isActive() const override { return due >= 0; }
    // Moves the fake clock forward and fires at most once per call, however far the step passes
    // the due time. The shot is disarmed before the callback runs, so the callback may start the
    // timer again.
    void advance(qint64 ms)
    {
        now += ms;
        if (due >= 0 && now >= due) {
            due = -1;
            // The callback is copied first because a restart inside it assigns m_fire, which would
            // otherwise destroy the std::function that is still running.
            auto fire = m_fire;
            fire();
        }
    }

    // Milliseconds since the Editor was built; tests add it to base to build the ScopedClock's
    // time.
    qint64 now = 0;
    qint64 due = -1;

private:
    std::function<void()> m_fire;
};

// Holds one page's worth of state. Members are destroyed in reverse order, so the model goes
// before the document it watches.
struct Editor
{
    QTextDocument document;
    NoteEditPageModel model;
    // Non-owning view of the timer the model owns, kept so tests can advance it; it stays valid
    // for the Editor's lifetime.
    FakeTimer *timer = nullptr;

    explicit Editor(qint64 noteId)
    {
        // The timer is installed before the note id is set, because setting the id loads the note
        // straight away, as the checks right after construction show.
        auto fake = std::make_unique<FakeTimer>();
        timer = fake.get();
        model.setAutosaveTimer(std::move(fake));
        // A text document reports changes once it has a layout, as the editor's has.
        (void)document.documentLayout();
        // Attaching the document before the id lets the load triggered by setNoteId fill it, as
        // the block counts checked right after construction show.
        model.setTextDocument(&document);
        model.setNoteId(noteId);
    }

    // Appends text at the end of the document as one edit, acting like keystrokes; it goes through
    // the document, so the model sees a content change.
    void type(const QString &text)
    {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
};

} // namespace

// Each slot runs as a separate test, and each one that touches notes makes its own TempDatabase,
// so no test sees another's rows.
class TestNoteEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<LanguageController> m_language;
    // Declared after the language controller it is built from, so it is destroyed before that
    // controller.
    std::unique_ptr<TextCatalogue> m_catalogue;

private slots:
    // Installs the catalogue as the process-wide instance before any test, since the model's
    // button, error and message texts are looked up through it.
    void initTestCase()
    {
        m_language = std::make_unique<LanguageController>(LanguageService());
        m_catalogue = std::make_unique<TextCatalogue>(m_language.get());
        TextCatalogue::setInstance(m_catalogue.get());
    }
    // Clears the global pointer while the catalogue still exists, before the unique_ptrs release
    // it.
    void cleanupTestCase() { TextCatalogue::setInstance(nullptr); }

    void opensTheNoteByIdInReadingMode()
    {
        // The temporary database is live for this scope, and the NoteDao calls below use it.
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("购物"), std::nullopt);
        NoteDao::updateNote(note.id, QStringLiteral("# 清单\n\n- 牛奶"));
        Editor editor(note.id);
        QVERIFY(editor.model.loaded());
        QCOMPARE(editor.model.title(), QStringLiteral("购物"));
        QVERIFY(!editor.model.editing());
        QVERIFY(!editor.model.changed());
        QVERIFY(!editor.model.contentEmpty());
        QCOMPARE(editor.model.editButtonText(), QStringLiteral("编辑"));
        // A heading and one list item: the blank line between them separates the blocks rather
        // than becoming a block of its own.
        QCOMPARE(editor.document.blockCount(), 2);
        // Loading is not an undoable edit, so the first undo cannot wipe the note.
        QVERIFY(!editor.document.isUndoAvailable());
        QCOMPARE(editor.model.currentMarkdown(), QStringLiteral("# 清单\n\n- 牛奶"));

        // The empty note shows the prompt; a missing note an error without retry.
        const NoteRecord empty = NoteDao::createNote(QStringLiteral("空"), std::nullopt);
        Editor blank(empty.id);
        QVERIFY(blank.model.contentEmpty());
        // An id 100 past one just created has no row, so the model reports it missing instead of
        // loaded.
        Editor gone(empty.id + 100);
        QVERIFY(!gone.model.loaded());
        QVERIFY(gone.model.missing());
        QCOMPARE(gone.model.errorText(), QStringLiteral("这篇笔记已不存在"));
    }

    // Builds a note large enough to cross both size thresholds, so the model parses it away from
    // the main thread and inserts it in slices.
    void largeNoteArrivesInSlices()
    {
        test::TempDatabase temp;
        // Lists that run across the slices, nested, numbered and ticked, between paragraphs.
        QStringList lines;
        // Each of the 40 sections adds 4 heading and paragraph lines, 40 list lines, a blank, 30
        // numbered steps and another blank: 76 lines, 3040 in all.
        for (int i = 0; i < 40; ++i) {
            lines << QStringLiteral("## 第 %1 节").arg(i) << QString()
                  << QStringLiteral("今天 **重要** 的事 %1，带 [链接](https://x.com/%1)。").arg(i) << QString();
            // With k % 7 == 3 the line is a nested bullet (k = 3, 10, 17, 24, 31, 38); every other
            // line is a task, ticked for odd k.
            for (int k = 0; k < 40; ++k)
                lines << (k % 7 == 3 ? QStringLiteral("  - 子项 %1").arg(k)
                                     : QStringLiteral("- [%1] 任务 %2").arg(k % 2 ? 'x' : ' ').arg(k));
            lines << QString();
            for (int k = 0; k < 30; ++k)
                lines << QStringLiteral("1. 步骤 %1").arg(k);
            lines << QString();
        }
        const QString markdown = lines.join(QLatin1Char('\n'));
        // Guards the test's premise: if the thresholds grew past this note, the test would no
        // longer cover the sliced path.
        QVERIFY(markdown.size() >= NoteEditPageModel::workerContentSize);
        QVERIFY(lines.size() > 3 * NoteEditPageModel::linesPerSlice);
        const NoteRecord note = NoteDao::createNote(QStringLiteral("长"), std::nullopt);
        NoteDao::updateNote(note.id, markdown);

        Editor editor(note.id);
        QSignalSpy edits(&editor.document, &QTextDocument::contentsChange);
        // Nothing can be edited before the whole note is in.
        QVERIFY(!editor.model.loaded());
        // Asked for while loading, edit mode is refused rather than queued, as the check below
        // shows.
        editor.model.enterEditMode();
        QVERIFY(!editor.model.editing());
        // Slices arrive over several event-loop turns, so this waits and spins the loop for up to
        // 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(editor.model.loaded(), 20000);
        QVERIFY(edits.count() > 2); // built over several turns of the event loop

        // The same text document as one load at once, lists and all.
        QTextDocument whole;
        // A reference document loaded in one go; the sliced load must match it exactly.
        NoteTextDocumentAdapter::load(&whole, NoteMarkdownCodec::markdownToDocument(markdown));
        QCOMPARE(NoteTextDocumentAdapter::exportDocument(&editor.document),
                 NoteTextDocumentAdapter::exportDocument(&whole));
        QCOMPARE(editor.document.blockCount(), whole.blockCount());
        // Maps each block to the index of its list in order of first appearance, or -1 outside any
        // list, so two documents are compared by how their blocks are grouped rather than by list
        // pointers. For example, two items in one list, then a paragraph, then an item in another
        // list give 0, 0, -1, 1.
        const auto listShape = [](const QTextDocument &document) {
            QList<int> shape;
            QList<QTextList *> seen;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                QTextList *list = block.textList();
                if (list && !seen.contains(list))
                    seen << list;
                shape << (list ? int(seen.indexOf(list)) : -1);
            }
            return shape;
        };
        QCOMPARE(listShape(editor.document), listShape(whole));
        // Neither the slices nor their assembly leave undo steps or a changed flag behind.
        QVERIFY(!editor.document.isUndoAvailable());
        QVERIFY(!editor.model.changed());
        // The expected text is a decode and re-encode round trip, because the codec normalises the
        // hand-written markdown.
        QCOMPARE(editor.model.currentMarkdown(),
                 NoteMarkdownCodec::markdownFromDocument(NoteMarkdownCodec::markdownToDocument(markdown)));
        editor.model.enterEditMode();
        QVERIFY(editor.model.editing());
    }

    void loadingAndLookChangesMarkNothing()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        // Font, resource, width and layout changes alter only how the document looks, not its
        // text; none of them may mark the note changed or start the autosave.
        NoteDao::updateNote(note.id, QStringLiteral("text ![image](https://x.com/p.png)"));
        Editor editor(note.id);
        QFont font = editor.document.defaultFont();
        font.setPixelSize(30);
        editor.document.setDefaultFont(font);
        editor.document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("note-image:x")),
                                    QImage(4, 4, QImage::Format_RGB32));
        editor.document.setTextWidth(321);
        (void)editor.document.size();
        // A second load of the same note must also leave it unchanged.
        editor.model.load();
        QVERIFY(!editor.model.changed());
        QVERIFY(!editor.timer->isActive());
    }

    void picturesFollowTheEditorWidthUntilEdited()
    {
        test::TempDatabase temp;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        // The image is wider than any width set below, so the shown width is the model's limit
        // rather than the picture's own size.
        QImage wide(1000, 100, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        QVERIFY(wide.save(path));
        const NoteRecord note = NoteDao::createNote(QStringLiteral("p"), std::nullopt);
        NoteDao::updateNote(note.id, QStringLiteral("![image](%1)").arg(path));
        Editor editor(note.id);
        // Reads the width stored on the image format of the first fragment of the first block,
        // where the single picture sits.
        auto pictureWidth = [&] {
            return editor.document.begin().begin().fragment().charFormat().toImageFormat().width();
        };
        // With no width given yet, the picture is shown at 600.
        QCOMPARE(pictureWidth(), 600.0);
        editor.model.setImageWidth(300);
        // Relayout happens later on the event loop, hence the polling compare.
        QTRY_COMPARE(pictureWidth(), 300.0);
        QVERIFY(!editor.model.changed());
        // While editing, the document is left alone.
        editor.model.enterEditMode();
        // Typing in edit mode puts the note in the state where width changes must not touch the
        // document.
        editor.type(QStringLiteral("x"));
        editor.model.setImageWidth(500);
        // A marker: a second editor told the same width after it has redrawn its picture,
        // so the first one's relayout has come round too.
        Editor marker(note.id);
        marker.model.setImageWidth(500);
        QTRY_COMPARE(marker.document.begin().begin().fragment().charFormat().toImageFormat().width(), 500.0);
        // The marker has redrawn, so the first editor has had its turn and kept 300.
        QCOMPARE(pictureWidth(), 300.0);
    }

    void typingSavesThreeSecondsAfterTheLastKey()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        // Stored stamps read the fake clock, so updatedAt follows the timer instead of wall time.
        ScopedClock clock([&editor] { return base + editor.timer->now; });
        editor.model.enterEditMode();
        QVERIFY(editor.model.editing());
        // In edit mode with nothing changed yet, the button offers to finish.
        QCOMPARE(editor.model.editButtonText(), QStringLiteral("完成"));
        // A key every 250 ms for 10 s: no save while typing.
        for (int i = 0; i < 40; ++i) {
            // Each key restarts the three-second shot. The last key lands at 9750 ms, so the save
            // is due at 12750 ms.
            editor.type(QStringLiteral("x"));
            QVERIFY(editor.model.changed());
            editor.timer->advance(250);
            QVERIFY2(editor.model.changed(), "saved while typing");
        }
        // Once the note has changed, the button offers to save instead.
        QCOMPARE(editor.model.editButtonText(), QStringLiteral("保存"));
        // The loop ended at 10000 ms; 2749 more reach 12749 ms, one short of due.
        editor.timer->advance(2749);
        QVERIFY(editor.model.changed());
        QSignalSpy finished(&editor.model, &NoteEditPageModel::saveFinished);
        // This millisecond reaches 12750 ms and fires the save.
        editor.timer->advance(1);
        // The markdown is written on a worker; the row when it is back.
        QVERIFY(editor.model.saving());
        // wait spins the event loop until the worker's result comes back.
        QVERIFY(finished.wait());
        // The first signal argument reports success.
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(!editor.model.changed());
        QVERIFY(editor.model.saved());
        const NoteRecord stored = *NoteDao::getNote(note.id);
        QCOMPARE(stored.content, QString(40, QLatin1Char('x')));
        // 12750 ms after the base is three seconds after the last key at 9750 ms.
        QCOMPARE(stored.updatedAt, base + 10000 + 2750);
        QVERIFY(!editor.timer->isActive());
    }

    void titleInReadingModeNeverAutosaves()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        // A title edit in reading mode still marks the note changed.
        editor.model.editTitle(QStringLiteral("b"));
        QVERIFY(editor.model.changed());
        // 5000 ms is past the three-second delay, yet nothing is written while not editing.
        editor.timer->advance(5000);
        QVERIFY(editor.model.changed());
        QCOMPARE(NoteDao::getNote(note.id)->title, QStringLiteral("a"));
        // The same text again is no change.
        NoteEditPageModel &model = editor.model;
        QSignalSpy titles(&model, &NoteEditPageModel::titleChanged);
        model.editTitle(QStringLiteral("b"));
        QCOMPARE(titles.count(), 0);
    }

    void doneWritesNothingAndSaveLeavesEditMode()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        // Stamp taken before any editing; a write would replace it with the clock set below.
        const qint64 stamped = NoteDao::getNote(note.id)->updatedAt;
        Editor editor(note.id);
        // A fixed clock far from the creation time, so any write would show in updatedAt.
        ScopedClock clock(base + 99999);
        // toggleEdit enters edit mode from reading and leaves it when editing; with nothing
        // changed, the second call writes nothing.
        editor.model.toggleEdit();
        QVERIFY(editor.model.editing());
        editor.model.toggleEdit();
        QVERIFY(!editor.model.editing());
        QCOMPARE(NoteDao::getNote(note.id)->updatedAt, stamped);
        QVERIFY(!editor.model.saved());

        // Clearing the title stores "无标题"; the field keeps what was typed.
        editor.model.toggleEdit();
        editor.type(QStringLiteral("body"));
        editor.model.editTitle(QStringLiteral("   "));
        QSignalSpy finished(&editor.model, &NoteEditPageModel::saveFinished);
        // Leaving edit mode with changes returns to reading at once and saves on a worker, so the
        // result is awaited through the signal.
        editor.model.toggleEdit();
        QVERIFY(!editor.model.editing());
        QVERIFY(finished.wait());
        QVERIFY(editor.model.saved());
        QCOMPARE(editor.model.title(), QStringLiteral("   "));
        QCOMPARE(NoteDao::getNote(note.id)->title, QStringLiteral("无标题"));
        QCOMPARE(NoteDao::getNote(note.id)->content, QStringLiteral("body"));
    }

    void editsDuringABackgroundSaveStayChanged()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        editor.model.enterEditMode();
        editor.type(QStringLiteral("first"));
        QSignalSpy finished(&editor.model, &NoteEditPageModel::saveFinished);
        // The save takes its snapshot of the text now, so later typing is not part of it.
        editor.model.saveInBackground();
        editor.type(QStringLiteral(" second")); // typed while the markdown is being written
        QVERIFY(finished.wait());
        // Only what existed when the save began was written.
        QCOMPARE(NoteDao::getNote(note.id)->content, QStringLiteral("first"));
        QVERIFY(editor.model.changed());
        // The edit made during the save keeps the note changed and the autosave shot armed.
        QVERIFY(editor.timer->isActive());
        // Advancing by the full delay fires that shot and starts a second save.
        editor.timer->advance(NoteEditPageModel::autosaveMs);
        QVERIFY(finished.wait());
        QCOMPARE(NoteDao::getNote(note.id)->content, QStringLiteral("first second"));
        QVERIFY(!editor.model.changed());
    }

    void deletedNoteFailsToSave()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        editor.model.enterEditMode();
        editor.type(QStringLiteral("lost?"));
        // The row vanishes under an open editor.
        NoteDao::deleteNote(note.id);
        QSignalSpy messages(&editor.model, &NoteEditPageModel::message);
        // save runs in the foreground and returns false when the row is gone.
        QVERIFY(!editor.model.save());
        QCOMPARE(messages.count(), 1);
        // A single message joins the save-failure prefix with the missing-note text.
        QCOMPARE(messages.first().first().toString(), QStringLiteral("保存失败: 这篇笔记已不存在"));
        // A failed save keeps the edits marked changed, so they are not treated as stored.
        QVERIFY(editor.model.changed());
        QVERIFY(!editor.model.saved());
        QVERIFY(!editor.model.saving());
    }

    void windowCloseSavesAChangedNoteInEitherMode()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        // Renamed in reading mode, where autosave never writes; saveOnClose must still write it.
        editor.model.editTitle(QStringLiteral("renamed"));
        // saveOnClose writes at once and reports success.
        QVERIFY(editor.model.saveOnClose());
        QCOMPARE(NoteDao::getNote(note.id)->title, QStringLiteral("renamed"));
        QVERIFY(!editor.model.changed());
        QVERIFY(editor.model.saveOnClose()); // nothing to save

        // A save that fails says so, and the window must not close on it.
        editor.model.editTitle(QStringLiteral("again"));
        NoteDao::deleteNote(note.id);
        // A failed write returns false, and the changed flag stays set.
        QVERIFY(!editor.model.saveOnClose());
        QVERIFY(editor.model.changed());
    }

    void enterOnAnEmptyItemLeavesTheList_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("enterAfter"); // the line whose end gets a new line, as Enter does
        // Start position of this block is handed to leaveEmptyListItem.
        QTest::addColumn<int>("line");
        // Whether leaveEmptyListItem reports that it acted.
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("expected");
        QTest::newRow("task at the top level") << "- [ ] a\n- [ ] b" << 0 << 1 << true << "- [ ] a\n- [ ] b";
        QTest::newRow("nested bullet steps out") << "- a\n  - b\n- c" << 1 << 2 << true << "- a\n  - b\n- \n- c";
        QTest::newRow("item with text") << "- a\n- b" << -1 << 1 << false << "- a\n- b";
        QTest::newRow("plain line") << "a\n\nb" << -1 << 0 << false << "a\n\nb";
    }
    void enterOnAnEmptyItemLeavesTheList()
    {
        QFETCH(QString, markdown);
        QFETCH(int, enterAfter);
        QFETCH(int, line);
        QFETCH(bool, left);
        QFETCH(QString, expected);
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("t"), std::nullopt);
        NoteDao::updateNote(note.id, markdown);
        Editor editor(note.id);
        editor.model.enterEditMode();
        if (enterAfter >= 0) {
            const QTextBlock block = editor.document.findBlockByNumber(enterAfter);
            QTextCursor cursor(&editor.document);
            // position plus length minus 1 is the end of the block's text, just before its
            // separator, where Enter would be pressed.
            cursor.setPosition(block.position() + block.length() - 1);
            cursor.insertBlock();
        }
        const bool wasChanged = editor.model.changed();
        QCOMPARE(editor.model.leaveEmptyListItem(editor.document.findBlockByNumber(line).position()), left);
        QCOMPARE(editor.model.currentMarkdown(), expected);
        // The rule marks the note changed only when it acts; otherwise the flag is whatever the
        // inserted line left.
        QCOMPARE(editor.model.changed(), wasChanged || left);
    }

    // Undo and redo as the page does them: the text area's own, then the cursor put where
    // the model says the step was made. Every Enter rule's step gives back the position of
    // that Enter on undo and where the rule left the cursor on redo.
    void enterRulesUndoToTheirPosition_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("position");
        // Title sits at 0 (length 6) and item1 at 6 (length 6), so 12 is the start of the empty
        // item.
        QTest::newRow("empty item leaves the list") << "# Title\n\n- item1\n- "
                                                    << "leave" << 12;
        // Title takes 0 to 5 and task a takes 6 to 7, so 8 starts the empty task.
        QTest::newRow("empty task leaves the list") << "# Title\n\n- [ ] a\n- [ ] \n- [ ] c"
                                                    << "leave" << 8;
        // a starts at 6 and b at 8, so 10 is the empty nested item.
        QTest::newRow("empty nested item steps out") << "# Title\n\n- a\n  - b\n  - \n- c"
                                                     << "leave" << 10;
        // The quote markers take no positions: a starts at 6 and the empty item at 8.
        QTest::newRow("empty quoted item leaves the list") << "# Title\n\n> - a\n> - "
                                                           << "leave" << 8;
        // done starts at 6 and is four letters long, so 10 is its end, where Enter is pressed.
        QTest::newRow("ticked task starts an unticked one") << "# Title\n\n- [x] done\n- [ ] b"
                                                            << "task" << 10;
        // intro takes 0 to 5 and Title starts at 6, so 11 is the heading's end.
        QTest::newRow("heading ends") << "intro\n\n# Title\n\nmore"
                                      << "heading" << 11;
        // more takes 0 to 4, and the quoted blank line makes no block, so Title starts at 5 and
        // ends at 10.
        QTest::newRow("heading in a quotation ends") << "> more\n>\n> ## Title"
                                                     << "heading" << 10;
    }
    void enterRulesUndoToTheirPosition()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, rule);
        QFETCH(int, position);
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("t"), std::nullopt);
        NoteDao::updateNote(note.id, markdown);
        Editor editor(note.id);
        editor.model.enterEditMode();
        // The stored text and the lines: a new empty line is not written.
        const auto state = [&editor] {
            return editor.model.currentMarkdown() + QStringLiteral("\n/ lines: ") +
                   QString::number(editor.document.blockCount());
        };
        const QString before = state();
        // For leave, the cursor stays where it was; the other rules return where they put it, and
        // a negative value fails the check below.
        int after = position;
        if (rule == QLatin1String("leave"))
            QVERIFY(editor.model.leaveEmptyListItem(position));
        else if (rule == QLatin1String("task"))
            after = editor.model.continueTaskList(position);
        else
            after = editor.model.startBodyAfterHeading(position);
        QVERIFY(after >= 0);
        const QString done = state();
        // Each rule must change the stored text or the block count.
        QVERIFY(done != before);

        QTextCursor cursor(&editor.document);
        cursor.setPosition(after);
        // takeRestoredCursor hands over a position recorded for the step just undone or redone, or
        // a negative value when there is none; it is applied on top of the document's own cursor
        // move.
        const auto restore = [&editor, &cursor] {
            if (const int restored = editor.model.takeRestoredCursor(); restored >= 0)
                cursor.setPosition(restored);
        };
        // Undo must give back the text, the lines and the position of the Enter.
        editor.document.undo(&cursor);
        restore();
        QCOMPARE(state(), before);
        QCOMPARE(cursor.position(), position);
        // Redo must give back the rule's result and the place where it left the cursor.
        editor.document.redo(&cursor);
        restore();
        QCOMPARE(state(), done);
        QCOMPARE(cursor.position(), after);
    }

    // beginLeave succeeds only once until endLeave, so a second leave while one is running is
    // refused.
    void leaveGuardRunsOnce()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("a"), std::nullopt);
        Editor editor(note.id);
        QVERIFY(editor.model.beginLeave());
        QVERIFY(!editor.model.beginLeave());
        editor.model.endLeave();
        QVERIFY(editor.model.beginLeave());
    }

    void toolbarActionsSurviveSaveAndReopen_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("expected");
        // start and end are document positions, and 0 to 5 covers hello.
        QTest::newRow("bold") << "hello world"
                              << "bold" << 0 << 5 << "**hello** world";
        QTest::newRow("bold again removes") << "**hello** world"
                                            << "bold" << 0 << 5 << "hello world";
        QTest::newRow("italic") << "hello world"
                                << "italic" << 6 << 11 << "hello *world*";
        QTest::newRow("strike") << "hello world"
                                << "strike" << 0 << 11 << "~~hello world~~";
        // 0 to 1 covers only a, so the existing code span is untouched.
        QTest::newRow("code") << "a `b` c"
                              << "code" << 0 << 1 << "`a` `b` c";
        // Clear drops both the inline styles and the heading level.
        QTest::newRow("clear") << "## **a** *b*"
                               << "clear" << 0 << 3 << "a b";
        // The heading level is read after the h, so h0 below means normal text.
        QTest::newRow("heading 1") << "title\n\nbody"
                                   << "h1" << 0 << 0 << "# title\n\nbody";
        // A selection from 0 to 3 reaches into the second paragraph, so both lines get the
        // heading.
        QTest::newRow("heading 3 over two lines") << "a\n\nb"
                                                  << "h3" << 0 << 3 << "### a\n\n### b";
        QTest::newRow("normal") << "## a"
                                << "h0" << 0 << 0 << "a";
        // The two paragraphs become items of one list, so the blank line between them goes.
        QTest::newRow("numbered list") << "a\n\nb"
                                       << "ordered" << 0 << 3 << "1. a\n1. b";
        QTest::newRow("bullet list") << "a"
                                     << "bullet" << 0 << 0 << "- a";
        QTest::newRow("bullet off") << "- a"
                                    << "bullet" << 0 << 0 << "a";
        QTest::newRow("check list") << "a\n\nb"
                                    << "checklist" << 0 << 3 << "- [ ] a\n- [ ] b";
        QTest::newRow("tick a task") << "- [ ] a"
                                     << "tick" << 0 << 0 << "- [x] a";
        // 0 to 8 spans both lines of code, which are joined into one fenced block.
        QTest::newRow("code block") << "int a;\n\nint b;"
                                    << "codeblock" << 0 << 8 << "```\nint a;\nint b;\n```";
        QTest::newRow("quote") << "a\n\nb"
                               << "quote" << 0 << 3 << "> a\n>\n> b";
        // The URL contains a space, so the written link wraps it in angle brackets.
        QTest::newRow("link") << "see here"
                              << "link" << 4 << 8 << "see [here](<https://x.com/a b>)";
        QTest::newRow("link removed") << "see [here](x)"
                                      << "unlink" << 4 << 8 << "see here";
        // Inserted at position 1, the end of a; the file need not exist.
        QTest::newRow("image") << "a"
                               << "image" << 1 << 1 << "a![image](/tmp/none.png)";
        // The text item ticks a box clicked right on it by changing the marker alone.
        QTest::newRow("box ticked by the text item") << "- [ ] a\n- [x] b"
                                                     << "marker" << 0 << 0 << "- [x] a\n- [x] b";
        // Position 2 falls in the second task, which is ticked and becomes unticked.
        QTest::newRow("box unticked by the text item") << "- [ ] a\n- [x] b"
                                                       << "marker" << 2 << 2 << "- [ ] a\n- [ ] b";
        // A letter typed over another: same length, same formats, other text.
        QTest::newRow("letter replaced") << "**abc** d"
                                         << "retype" << 1 << 2 << "**azc** d";
    }
    void toolbarActionsSurviveSaveAndReopen()
    {
        QFETCH(QString, initial);
        QFETCH(QString, action);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, expected);
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("t"), std::nullopt);
        NoteDao::updateNote(note.id, initial);
        // Document exported after the save, later compared with what a fresh editor loads.
        NoteDocument formatted;
        {
            // Scoped so this editor is gone before the note is reopened.
            Editor editor(note.id);
            editor.model.enterEditMode();
            NoteEditPageModel &m = editor.model;
            // Every block exported once: the save after the action reads again only what it changed.
            (void)m.currentMarkdown();
            if (action == QLatin1String("marker")) {
                // Changes the checkbox marker directly on the block, as the text item does on a
                // click.
                QTextCursor cursor(editor.document.findBlock(start));
                QTextBlockFormat format = cursor.blockFormat();
                format.setMarker(format.marker() == QTextBlockFormat::MarkerType::Checked
                                     ? QTextBlockFormat::MarkerType::Unchecked
                                     : QTextBlockFormat::MarkerType::Checked);
                cursor.setBlockFormat(format);
            } else if (action == QLatin1String("retype")) {
                QTextCursor cursor(&editor.document);
                cursor.setPosition(start);
                cursor.setPosition(end, QTextCursor::KeepAnchor);
                cursor.insertText(QStringLiteral("z"));
            } else if (action == QLatin1String("bold") || action == QLatin1String("italic") ||
                       action == QLatin1String("strike") || action == QLatin1String("code"))
                m.toggleInline(action, start, end);
            else if (action == QLatin1String("clear"))
                m.clearFormatting(start, end);
            else if (action.startsWith(QLatin1Char('h')))
                m.setHeading(action.mid(1).toInt(), start, end);
            else if (action == QLatin1String("ordered") || action == QLatin1String("bullet") ||
                     action == QLatin1String("checklist"))
                m.toggleList(action, start, end);
            else if (action == QLatin1String("tick"))
                m.toggleTask(start);
            else if (action == QLatin1String("codeblock"))
                m.toggleCodeBlock(start, end);
            else if (action == QLatin1String("quote"))
                m.toggleQuote(start, end);
            else if (action == QLatin1String("link"))
                m.setLink(start, end, QStringLiteral("https://x.com/a b"));
            else if (action == QLatin1String("unlink"))
                m.setLink(start, end, QString());
            else if (action == QLatin1String("image"))
                m.insertImage(start, QStringLiteral("/tmp/none.png"));
            // Every action, the direct document edits included, must mark the note changed.
            QVERIFY(m.changed());
            // Saves in the foreground so the row can be read right after.
            QVERIFY(m.save());
            formatted = NoteTextDocumentAdapter::exportDocument(&editor.document);
            // One undo step takes the action back.
            editor.document.undo();
            // Both sides go through the codec, so formatting normalisation does not count as a
            // difference.
            QCOMPARE(NoteMarkdownCodec::markdownFromDocument(NoteTextDocumentAdapter::exportDocument(&editor.document)),
                     NoteMarkdownCodec::markdownFromDocument(NoteMarkdownCodec::markdownToDocument(initial)));
        }
        // The row holds the action's result rather than the undone text, since only the explicit
        // save wrote to it.
        QCOMPARE(NoteDao::getNote(note.id)->content, expected);
        Editor reopened(note.id);
        // Reopening rebuilds exactly the document that was saved, formats included.
        QCOMPARE(NoteTextDocumentAdapter::exportDocument(&reopened.document), formatted);
    }

    void listsFollowTheirLines()
    {
        test::TempDatabase temp;
        const NoteRecord note = NoteDao::createNote(QStringLiteral("t"), std::nullopt);
        NoteDao::updateNote(note.id, QStringLiteral("1. a\n1. b\n1. c"));
        Editor editor(note.id);
        editor.model.enterEditMode();
        // The middle line leaves the list: the others stay numbered in lists of their own.
        const int middle = editor.document.findBlockByNumber(1).position();
        // Toggling ordered on a line already in a numbered list takes that line out.
        editor.model.toggleList(QStringLiteral("ordered"), middle, middle);
        const QTextBlock a = editor.document.findBlockByNumber(0);
        const QTextBlock b = a.next();
        const QTextBlock c = b.next();
        QVERIFY(a.textList());
        QVERIFY(!b.textList());
        QVERIFY(c.textList());
        // a and c end up in two separate lists, not one list with a gap.
        QVERIFY(a.textList() != c.textList());
        // Separate lists are written with blank lines between them, and each starts again at 1.
        QCOMPARE(editor.model.currentMarkdown(), QStringLiteral("1. a\n\nb\n\n1. c"));
    }

    // The rows allow web and mail links, with the scheme matched regardless of case, and refuse
    // every other target.
    void openableLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("http") << "http://example.com" << true;
        QTest::newRow("https upper case") << "HTTPS://example.com" << true;
        QTest::newRow("mailto") << "mailto:a@b.c" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "notes/a.md" << false;
        QTest::newRow("windows path") << "C:\\a.exe" << false;
    }
    void openableLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        // A static check, so no database or editor is needed.
        QCOMPARE(NoteEditPageModel::isOpenableLink(url), openable);
    }
};

// Creates the application object that the text documents and signal waits need, then runs every
// slot.
QTEST_MAIN(TestNoteEditor)
#include "tst_note_editor.moc"
