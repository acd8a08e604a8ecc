/*
 * Drives the note editing page. It reads a note by id, fills a QTextDocument from its markdown,
 * keeps reading and editing modes apart, tracks edits, autosaves and saves, and applies formatting
 * commands from the screen and its keys. A load runs load, then loadDocument, then either
 * applyDocument (small notes, at once) or a worker parse followed by applyDocumentInSlices and
 * loadNextSlice, and ends in documentApplied, which connects contentsChange so that only later
 * edits call markChanged. A save runs markChanged, scheduleAutosave, saveInBackground (markdown
 * built on a worker) and writeSaved, or save() in one go. Generation counters drop stale worker
 * results, and every formatting command runs inside editStep.
 */
#include "app/pages/notes/note_edit_page_model.h"

#include "core/error_reporting.h"
#include "core/logging.h"
#include "database/dao/note_dao.h"
#include "domain/note/note_service.h"
#include "ui/editor/note_markdown_codec.h"
#include "ui/editor/note_text_document_adapter.h"
#include "ui/l10n/text_catalogue.h"

#include <QAbstractUndoItem>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>

namespace tarnu {

namespace {

// A single-shot QTimer behind the AutosaveTimer interface.
class QtAutosaveTimer final : public AutosaveTimer
{
public:
    QtAutosaveTimer() { m_timer.setSingleShot(true); }
    void start(int ms, std::function<void()> fire) override
    {
        // Each start first drops the connection to the previous callback. A restart therefore
        // replaces the pending callback rather than adding a second one that would also fire.
        QObject::disconnect(m_connection);
        m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Starts a line of `line`'s kind after the cursor's block, keeping the block's list;
// returns where the cursor then stands.
int insertLineAfter(QTextCursor &cursor, const NoteAttributes &line, int imageWidth)
{
    NoteEditorStyle style;
    style.imageWidth = imageWidth;
    QTextBlockFormat format = NoteTextDocumentAdapter::blockFormat(line, style);
    // The new block takes the object index of the cursor's block, so it joins the same list
    // object; relist then brings the document's lists in line.
    format.setObjectIndex(cursor.block().blockFormat().objectIndex());
    cursor.insertBlock(format, NoteTextDocumentAdapter::charFormat({}, line, style));
    NoteTextDocumentAdapter::relist(cursor.document());
    return cursor.position();
}

// Part of each of the editor's undo steps: the cursor's place before and after the step.
// The document itself gives none back for a change of formats alone (an empty item that
// leaves its list), and for other steps that of the cursor the step was begun with.
class CursorUndoItem final : public QAbstractUndoItem
{
public:
    // The slot is shared with the model through a shared_ptr, so an item kept on the document's
    // undo stack still writes to live memory.
    CursorUndoItem(std::shared_ptr<int> restored, int before, int after)
        : m_restored(std::move(restored))
        , m_before(before)
        , m_after(after)
    {}
    // Undo and redo only record a place; the model hands it out through takeRestoredCursor.
    void undo() override { *m_restored = m_before; }
    void redo() override { *m_restored = m_after; }

private:
    std::shared_ptr<int> m_restored;
    int m_before;
    int m_after;
};

} // namespace

NoteEditPageModel::NoteEditPageModel(QObject *parent)
    : QObject(parent)
    , m_timer(std::make_unique<QtAutosaveTimer>())
{
    m_relayout.setSingleShot(true);
    // A 150 ms single shot: a run of width changes leads to a single reload, 150 ms after the last
    // one.
    m_relayout.setInterval(150);
    connect(&m_relayout, &QTimer::timeout, this, [this] {
        // Only in reading mode: a reload would move the cursor and clear the undo steps.
        if (!m_changed && !m_editing && m_loaded)
            loadDocument();
    });
    // A change of the catalogue re-emits stateChanged, so texts such as editButtonText are read
    // again in the new language.
    if (auto *catalogue = TextCatalogue::instance())
        connect(catalogue, &TextCatalogue::changed, this, &NoteEditPageModel::stateChanged);
}

NoteEditPageModel::~NoteEditPageModel()
{
    // The timer is stopped first, since its pending callback captures this.
    m_timer->stop();
    disconnect(m_contentConnection);
}

QString NoteEditPageModel::text(const char *key) const
{
    // The key is its own fallback: with no catalogue or no entry, the key itself is shown, e.g.
    // "save".
    const QString name = QString::fromLatin1(key);
    if (auto *catalogue = TextCatalogue::instance())
        return catalogue->catalogue().s(name, name);
    return name;
}

QString NoteEditPageModel::editButtonText() const
{
    if (!m_editing)
        return text("edit");
    // Three states: reading shows "edit", editing without changes shows "done", and editing with
    // changes shows "save".
    return m_changed ? text("save") : text("done");
}

void NoteEditPageModel::setNoteId(qint64 id)
{
    if (id == m_noteId)
        return;
    m_noteId = id;
    emit noteIdChanged();
    // A new id reads the note again; setting the same id does nothing, so it never re-reads.
    load();
}

void NoteEditPageModel::setDocument(QQuickTextDocument *document)
{
    if (document == m_quickDocument)
        return;
    m_quickDocument = document;
    emit documentChanged();
    loadDocument();
}

void NoteEditPageModel::setTextDocument(QTextDocument *document)
{
    // There is no equality check here, so each call reloads. A plain document set here takes
    // precedence over the quick one in textDocument().
    m_plainDocument = document;
    loadDocument();
}

QTextDocument *NoteEditPageModel::textDocument() const
{
    if (m_plainDocument)
        return m_plainDocument;
    return m_quickDocument ? m_quickDocument->textDocument() : nullptr;
}

void NoteEditPageModel::setImageWidth(int width)
{
    // Zero or negative widths are ignored, and so is the current width.
    if (width == m_imageWidth || width <= 0)
        return;
    m_imageWidth = width;
    emit imageWidthChanged();
    // Pictures were scaled to the width the editor had when the note was read: once the
    // width settles, the note is drawn again.
    if (m_hasImages)
        m_relayout.start();
}

void NoteEditPageModel::setAutosaveTimer(std::unique_ptr<AutosaveTimer> timer)
{
    m_timer->stop();
    m_timer = std::move(timer);
}

void NoteEditPageModel::load()
{
    // An id of zero or less loads nothing and leaves the current state as it is.
    if (m_noteId <= 0)
        return;
    // The flags are reset first, so a failure below leaves loaded false and leaves the error text
    // for the page.
    m_loaded = false;
    m_missing = false;
    m_errorText.clear();
    try {
        // The browser's rows carry no content: the note is read fresh by its id.
        const std::optional<NoteRecord> note = NoteDao::getNote(m_noteId);
        if (!note) {
            m_missing = true;
            m_errorText = text("noteNoLongerExists");
        } else {
            m_content = note->content;
            m_title = note->title;
            m_loaded = true;
            emit titleChanged();
        }
    } catch (...) {
        const QString reason = tarnu::errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NoteEditPage.load] Failed:" << reason;
        m_errorText = text("loadFailed");
    }
    emit stateChanged();
    loadDocument();
}

void NoteEditPageModel::loadDocument()
{
    // Dropping the loader stops any load in slices that is still running: its next loadNextSlice
    // finds no loader and returns.
    m_loader.reset();
    QTextDocument *target = textDocument();
    if (!m_loaded || !target)
        return;
    // The generation moves on with every load, small ones included, so the result of an earlier
    // large load is ignored when it arrives later.
    const quint64 generation = ++m_loadGeneration;
    if (m_content.size() < workerContentSize) {
        m_documentPending = false;
        applyDocument(NoteMarkdownCodec::markdownToDocument(m_content));
        return;
    }
    // A large note is read into the editor document on a worker; the screen shows it
    // when the newest read is back (nothing can be edited or saved before).
    const bool wasPending = m_documentPending;
    m_documentPending = true;
    // stateChanged fires only on entering the pending state, not again for a newer worker while
    // one is already pending.
    if (!wasPending)
        emit stateChanged();
    auto *watcher = new QFutureWatcher<NoteDocument>(this);
    // Several workers may run at once after quick reloads; only the result of the newest is
    // applied. The watcher is deleted later either way.
    connect(watcher, &QFutureWatcher<NoteDocument>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_loadGeneration)
            return;
        applyDocumentInSlices(watcher->result(), generation);
    });
    // The worker gets its own copy of the content, so m_content may change on the main thread
    // while the worker reads.
    const QString content = m_content;
    watcher->setFuture(QtConcurrent::run([content] { return NoteMarkdownCodec::markdownToDocument(content); }));
}

NoteEditorStyle NoteEditPageModel::prepareApply(const NoteDocument &document)
{
    // The document is replaced: its edits are not the user's until it is in.
    disconnect(m_contentConnection);
    // m_hasImages decides whether later width changes schedule a reload through m_relayout.
    m_hasImages = std::any_of(document.cbegin(), document.cend(), [](const NoteOp &op) { return op.isImage(); });
    NoteEditorStyle style;
    style.imageWidth = m_imageWidth;
    return style;
}

void NoteEditPageModel::applyDocument(const NoteDocument &document)
{
    QTextDocument *target = textDocument();
    if (!target)
        return;
    const NoteEditorStyle style = prepareApply(document);
    // m_applying makes the content handler ignore changes that the load itself makes.
    m_applying = true;
    NoteTextDocumentAdapter::load(target, document, style);
    m_applying = false;
    documentApplied();
}

void NoteEditPageModel::applyDocumentInSlices(const NoteDocument &document, quint64 generation)
{
    QTextDocument *target = textDocument();
    if (!target)
        return;
    const NoteEditorStyle style = prepareApply(document);
    m_applying = true;
    // Building the loader may already touch the document, so it is guarded like a load.
    m_loader = std::make_unique<NoteTextDocumentLoader>(target, document, style);
    m_applying = false;
    loadNextSlice(generation);
}

void NoteEditPageModel::loadNextSlice(quint64 generation)
{
    // A newer load, or another text document, replaced this one.
    if (generation != m_loadGeneration || !m_loader || !textDocument())
        return;
    m_applying = true;
    // Each pass loads at most linesPerSlice lines, so a note of five times that many takes five
    // passes. The next pass is queued with a zero timer, which lets the event loop paint and take
    // input between passes.
    const bool complete = m_loader->loadLines(linesPerSlice);
    m_applying = false;
    if (!complete) {
        QTimer::singleShot(0, this, [this, generation] { loadNextSlice(generation); });
        return;
    }
    m_loader.reset();
    m_documentPending = false;
    documentApplied();
}

void NoteEditPageModel::documentApplied()
{
    // Runs once the whole document is in, for loads at once and in slices alike. The content
    // handler is connected only here, so nothing loaded so far counts as an edit.
    refreshContentEmpty();
    connectDocument();
    emit stateChanged();
}

void NoteEditPageModel::connectDocument()
{
    QTextDocument *target = textDocument();
    if (!target)
        return;
    // Only edits count: the load is done, and a new font, theme or arriving picture
    // changes no content.
    m_contentConnection = connect(target, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (m_applying || (removed == 0 && added == 0))
            return;
        markChanged();
    });
}

void NoteEditPageModel::editTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
    markChanged();
}

void NoteEditPageModel::markChanged()
{
    // An edit while a save runs is flagged, so writeSaved keeps m_changed true and schedules
    // another save.
    if (m_saving)
        m_editedDuringSave = true;
    if (!m_changed) {
        m_changed = true;
        emit stateChanged();
    }
    scheduleAutosave();
}

void NoteEditPageModel::scheduleAutosave()
{
    // Each edit restarts the timer, so the autosave fires autosaveMs after the last edit. The
    // callback checks again, because leaving edit mode or a save in between may have settled the
    // changes.
    m_timer->start(autosaveMs, [this] {
        if (m_changed && m_editing)
            saveInBackground();
    });
}

void NoteEditPageModel::refreshContentEmpty()
{
    QTextDocument *target = textDocument();
    // No document, or only whitespace, counts as empty.
    const bool empty = !target || target->toPlainText().trimmed().isEmpty();
    if (empty != m_contentEmpty) {
        m_contentEmpty = empty;
        emit stateChanged();
    }
}

QString NoteEditPageModel::currentMarkdown() const
{
    QTextDocument *target = textDocument();
    // Without a document, the markdown last loaded or saved stands.
    return target ? NoteMarkdownCodec::markdownFromDocument(NoteTextDocumentAdapter::exportDocument(target))
                  : m_content;
}

void NoteEditPageModel::saveInBackground()
{
    QTextDocument *target = textDocument();
    // A second background save is skipped while one runs. Its edits are not lost:
    // m_editedDuringSave leads writeSaved to schedule another save.
    if (m_saving || !loaded() || !target)
        return;
    m_saving = true;
    m_editedDuringSave = false;
    emit stateChanged();
    // The document is copied out as a value here; turning it into markdown, which for a
    // large note takes several frames, runs on a worker, and the write follows back here.
    const NoteDocument document = NoteTextDocumentAdapter::exportDocument(target);
    // The title is taken now. A title typed while the worker runs goes through markChanged, so it
    // is saved next time.
    const QString title = savedTitle();
    // save() moves this generation on to take over; the finished handler then returns without
    // writing.
    const quint64 generation = ++m_saveGeneration;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, title, generation] {
        watcher->deleteLater();
        if (generation != m_saveGeneration)
            return;
        writeSaved(watcher->result(), title);
    });
    watcher->setFuture(QtConcurrent::run([document] { return NoteMarkdownCodec::markdownFromDocument(document); }));
}

QString NoteEditPageModel::savedTitle() const
{
    const QString trimmed = m_title.trimmed();
    return trimmed.isEmpty() ? text("untitled") : trimmed;
}

bool NoteEditPageModel::writeSaved(const QString &markdown, const QString &title)
{
    bool ok = false;
    try {
        NoteService service;
        // false means no row was written, as the note no longer exists.
        if (!service.updateNote(m_noteId, markdown, title, NoteRecord::markdown)) {
            // Writing nothing is no success: the note was deleted meanwhile.
            emit message(QStringLiteral("保存失败: ") + text("noteNoLongerExists"));
        } else {
            m_content = markdown;
            m_saved = true;
            // Edits made while the markdown was being written wait for the next save.
            m_changed = m_editedDuringSave;
            ok = true;
        }
    } catch (...) {
        const QString reason = tarnu::errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NoteEditPage.save] Failed:" << reason;
        emit message(QStringLiteral("保存失败: ") + reason);
    }
    // Both flags are cleared on success and on failure, so a failed save never blocks the next
    // one.
    m_saving = false;
    m_editedDuringSave = false;
    emit stateChanged();
    // Only after a good save and only when edits arrived meanwhile: a new autosave is scheduled
    // for them.
    if (ok && m_changed)
        scheduleAutosave();
    emit saveFinished(ok);
    return ok;
}

bool NoteEditPageModel::save()
{
    if (!loaded())
        return false;
    // Moving the generation on makes the finished handler of the running worker return without
    // writing, so only this save is written.
    if (m_saving) {
        // A save on a worker is running: this one, which must answer now, supersedes it.
        ++m_saveGeneration;
        m_saving = false;
    }
    m_saving = true;
    m_editedDuringSave = false;
    emit stateChanged();
    QString markdown;
    try {
        // The markdown is built on the main thread, because this save must answer its caller at
        // once, e.g. when the page closes.
        markdown = currentMarkdown();
    } catch (...) {
        const QString reason = tarnu::errorText(std::current_exception());
        qCWarning(lcApp).noquote() << "[NoteEditPage.save] Failed:" << reason;
        emit message(QStringLiteral("保存失败: ") + reason);
        m_saving = false;
        emit stateChanged();
        emit saveFinished(false);
        return false;
    }
    return writeSaved(markdown, savedTitle());
}

void NoteEditPageModel::toggleEdit()
{
    // Ignored while a save runs, so the mode cannot change under it.
    if (m_saving)
        return;
    if (!m_editing) {
        enterEditMode();
        return;
    }
    // Leaving edit mode with changes starts a background save. The mode switches at once without
    // waiting for that save.
    if (m_changed)
        saveInBackground();
    m_editing = false;
    refreshContentEmpty();
    emit stateChanged();
}

void NoteEditPageModel::enterEditMode()
{
    if (m_editing || !loaded())
        return;
    m_editing = true;
    emit stateChanged();
    emit focusEditor();
}

bool NoteEditPageModel::beginLeave()
{
    // false when a leave is already under way, so a second close request does not start a second
    // one.
    if (m_leaving)
        return false;
    m_leaving = true;
    emit stateChanged();
    return true;
}

void NoteEditPageModel::endLeave()
{
    if (!m_leaving)
        return;
    m_leaving = false;
    emit stateChanged();
}

bool NoteEditPageModel::saveOnClose()
{
    // Nothing to save counts as success; otherwise the answer of a synchronous save is returned.
    return !m_changed || save();
}

template<typename Change> void NoteEditPageModel::changeLines(int start, int end, Change change)
{
    QTextDocument *target = textDocument();
    if (!target || !m_editing)
        return;
    // characterCount counts the final paragraph separator, so last is that separator's position: a
    // document "ab" has 3 characters and last 2. Clamping keeps both ends inside the document.
    const int last = std::max(0, target->characterCount() - 1);
    start = std::clamp(std::min(start, end), 0, last);
    end = std::clamp(std::max(start, end), 0, last);
    QList<QTextBlock> blocks;
    // Collects the blocks from the one holding start through the one holding end; the loop stops
    // at the first block that reaches past end.
    for (QTextBlock block = target->findBlock(start); block.isValid(); block = block.next()) {
        blocks.append(block);
        if (block.position() + block.length() > end)
            break;
    }
    QList<NoteAttributes> lines;
    for (const QTextBlock &block : blocks)
        lines.append(NoteTextDocumentAdapter::lineAttributes(block.blockFormat()));
    // change works on copies of the line attributes; they are written back to the blocks below, in
    // one undo step.
    change(lines);
    NoteEditorStyle style;
    style.imageWidth = m_imageWidth;
    editStep(target, end, [&](QTextCursor &) {
        for (qsizetype i = 0; i < blocks.size(); ++i)
            NoteTextDocumentAdapter::setLineAttributes(blocks[i], lines[i], style);
        NoteTextDocumentAdapter::relist(target);
        return end;
    });
}

template<typename Edit> int NoteEditPageModel::editStep(QTextDocument *document, int cursorBefore, Edit edit)
{
    // The step is begun where the editor's cursor stands: the document keeps that place too.
    QTextCursor cursor(document);
    // The cursor is clamped into the document before the step begins, so any position the caller
    // passes is accepted.
    cursor.setPosition(std::clamp(cursorBefore, 0, std::max(0, document->characterCount() - 1)));
    cursor.beginEditBlock();
    // The undo count before the edit shows afterwards whether the edit made a step at all.
    const int steps = document->availableUndoSteps();
    // Steps may nest (clearFormatting calls changeLines, which calls editStep again); only the
    // outermost adds a cursor item.
    const bool outermost = m_stepDepth++ == 0;
    const int cursorAfter = edit(cursor);
    --m_stepDepth;
    // No item is added when the edit made no undo step. It is appended before endEditBlock, so it
    // belongs to the same undo step as the edit.
    if (outermost && document->availableUndoSteps() > steps)
        document->appendUndoItem(new CursorUndoItem(m_restoredCursor, cursorBefore, cursorAfter));
    cursor.endEditBlock();
    return cursorAfter;
}

int NoteEditPageModel::takeRestoredCursor()
{
    // -1 means there is no place to restore. Reading resets the slot, so each place is used only
    // once.
    return std::exchange(*m_restoredCursor, -1);
}

void NoteEditPageModel::toggleInline(const QString &mark, int start, int end)
{
    QTextDocument *target = textDocument();
    if (!target || !m_editing)
        return;
    const int last = std::max(0, target->characterCount() - 1);
    start = std::clamp(start, 0, last);
    end = std::clamp(end, 0, last);
    if (start > end)
        std::swap(start, end);
    // After clamping and ordering, an empty range changes nothing.
    if (start == end)
        return;
    struct Piece
    {
        int start;
        int end;
        NoteAttributes attributes;
    };
    QList<Piece> pieces;
    for (QTextBlock block = target->findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            // Pictures are skipped; only text fragments inside the range take part, cut to the
            // range at both ends.
            if (from >= to || fragment.charFormat().isImageFormat())
                continue;
            pieces.append({from, to, NoteTextDocumentAdapter::inlineAttributes(fragment.charFormat())});
        }
    }
    // Any mark other than italic, strike or code toggles bold.
    auto flag = [&mark](NoteAttributes &attributes) -> bool & {
        if (mark == QLatin1String("italic"))
            return attributes.italic;
        if (mark == QLatin1String("strike"))
            return attributes.strike;
        if (mark == QLatin1String("code"))
            return attributes.code;
        return attributes.bold;
    };
    // When every piece has the mark, it is removed from all of them; otherwise it is added to all.
    // A half-bold selection becomes fully bold, and an empty list of pieces sets the mark nowhere.
    bool all = !pieces.isEmpty();
    for (Piece &piece : pieces)
        all = all && flag(piece.attributes);
    NoteEditorStyle style;
    editStep(target, end, [&](QTextCursor &) {
        for (Piece &piece : pieces) {
            flag(piece.attributes) = !all;
            NoteTextDocumentAdapter::setInlineAttributes(target, piece.start, piece.end, piece.attributes, style);
        }
        return end;
    });
}

void NoteEditPageModel::clearFormatting(int start, int end)
{
    QTextDocument *target = textDocument();
    if (!target || !m_editing)
        return;
    const int last = std::max(0, target->characterCount() - 1);
    start = std::clamp(std::min(start, end), 0, last);
    end = std::clamp(std::max(start, end), 0, last);
    // Pictures keep their format; text loses its marks.
    QList<std::pair<int, int>> pieces;
    // With start equal to end no pieces are collected, yet changeLines below still clears the line
    // of the block at start.
    for (QTextBlock block = target->findBlock(start); start < end && block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(start, fragment.position());
            const int b = std::min(end, fragment.position() + fragment.length());
            if (a < b && !fragment.charFormat().isImageFormat())
                pieces.append({a, b});
        }
    }
    editStep(target, end, [&](QTextCursor &) {
        for (const auto &[a, b] : pieces)
            NoteTextDocumentAdapter::setInlineAttributes(target, a, b, {});
        // The line attributes (heading, list, quote, code block) are cleared in the same undo step
        // as the marks.
        changeLines(start, end, [](QList<NoteAttributes> &lines) {
            for (NoteAttributes &line : lines)
                line = NoteAttributes();
        });
        return end;
    });
}

void NoteEditPageModel::setHeading(int level, int start, int end)
{
    changeLines(start, end, [level](QList<NoteAttributes> &lines) {
        for (NoteAttributes &line : lines) {
            // The level is clamped to 0 through 6, so 9 gives 6 and 0 makes a plain line. A
            // heading drops the line's list, indent and code block.
            line.header = std::clamp(level, 0, 6);
            if (line.header > 0) {
                line.list.clear();
                line.indent = 0;
                line.codeBlock = false;
            }
        }
    });
}

int NoteEditPageModel::headingAt(int position) const
{
    QTextDocument *target = textDocument();
    if (!target)
        return 0;
    return NoteTextDocumentAdapter::lineAttributes(target->findBlock(position).blockFormat()).header;
}

void NoteEditPageModel::toggleList(const QString &kind, int start, int end)
{
    const bool checklist = kind == QLatin1String("checklist");
    changeLines(start, end, [&](QList<NoteAttributes> &lines) {
        bool all = true;
        for (const NoteAttributes &line : lines) {
            // For a checklist, any task line counts whether ticked or not; for other kinds the
            // list name must match exactly.
            const bool same = checklist
                                  ? (line.list == QLatin1String("checked") || line.list == QLatin1String("unchecked"))
                                  : line.list == kind;
            // When every line already has the kind, the list is removed from all lines; otherwise
            // all of them get it.
            all = all && same;
        }
        for (NoteAttributes &line : lines) {
            if (all) {
                line.list.clear();
                line.indent = 0;
                continue;
            }
            const bool task = line.list == QLatin1String("checked") || line.list == QLatin1String("unchecked");
            // A checklist keeps the tick of existing tasks and adds other lines unticked; any
            // other kind replaces the list, and headings and code blocks are dropped.
            line.list = checklist ? (task ? line.list : QStringLiteral("unchecked")) : kind;
            line.header = 0;
            line.codeBlock = false;
        }
    });
}

void NoteEditPageModel::toggleCodeBlock(int start, int end)
{
    changeLines(start, end, [](QList<NoteAttributes> &lines) {
        bool all = true;
        for (const NoteAttributes &line : lines)
            all = all && line.codeBlock;
        for (NoteAttributes &line : lines) {
            // Either way, every other line attribute is cleared: a line becomes a plain code line
            // or a plain line.
            line = NoteAttributes();
            line.codeBlock = !all;
        }
    });
}

void NoteEditPageModel::toggleQuote(int start, int end)
{
    changeLines(start, end, [](QList<NoteAttributes> &lines) {
        bool all = true;
        for (const NoteAttributes &line : lines)
            all = all && line.blockquote;
        for (NoteAttributes &line : lines) {
            // A quote keeps headings but drops lists, indent and code blocks.
            line.blockquote = !all;
            if (line.blockquote) {
                line.list.clear();
                line.indent = 0;
                line.codeBlock = false;
            }
        }
    });
}

void NoteEditPageModel::setLink(int start, int end, const QString &target)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing)
        return;
    const int last = std::max(0, document->characterCount() - 1);
    start = std::clamp(std::min(start, end), 0, last);
    end = std::clamp(std::max(start, end), 0, last);
    const QString link = target.trimmed();
    editStep(document, end, [&](QTextCursor &) {
        int after = end;
        // With no selection and an empty address, nothing is inserted, and the loop below finds
        // nothing in the empty range.
        if (start == end && !link.isEmpty()) {
            // No selection: the address itself becomes the linked text.
            NoteAttributes attributes;
            attributes.link = link;
            QTextCursor cursor(document);
            cursor.setPosition(start);
            const NoteAttributes line = NoteTextDocumentAdapter::lineAttributes(cursor.block().blockFormat());
            cursor.insertText(link, NoteTextDocumentAdapter::charFormat(attributes, line));
            after = cursor.position();
        }
        struct Piece
        {
            int start;
            int end;
            NoteAttributes attributes;
        };
        QList<Piece> pieces;
        for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int a = std::max(start, fragment.position());
                const int b = std::min(end, fragment.position() + fragment.length());
                if (a >= b || fragment.charFormat().isImageFormat())
                    continue;
                NoteAttributes attributes = NoteTextDocumentAdapter::inlineAttributes(fragment.charFormat());
                // An empty address removes the link from the range; the fragments' other marks are
                // kept.
                attributes.link = link.isEmpty() ? std::nullopt : std::optional<QString>(link);
                pieces.append({a, b, attributes});
            }
        }
        for (const Piece &piece : pieces)
            NoteTextDocumentAdapter::setInlineAttributes(document, piece.start, piece.end, piece.attributes);
        // The cursor ends after the inserted address, or at end when nothing was inserted.
        return after;
    });
}

QString NoteEditPageModel::linkAt(int position) const
{
    QTextDocument *document = textDocument();
    if (!document)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(std::clamp(position, 0, std::max(0, document->characterCount() - 1)));
    // Without a link at the position, an empty string is returned.
    return NoteTextDocumentAdapter::inlineAttributes(cursor.charFormat()).link.value_or(QString());
}

int NoteEditPageModel::insertImage(int position, const QString &path)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing || path.isEmpty())
        return position;
    // A picture is named by its absolute path: a relative one would depend on the folder
    // the program happens to start in.
    const QUrl url(path);
    const QString source = url.isLocalFile() ? url.toLocalFile() : path;
    if (!QFileInfo(source).isAbsolute())
        return position;
    NoteEditorStyle style;
    style.imageWidth = m_imageWidth;
    return editStep(document, position, [&](QTextCursor &cursor) {
        NoteTextDocumentAdapter::insertImage(cursor, source, style);
        // The new cursor place, after the picture, is both the answer and the redo place.
        return cursor.position();
    });
}

bool NoteEditPageModel::isTaskAt(int position) const
{
    QTextDocument *document = textDocument();
    if (!document)
        return false;
    const QString list = NoteTextDocumentAdapter::lineAttributes(document->findBlock(position).blockFormat()).list;
    // Both ticked and unticked items count as tasks.
    return list == QLatin1String("checked") || list == QLatin1String("unchecked");
}

bool NoteEditPageModel::isTaskCheckedAt(int position) const
{
    QTextDocument *document = textDocument();
    return document && NoteTextDocumentAdapter::lineAttributes(document->findBlock(position).blockFormat()).list ==
                           QLatin1String("checked");
}

int NoteEditPageModel::lineStart(int position) const
{
    QTextDocument *document = textDocument();
    return document ? document->findBlock(position).position() : 0;
}

void NoteEditPageModel::toggleTask(int position)
{
    if (!isTaskAt(position))
        return;
    // The position stands for the one line holding it; ticked and unticked swap.
    changeLines(position, position, [](QList<NoteAttributes> &lines) {
        for (NoteAttributes &line : lines)
            line.list = line.list == QLatin1String("checked") ? QStringLiteral("unchecked") : QStringLiteral("checked");
    });
}

bool NoteEditPageModel::leaveEmptyListItem(int position)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing)
        return false;
    const QTextBlock block = document->findBlock(position);
    // A block length of 1 means it holds only its separator, i.e. an empty line.
    if (!block.isValid() || block.length() > 1)
        return false;
    const NoteAttributes line = NoteTextDocumentAdapter::lineAttributes(block.blockFormat());
    if (line.list.isEmpty())
        return false;
    // As in every editor: an empty item steps out one level, and at the top leaves the list.
    changeLines(position, position, [](QList<NoteAttributes> &lines) {
        for (NoteAttributes &attributes : lines) {
            // Example: indent 2 becomes 1; at indent 0 the list is removed.
            if (attributes.indent > 0) {
                --attributes.indent;
            } else {
                attributes.list.clear();
            }
        }
    });
    // true tells the caller the key was handled here.
    return true;
}

bool NoteEditPageModel::nestListItems(int start, int end, bool deeper)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing)
        return false;
    const int last = std::max(0, document->characterCount() - 1);
    const QTextBlock first = document->findBlock(std::clamp(std::min(start, end), 0, last));
    if (!first.isValid() || NoteTextDocumentAdapter::lineAttributes(first.blockFormat()).list.isEmpty())
        return false;
    // The level of the list line above the range, -1 when there is none.
    const QTextBlock above = first.previous();
    const NoteAttributes aboveLine =
        above.isValid() ? NoteTextDocumentAdapter::lineAttributes(above.blockFormat()) : NoteAttributes();
    // -1 when the line above is not in a list, is a code block, or does not exist.
    const int aboveLevel = aboveLine.list.isEmpty() || aboveLine.codeBlock ? -1 : aboveLine.indent;
    changeLines(start, end, [deeper, aboveLevel](QList<NoteAttributes> &lines) {
        int previous = aboveLevel;
        for (NoteAttributes &line : lines) {
            if (line.list.isEmpty()) {
                // A line outside a list breaks the chain: the next list line cannot go deeper than
                // level 0.
                previous = -1;
                continue;
            }
            if (deeper)
                line.indent = std::min(line.indent + 1, previous + 1);
            else
                line.indent = std::max(0, line.indent - 1);
            previous = line.indent;
        }
    });
    return true;
}

QString NoteEditPageModel::handleKey(int key, int modifiers, int start, int end)
{
    if (!m_editing)
        return {};
    // The keypad modifier is masked out, so keypad keys count the same as their main ones.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (key == Qt::Key_Tab && mods == Qt::NoModifier)
        return nestListItems(start, end, true) ? QStringLiteral("done") : QString();
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && mods == Qt::ShiftModifier)
        return nestListItems(start, end, false) ? QStringLiteral("done") : QString();
    const bool control = mods == Qt::ControlModifier;
    const bool controlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    QString mark;
    if (control && key == Qt::Key_B)
        mark = QStringLiteral("bold");
    else if (control && key == Qt::Key_I)
        mark = QStringLiteral("italic");
    else if (control && key == Qt::Key_E)
        mark = QStringLiteral("code");
    else if (controlShift && (key == Qt::Key_X || key == Qt::Key_S))
        mark = QStringLiteral("strike");
    else if (control && key == Qt::Key_K)
        return QStringLiteral("link");
    // Undo and redo as the toolbar's buttons do them, whatever key scheme the desktop has.
    else if (control && key == Qt::Key_Z)
        return QStringLiteral("undo");
    else if ((controlShift && key == Qt::Key_Z) || (control && key == Qt::Key_Y))
        return QStringLiteral("redo");
    if (mark.isEmpty())
        return {};
    toggleInline(mark, start, end);
    return QStringLiteral("done");
}

int NoteEditPageModel::continueTaskList(int position)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing)
        return -1;
    QTextCursor cursor(document);
    cursor.setPosition(std::clamp(position, 0, std::max(0, document->characterCount() - 1)));
    NoteAttributes line = NoteTextDocumentAdapter::lineAttributes(cursor.block().blockFormat());
    // -1 tells the caller nothing was done: only a ticked item with text is continued.
    if (line.list != QLatin1String("checked") || cursor.block().length() <= 1)
        return -1;
    // The next item of a ticked one starts unticked.
    line.list = QStringLiteral("unchecked");
    return editStep(document, cursor.position(),
                    [&](QTextCursor &edit) { return insertLineAfter(edit, line, m_imageWidth); });
}

int NoteEditPageModel::startBodyAfterHeading(int position)
{
    QTextDocument *document = textDocument();
    if (!document || !m_editing)
        return -1;
    QTextCursor cursor(document);
    cursor.setPosition(std::clamp(position, 0, std::max(0, document->characterCount() - 1)));
    NoteAttributes line = NoteTextDocumentAdapter::lineAttributes(cursor.block().blockFormat());
    // Only applies with the cursor at the end of a heading line; elsewhere -1 is returned.
    if (line.header <= 0 || !cursor.atBlockEnd())
        return -1;
    // A new block copies its heading from the one it splits: a heading ends where it does.
    line.header = 0;
    return editStep(document, cursor.position(),
                    [&](QTextCursor &edit) { return insertLineAfter(edit, line, m_imageWidth); });
}

bool NoteEditPageModel::isOpenableLink(const QString &url)
{
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool NoteEditPageModel::openLink(const QString &url) const
{
    if (!isOpenableLink(url))
        return false;
    return QDesktopServices::openUrl(QUrl(url.trimmed()));
}

} // namespace tarnu
