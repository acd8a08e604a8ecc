#pragma once

#include "ui/editor/note_document.h"
#include "ui/editor/note_text_document_adapter.h"

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QTextDocument;

namespace tarnu {

// The one-shot timer of the autosave; tests put in one that they advance by hand.
class AutosaveTimer
{
public:
    virtual ~AutosaveTimer() = default;
    // (Re)starts the timer: `fire` runs once after `ms` unless stopped or restarted.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// The note editor: one note, read by id, shown in reading mode or edited in the text
// document of the screen's TextArea. Marks changes, saves 3 s after the last one while
// editing, when leaving edit mode and when the leave question says so. Saves run on the
// UI thread, so no edit slips in during one.
class NoteEditPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 noteId READ noteId WRITE setNoteId NOTIFY noteIdChanged)
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(int imageWidth READ imageWidth WRITE setImageWidth NOTIFY imageWidthChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool missing READ missing NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY stateChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY stateChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool saved READ saved NOTIFY stateChanged)
    Q_PROPERTY(bool leaving READ leaving NOTIFY stateChanged)
    Q_PROPERTY(bool contentEmpty READ contentEmpty NOTIFY stateChanged)
    Q_PROPERTY(QString editButtonText READ editButtonText NOTIFY stateChanged)

public:
    static constexpr int autosaveMs = 3000;
    // Notes from this many characters on are read into the editor document on a worker.
    static constexpr qsizetype workerContentSize = 16 * 1024;
    // Such a note is then put into the editor this many lines per event-loop turn: each
    // slice, built and laid out, stays well inside a frame.
    static constexpr qsizetype linesPerSlice = 256;

    explicit NoteEditPageModel(QObject *parent = nullptr);
    ~NoteEditPageModel() override;

    qint64 noteId() const { return m_noteId; }
    void setNoteId(qint64 id);
    QQuickTextDocument *document() const { return m_quickDocument; }
    void setDocument(QQuickTextDocument *document);
    int imageWidth() const { return m_imageWidth; }
    void setImageWidth(int width);
    // For tests and benches: a plain text document instead of the screen's.
    void setTextDocument(QTextDocument *document);
    QTextDocument *textDocument() const;
    void setAutosaveTimer(std::unique_ptr<AutosaveTimer> timer);

    // The note is read and its document shown: only then can it be edited or saved.
    bool loaded() const { return m_loaded && !m_documentPending; }
    QString errorText() const { return m_errorText; }
    bool missing() const { return m_missing; }
    QString title() const { return m_title; }
    bool editing() const { return m_editing; }
    bool changed() const { return m_changed; }
    bool saving() const { return m_saving; }
    bool saved() const { return m_saved; }
    bool leaving() const { return m_leaving; }
    bool contentEmpty() const { return m_contentEmpty; }
    QString editButtonText() const;

    // Reads the note again (the retry of the error state).
    Q_INVOKABLE void load();
    // The title field's own edits (never a cursor move).
    Q_INVOKABLE void editTitle(const QString &text);
    // The app bar's button: leaves edit mode after saving the changes, or enters it.
    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void enterEditMode();
    // Saves the document and the title; answers whether it was written. A failure
    // shows in `message` with "保存失败: " and keeps the note marked changed.
    Q_INVOKABLE bool save();
    // The same save with the markdown written on a worker (the autosave and leaving edit
    // mode): the UI thread only copies the document out and writes the row. Ends with
    // saveFinished.
    void saveInBackground();
    // The leave flow's guard: false while one is running already.
    Q_INVOKABLE bool beginLeave();
    Q_INVOKABLE void endLeave();
    // The window is closing: a changed note is saved without asking. False when that save
    // failed: the window then stays and asks.
    Q_INVOKABLE bool saveOnClose();

    // Formatting of the toolbar, over the character range [start, end) of the document.
    // Each is one undo step; the range is the selection (or the cursor's line).
    Q_INVOKABLE void toggleInline(const QString &mark, int start, int end);
    Q_INVOKABLE void clearFormatting(int start, int end);
    Q_INVOKABLE void setHeading(int level, int start, int end);
    Q_INVOKABLE int headingAt(int position) const;
    // kind: "ordered", "bullet" or "checklist".
    Q_INVOKABLE void toggleList(const QString &kind, int start, int end);
    Q_INVOKABLE void toggleCodeBlock(int start, int end);
    Q_INVOKABLE void toggleQuote(int start, int end);
    Q_INVOKABLE void setLink(int start, int end, const QString &target);
    Q_INVOKABLE QString linkAt(int position) const;
    // Inserts a local image at the position; answers the position after it.
    Q_INVOKABLE int insertImage(int position, const QString &path);
    Q_INVOKABLE bool isTaskAt(int position) const;
    Q_INVOKABLE bool isTaskCheckedAt(int position) const;
    // The position where the line holding the position starts.
    Q_INVOKABLE int lineStart(int position) const;
    Q_INVOKABLE void toggleTask(int position);
    // Enter on an empty list or task line: the line steps out of the list (one level, or
    // out of it at the top) instead of a new item. False when the line is no empty item.
    Q_INVOKABLE bool leaveEmptyListItem(int position);
    // Tab (deeper = true) or Shift+Tab in a list item: the list lines of the range nest
    // one level deeper (at most one below the line above, where markdown can still nest
    // them) or come out one. Answers whether the range starts in a list line: then the
    // key is taken, so a tab never lands in an item's text.
    Q_INVOKABLE bool nestListItems(int start, int end, bool deeper);
    // The editor's shortcuts, as the toolbar does them: Ctrl+B bold, Ctrl+I italic,
    // Ctrl+Shift+X (or Ctrl+Shift+S) strike-through, Ctrl+E inline code, Tab and
    // Shift+Tab in a list. Answers what became of the key: "done"; "link" (Ctrl+K),
    // "undo" (Ctrl+Z) or "redo" (Ctrl+Shift+Z, Ctrl+Y) for the page to do as its toolbar
    // does; or "" for a key the editor handles itself.
    Q_INVOKABLE QString handleKey(int key, int modifiers, int start, int end);
    // Enter on a ticked task line: the new item starts unticked. Answers the cursor
    // position after the new line, or -1 when the line is no ticked task.
    Q_INVOKABLE int continueTaskList(int position);
    // Enter at the end of a heading: the new line is body text, not another heading (a
    // quotation or list the heading is in goes on). Answers the cursor position on the
    // new line, or -1 when the position is not at the end of a heading.
    Q_INVOKABLE int startBodyAfterHeading(int position);

    // Where the cursor goes after the undo or redo just made when that step was one of the
    // editor's own (an Enter rule, a toolbar change, a shortcut): where it stood before the
    // step, or after it on redo. -1 for a step of the text area's own, which places the
    // cursor itself. Answered once.
    Q_INVOKABLE int takeRestoredCursor();

    // Links open outside only for http, https and mailto.
    Q_INVOKABLE static bool isOpenableLink(const QString &url);
    Q_INVOKABLE bool openLink(const QString &url) const;

    // The stored markdown the document would be saved as.
    QString currentMarkdown() const;
    Q_INVOKABLE QString currentMarkdownText() const { return currentMarkdown(); }

signals:
    void noteIdChanged();
    void documentChanged();
    void imageWidthChanged();
    void stateChanged();
    void titleChanged();
    // A snack bar message.
    void message(const QString &text);
    // The editor should take the keyboard focus.
    void focusEditor();
    // A save ended, written or not.
    void saveFinished(bool ok);

private:
    QString text(const char *key) const;
    void loadDocument();
    NoteEditorStyle prepareApply(const NoteDocument &document);
    void applyDocument(const NoteDocument &document);
    void applyDocumentInSlices(const NoteDocument &document, quint64 generation);
    void loadNextSlice(quint64 generation);
    void documentApplied();
    void connectDocument();
    void markChanged();
    void scheduleAutosave();
    void refreshContentEmpty();
    template<typename Change> void changeLines(int start, int end, Change change);
    template<typename Edit> int editStep(QTextDocument *document, int cursorBefore, Edit edit);
    QString savedTitle() const;
    bool writeSaved(const QString &markdown, const QString &title);

    qint64 m_noteId = 0;
    QPointer<QQuickTextDocument> m_quickDocument;
    QPointer<QTextDocument> m_plainDocument;
    QMetaObject::Connection m_contentConnection;
    std::unique_ptr<AutosaveTimer> m_timer;
    int m_imageWidth = 600;
    QTimer m_relayout;
    bool m_hasImages = false;
    bool m_loaded = false;
    bool m_missing = false;
    QString m_errorText;
    QString m_content;
    QString m_title;
    bool m_editing = false;
    bool m_changed = false;
    bool m_saving = false;
    bool m_saved = false;
    bool m_leaving = false;
    bool m_contentEmpty = true;
    bool m_applying = false;
    bool m_editedDuringSave = false;
    quint64 m_saveGeneration = 0;
    quint64 m_loadGeneration = 0;
    bool m_documentPending = false;
    std::unique_ptr<NoteTextDocumentLoader> m_loader;
    // Set by the undo steps of editStep while the document undoes or redoes them; shared,
    // as the document owns the steps and may outlive the model.
    std::shared_ptr<int> m_restoredCursor = std::make_shared<int>(-1);
    int m_stepDepth = 0;
};

} // namespace tarnu
