/*
 * Drives the notes screens through the app's real window, both the browser and the editor. The
 * browser covers groups, breadcrumbs, search, menus, the move picker and creating notes. The
 * editor covers reading, editing, the toolbar, keyboard shortcuts, undo and redo, task boxes, the
 * question asked on leaving, and closing the window with unsaved changes. Each test builds a
 * temporary database through NoteDao and opens the window with NotesWindow. It acts through
 * synthesized mouse and key events or invoked QML methods, then checks stored markdown, model
 * properties and visible items found by objectName. Several tests collect screen warnings for the
 * window's life and fail if any appeared, and some save screen pictures along the way.
 */
#include "app/app_composition.h"
#include "app/app_context.h"
#include "app/pages/notes/note_edit_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "app/shell/i_shell_background_work.h"
#include "app/startup/cross_client_app_state.h"
#include "core/error_reporting.h"
#include "database/dao/note_dao.h"
#include "domain/display/display_prefs_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/controls/snack_bar_controller.h"
#include "ui/editor/note_markdown_codec.h"
#include "ui/editor/note_text_document_adapter.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <memory>

using namespace tarnu;

namespace {

using test::HeldAutosave;

using test::IdleWork;

// Cleared before each test that collects warnings, and filled only while collectMessages is
// installed.
QStringList qmlMessages;

// Keeps the messages test::isScreenWarning accepts and does not pass any message on to the
// previous handler.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (tarnu::test::isScreenWarning(type, context))
        qmlMessages.append(message);
}

// Depth-first search in childItems order: the first stack view whose branch property equals branch
// is returned, or nullptr if none matches.
QQuickItem *findStack(QQuickItem *item, int branch)
{
    // inherits() matches on the C++ class name. An item without a branch property reads as 0
    // through toInt().
    if (item->inherits("QQuickStackView") && item->property("branch").toInt() == branch)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findStack(child, branch))
            return found;
    }
    return nullptr;
}

// Depth-first, returning the first visible item with that objectName, or nullptr. A hidden item
// with the same name, such as one left in a closed popup, is skipped. Callers that use the result
// at once depend on it being found.
QQuickItem *findNamed(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Counts every visible item with that name in the subtree. This shows whether a dialog was opened
// more than once.
int countNamed(QQuickItem *item, const QString &name)
{
    int count = item->objectName() == name && item->isVisible() ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countNamed(child, name);
    return count;
}

// The expression runs in the scope item's QML context, with the scope item's own properties
// reachable by bare name. An error is only printed as a warning, so a caller notices it through
// the value it compares.
QVariant evaluate(QObject *scope, const QString &script)
{
    QQmlExpression expression(qmlContext(scope), scope, script);
    const QVariant value = expression.evaluate();
    if (expression.hasError())
        qWarning().noquote() << expression.error().toString();
    return value;
}

// Clicks the item's centre in scene coordinates, truncated to whole pixels by toPoint().
void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The app's window with the notes tab shown.
struct NotesWindow
{
    // Members are destroyed in reverse order, so the composition goes before the engine it was
    // loaded into.
    QQmlApplicationEngine engine;
    // The composition is built with test::IdleWork as its shell background work.
    AppComposition composition{std::make_shared<IdleWork>()};
    // Both pointers stay null until open() gets that far; current() and depth() must not be called
    // before open() has found the stack.
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;

    // The composition is loaded into the engine before Main.qml, and it is started only once the
    // window exists. Each wait has its own limit (10 s for ready, then 5 s each for the stack and
    // its first page), and a timeout makes open() return false.
    bool open()
    {
        composition.load(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Tarnu/App/Main.qml")));
        // Exactly one root object is expected; none means Main.qml failed to load.
        if (engine.rootObjects().size() != 1)
            return false;
        window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        composition.start();
        if (!QTest::qWaitFor([&] { return composition.state()->ready(); }, 10000))
            return false;
        // Tab 3 is the same index that findStack matches against the stack view's branch property.
        composition.shell()->selectTab(3);
        if (!QTest::qWaitFor([&] { return (stack = findStack(window->contentItem(), 3)) != nullptr; }, 5000))
            return false;
        return QTest::qWaitFor([&] { return stack->property("currentItem").value<QQuickItem *>() != nullptr; }, 5000);
    }

    QQuickItem *current() const { return stack->property("currentItem").value<QQuickItem *>(); }
    int depth() const { return stack->property("depth").toInt(); }

    // Pushes the editor page with noteId as its initial property, then waits up to 5 s for the
    // stack to stop being busy. Returns nullptr only when that wait times out; otherwise it
    // returns whatever page is current.
    QQuickItem *openEditor(qint64 noteId)
    {
        const QVariantMap properties{{QStringLiteral("noteId"), noteId}};
        QMetaObject::invokeMethod(stack, "pushPage", Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/NoteEditPage.qml")),
                                  Q_ARG(QVariant, properties));
        if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 5000))
            return nullptr;
        return current();
    }

    // Whether a dialog, menu or sheet is on screen.
    bool popupShown() const
    {
        // A generic lambda cannot name itself, so it receives itself as self to recurse. Only
        // visible subtrees are searched, and any visible popup item counts.
        const auto shown = [](const auto &self, QQuickItem *item) -> bool {
            if (!item->isVisible())
                return false;
            if (item->inherits("QQuickPopupItem"))
                return true;
            const auto children = item->childItems();
            return std::any_of(children.cbegin(), children.cend(),
                               [&self](QQuickItem *child) { return self(self, child); });
        };
        return shown(shown, window->contentItem());
    }

    // Waits until every dialog and menu has finished coming in or going out (they fade and
    // scale on the way) and the window has laid out everything.
    bool settle()
    {
        // A visible popup item with opacity below 1 or scale other than 1 is still coming in or
        // going out. A fully shown popup does not keep settle() waiting.
        const auto moving = [](const auto &self, QQuickItem *item) -> bool {
            if (!item->isVisible())
                return false;
            if (item->inherits("QQuickPopupItem") && (item->opacity() < 1.0 || item->scale() != 1.0))
                return true;
            const auto children = item->childItems();
            return std::any_of(children.cbegin(), children.cend(),
                               [&self](QQuickItem *child) { return self(self, child); });
        };
        // Popups get up to 10 s to finish their transitions, and then test::settled must also
        // report the window settled.
        return QTest::qWaitFor([&] { return !moving(moving, window->contentItem()); }, 10000) &&
               test::settled(window, composition);
    }

    // A new test::ScreenPictures is made for each picture, always under the name "notes".
    void picture(const QString &name) { test::ScreenPictures(window, composition, QStringLiteral("notes")).take(name); }
};

// A heading, inline bold, italic, code and a link, a nested list, a ticked and an unticked task,
// an ordered list, a quote, a code block, an image and struck-out text, all in one note. Both the
// reading picture and the save on window close go through each of them.
const QString richNote =
    QStringLiteral("# 周末计划\n\n今天要 **整理** 房间，*顺便* 买点 `水果`，看 [天气](https://example.com)。\n\n"
                   "- 牛奶\n  - 低脂\n- [x] 面包\n- [ ] 鸡蛋\n\n1. 第一步\n1. 第二步\n\n> 慢慢来，比较快。\n\n"
                   "```\nlet total = 42;\n```\n\n![image](https://example.com/p.png)\n\n~~旧的安排~~");

// Whether typing reaches the title field of an open input dialog (it takes the focus
// once it has opened, which under load can take longer than a fixed wait).
bool focusIsInInputDialog(QQuickWindow *window)
{
    // Only a text input with active focus counts. Its QObject parents are walked up, because the
    // dialog is a QML type whose class name begins with the type name.
    QQuickItem *focus = window->activeFocusItem();
    if (!focus || !focus->inherits("QQuickTextInput"))
        return false;
    for (QObject *object = focus; object; object = object->parent()) {
        if (QByteArray(object->metaObject()->className()).startsWith("InputDialog"))
            return true;
    }
    return false;
}

} // namespace

class TestNoteScreens : public QObject
{
    Q_OBJECT

private slots:
    // Set before any QML is loaded, because the style must be chosen before the first control is
    // created.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    void editorReadsEditsAndLeaves()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        const NoteRecord rich = NoteDao::createNote(QStringLiteral("周末"), std::nullopt);
        NoteDao::updateNote(rich.id, richNote);
        // A note with no content, so the editor opens on its empty prompt.
        const NoteRecord empty = NoteDao::createNote(QStringLiteral("空白笔记"), std::nullopt);
        qmlMessages.clear();
        // Installed after the data is ready and restored after the window's scope, so warnings
        // raised during teardown are collected too.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            NotesWindow w;
            QVERIFY(w.open());
            // Every picture in this test is taken at this one window size.
            w.window->resize(1100, 760);

            // Reading mode with content.
            QQuickItem *page = w.openEditor(rich.id);
            QVERIFY(page);
            QObject *model = page->property("model").value<QObject *>();
            QVERIFY(model->property("loaded").toBool());
            QVERIFY(!model->property("editing").toBool());
            QCOMPARE(findNamed(page, QStringLiteral("editButton"))->property("text").toString(),
                     QStringLiteral("编辑"));
            QVERIFY(w.settle());
            w.picture(QStringLiteral("editor_reading"));
            QVERIFY(!model->property("changed").toBool()); // theme changes and pictures mark nothing
            // close() is given an undefined argument. The page itself decides whether to go back
            // or ask a question first.
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(w.depth(), 1);

            // The empty note's prompt; a tap starts editing with the focus in the editor.
            page = w.openEditor(empty.id);
            model = page->property("model").value<QObject *>();
            QVERIFY(qobject_cast<NoteEditPageModel *>(model));
            // Set before the first edit, so every edit below runs with test::HeldAutosave as the
            // model's autosave timer.
            qobject_cast<NoteEditPageModel *>(model)->setAutosaveTimer(std::make_unique<HeldAutosave>());
            QVERIFY(model->property("contentEmpty").toBool());
            w.picture(QStringLiteral("editor_empty"));
            // A tap in the middle of the page lands on the empty note's prompt.
            QTest::mouseClick(w.window, Qt::LeftButton, {},
                              page->mapToScene(QPointF(page->width() / 2, page->height() / 2)).toPoint());
            QTRY_VERIFY(model->property("editing").toBool());
            auto *editor = page->property("editor").value<QQuickItem *>();
            QTRY_VERIFY(editor->hasActiveFocus());
            QCOMPARE(findNamed(page, QStringLiteral("editButton"))->property("text").toString(),
                     QStringLiteral("完成"));
            for (const char key : {'h', 'e', 'l', 'l', 'o'})
                QTest::keyClick(w.window, key);
            QTRY_VERIFY(model->property("changed").toBool());
            QCOMPARE(findNamed(page, QStringLiteral("editButton"))->property("text").toString(),
                     QStringLiteral("保存"));
            w.picture(QStringLiteral("editor_editing"));

            // Bold from the toolbar keeps the focus in the editor.
            evaluate(editor, QStringLiteral("select(0, 5)"));
            QVERIFY(w.settle()); // the toolbar has just been laid out
            click(w.window, findNamed(page, QStringLiteral("tool_bold")));
            QTRY_COMPARE(evaluate(page, QStringLiteral("model.currentMarkdownText()")).toString(),
                         QStringLiteral("**hello**"));
            // Checked right away: the click on the toolbar button must not have taken the focus
            // away, even for a moment.
            QVERIFY(editor->hasActiveFocus());

            // Back twice quickly: one question. Cancel keeps the mode and the changes.
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            // The first close opens the question. Waiting for its cancel button shows that the
            // dialog is up.
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")));
            QVERIFY(w.settle());
            // Only one save button is visible, so the second close did not open a second question.
            QCOMPARE(countNamed(w.window->contentItem(), QStringLiteral("choice_save")), 1);
            QCOMPARE(findNamed(w.window->contentItem(), QStringLiteral("choice_discard"))->property("text").toString(),
                     QStringLiteral("不保存"));
            QCOMPARE(findNamed(w.window->contentItem(), QStringLiteral("choice_save"))->property("text").toString(),
                     QStringLiteral("保存"));
            w.picture(QStringLiteral("editor_leave_question"));
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")));
            QTRY_VERIFY(!findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")));
            // Cancel leaves the page on the stack, with edit mode and the edits kept.
            QCOMPARE(w.depth(), 2);
            QVERIFY(model->property("editing").toBool());
            QVERIFY(model->property("changed").toBool());

            // Save: the note is written and the screen answers yes.
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
            QVERIFY(w.settle());
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
            QTRY_COMPARE(w.depth(), 1);
            // The bold edit is stored as markdown.
            QCOMPARE(NoteDao::getNote(empty.id)->content, QStringLiteral("**hello**"));

            // A save that fails in the leave question keeps the screen and the changes.
            page = w.openEditor(empty.id);
            model = page->property("model").value<QObject *>();
            QMetaObject::invokeMethod(model, "editTitle", Q_ARG(QString, QStringLiteral("新标题")));
            NoteDao::deleteNote(empty.id);
            // Cleared first, so shown() and message() below refer only to the snack bar from the
            // failed save.
            SnackBarController::instance()->clear();
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
            QVERIFY(w.settle());
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
            QTRY_VERIFY(SnackBarController::instance()->shown());
            QCOMPARE(SnackBarController::instance()->message(), QStringLiteral("保存失败: 这篇笔记已不存在"));
            // After the failed save the editor stays open and the note is still marked changed.
            QCOMPARE(w.depth(), 2);
            QVERIFY(model->property("changed").toBool());
            SnackBarController::instance()->clear();
            // Discard leaves without writing.
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_discard")));
            QVERIFY(w.settle());
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_discard")));
            QTRY_COMPARE(w.depth(), 1);

            // A click left of a task line's text ticks its box, once.
            const NoteRecord tasks = NoteDao::createNote(QStringLiteral("任务"), std::nullopt);
            NoteDao::updateNote(tasks.id, QStringLiteral("- [ ] 买菜"));
            page = w.openEditor(tasks.id);
            model = page->property("model").value<QObject *>();
            editor = page->property("editor").value<QQuickItem *>();
            QMetaObject::invokeMethod(model, "enterEditMode");
            QTRY_VERIFY(editor->hasActiveFocus());
            // The rectangle of text position 0 marks where the first character starts. The click
            // 10 pixels to its left, at mid-height, falls on the box rather than on the text.
            const QRectF start = evaluate(editor, QStringLiteral("positionToRectangle(0)")).toRectF();
            QTest::mouseClick(w.window, Qt::LeftButton, {},
                              editor->mapToScene(QPointF(start.x() - 10, start.y() + start.height() / 2)).toPoint());
            QTRY_VERIFY(model->property("changed").toBool());
            // Saved by hand, and the stored content is polled until the ticked box shows up in it.
            QMetaObject::invokeMethod(model, "save");
            QTRY_COMPARE(NoteDao::getNote(tasks.id)->content, QStringLiteral("- [x] 买菜"));
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(w.depth(), 1);

            // Closing the window saves a changed note without asking.
            page = w.openEditor(rich.id);
            model = page->property("model").value<QObject *>();
            QMetaObject::invokeMethod(model, "editTitle", Q_ARG(QString, QStringLiteral("周末（改）")));
            // Closing the window while the note is changed saves it before the window goes away,
            // so the stored title can be read right after.
            w.window->close();
            QCOMPARE(NoteDao::getNote(rich.id)->title, QStringLiteral("周末（改）"));
            // The content was not edited, so it must equal richNote after one pass through the
            // codec, with any normalisation the codec applies, rather than richNote as written.
            QCOMPARE(NoteDao::getNote(rich.id)->content,
                     NoteMarkdownCodec::markdownFromDocument(NoteMarkdownCodec::markdownToDocument(richNote)));
        }
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    // The editor's keys with real key events: the formatting shortcuts do what the
    // toolbar does, undo and redo take them back and forth, Tab and Shift+Tab nest and
    // un-nest list items, and a tab typed in a paragraph is kept as a tab.
    void editorKeys_data()
    {
        // content is the stored markdown. selectionStart and selectionEnd are positions in the
        // editor's plain text, not in the markdown. Example: "- a\n- b" shows as "a\nb", so
        // position 3 is the end of b.
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionEnd");
        // Each string holds one key combination in QKeySequence's portable form, pressed in order.
        // saved is the markdown expected afterwards, and reopenedText is the plain text of a
        // document rebuilt from it.
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("reopenedText");
        const QString hello = QStringLiteral("hello");
        QTest::newRow("ctrl+b bold") << hello << 0 << 5 << QStringList{"Ctrl+B"} << "**hello**" << hello;
        QTest::newRow("ctrl+i italic") << hello << 0 << 5 << QStringList{"Ctrl+I"} << "*hello*" << hello;
        QTest::newRow("ctrl+shift+x strike") << hello << 0 << 5 << QStringList{"Ctrl+Shift+X"} << "~~hello~~" << hello;
        QTest::newRow("ctrl+e code") << hello << 0 << 5 << QStringList{"Ctrl+E"} << "`hello`" << hello;
        // Bold applied to "ell" and then applied again takes the bold off, leaving the text as it
        // was.
        QTest::newRow("ctrl+b twice") << hello << 1 << 4 << QStringList{"Ctrl+B", "Ctrl+B"} << hello << hello;
        QTest::newRow("ctrl+z undoes bold") << hello << 0 << 5 << QStringList{"Ctrl+B", "Ctrl+Z"} << hello << hello;
        QTest::newRow("ctrl+shift+z redoes")
            << hello << 0 << 5 << QStringList{"Ctrl+B", "Ctrl+Z", "Ctrl+Shift+Z"} << "**hello**" << hello;
        QTest::newRow("ctrl+y redoes") << hello << 0 << 5 << QStringList{"Ctrl+I", "Ctrl+Z", "Ctrl+Y"} << "*hello*"
                                       << hello;
        QTest::newRow("tab nests an item") << "- a\n- b" << 3 << 3 << QStringList{"Tab"} << "- a\n  - b"
                                           << "a\nb";
        // In "a\nb\nc", positions 2 to 5 run from the start of b to the end of c, so both items
        // are nested.
        QTest::newRow("tab nests the selected items")
            << "- a\n- b\n- c" << 2 << 5 << QStringList{"Tab"} << "- a\n  - b\n  - c"
            << "a\nb\nc";
        // The second Tab finds the item already one level below its neighbour and changes nothing.
        // An ordered sub-item is indented by three spaces.
        QTest::newRow("tab nests at most one deeper")
            << "1. a\n2. b" << 3 << 3 << QStringList{"Tab", "Tab"} << "1. a\n   1. b"
            << "a\nb";
        // The first item has nothing above it to nest under, and Tab inserts no tab character
        // there.
        QTest::newRow("tab on the first item adds no tab") << "- a" << 1 << 1 << QStringList{"Tab"} << "- a"
                                                           << "a";
        QTest::newRow("shift+tab un-nests") << "- a\n  - b" << 3 << 3 << QStringList{"Shift+Tab"} << "- a\n- b"
                                            << "a\nb";
        QTest::newRow("shift+tab at the top stays an item")
            << "- [ ] a" << 1 << 1 << QStringList{"Shift+Tab"} << "- [ ] a"
            << "a";
        // Inside a paragraph, Tab is typed as a real tab character.
        QTest::newRow("tab inside a paragraph") << "ab" << 1 << 1 << QStringList{"Tab"} << "a\tb"
                                                << "a\tb";
        // A leading tab is stored as the character reference &#9;, since a literal leading tab
        // would read as indentation in markdown. Opened again, it is a tab in the text.
        QTest::newRow("tab before a paragraph") << "ab" << 0 << 0 << QStringList{"Tab"} << "&#9;ab"
                                                << "\tab";
        // Enter at the end of a heading starts body text; inside one it splits the heading.
        const QStringList plain{"P", "L", "A", "I", "N"};
        QTest::newRow("enter after a heading")
            << "# Title" << 5 << 5 << QStringList{"Return"} + plain << "# Title\n\nplain"
            << "Title\nplain";
        QTest::newRow("keypad enter after a heading")
            << "### Title" << 5 << 5 << QStringList{"Num+Enter"} + plain << "### Title\n\nplain"
            << "Title\nplain";
        // Position 5 is the end of "Title" in "Title\nmore". The quote carries on around the new
        // paragraph with empty ">" lines.
        QTest::newRow("enter after a heading in a quote")
            << "> ## Title\n> more" << 5 << 5 << QStringList{"Return"} + plain << "> ## Title\n>\n> plain\n>\n> more"
            << "Title\nplain\nmore";
        QTest::newRow("ctrl+z undoes enter after a heading")
            << "# Title" << 5 << 5 << QStringList{"Return", "Ctrl+Z"} << "# Title"
            << "Title";
        // Position 2 splits "Title" after "Ti", and both halves stay headings of the same level.
        QTest::newRow("enter inside a heading") << "# Title" << 2 << 2 << QStringList{"Return"} << "# Ti\n\n# tle"
                                                << "Ti\ntle";
        QTest::newRow("enter after a list item") << "- a" << 1 << 1 << QStringList{"Return", "B"} << "- a\n- b"
                                                 << "a\nb";
        QTest::newRow("enter after a task") << "- [ ] a" << 1 << 1 << QStringList{"Return", "B"} << "- [ ] a\n- [ ] b"
                                            << "a\nb";
        // Undo of an Enter rule puts the cursor back where that Enter was pressed, redo
        // where the rule left it: the letter typed next lands there, not in the heading.
        const QStringList enterTwice{"Return", "Return"};
        // One undo takes back only the second Return, leaving an empty item with the cursor in it,
        // so "z" becomes that item's text.
        QTest::newRow("ctrl+z after enter ended a list")
            << "# Title\n\n- item1" << 11 << 11 << enterTwice + QStringList{"Ctrl+Z", "Z"} << "# Title\n\n- item1\n- z"
            << "Title\nitem1\nz";
        QTest::newRow("ctrl+shift+z after enter ended a list")
            << "# Title\n\n- item1" << 11 << 11 << enterTwice + QStringList{"Ctrl+Z", "Ctrl+Shift+Z", "Z"}
            << "# Title\n\n- item1\n\nz"
            << "Title\nitem1\nz";
        // Two undos take back both Returns, and "z" lands right after "item1".
        QTest::newRow("ctrl+z twice after enter ended a list")
            << "# Title\n\n- item1" << 11 << 11 << enterTwice + QStringList{"Ctrl+Z", "Ctrl+Z", "Z"}
            << "# Title\n\n- item1z"
            << "Title\nitem1z";
        QTest::newRow("ctrl+z after enter ended a task list")
            << "# Title\n\n- [ ] task1" << 11 << 11 << enterTwice + QStringList{"Ctrl+Z", "Z"}
            << "# Title\n\n- [ ] task1\n- [ ] z"
            << "Title\ntask1\nz";
        QTest::newRow("ctrl+y after enter ended a task list")
            << "# Title\n\n- [ ] task1" << 11 << 11 << enterTwice + QStringList{"Ctrl+Z", "Ctrl+Y", "Z"}
            << "# Title\n\n- [ ] task1\n\nz"
            << "Title\ntask1\nz";
        // Position 9 is the end of "Title\na\nb". The second Return moves the empty nested item up
        // one level. Undo puts it back in the nested list, and redo brings it to the top level.
        QTest::newRow("ctrl+z after enter stepped out of a nested list")
            << "# Title\n\n- a\n  - b" << 9 << 9 << enterTwice + QStringList{"Ctrl+Z", "Z"}
            << "# Title\n\n- a\n  - b\n  - z"
            << "Title\na\nb\nz";
        QTest::newRow("ctrl+shift+z after enter stepped out of a nested list")
            << "# Title\n\n- a\n  - b" << 9 << 9 << enterTwice + QStringList{"Ctrl+Z", "Ctrl+Shift+Z", "Z"}
            << "# Title\n\n- a\n  - b\n- z"
            << "Title\na\nb\nz";
        // Position 10 is the end of "Title\ndone". Return after a ticked task adds an unticked
        // task. After undo, "z" joins the ticked task's text.
        QTest::newRow("ctrl+z after enter on a ticked task")
            << "# Title\n\n- [x] done" << 10 << 10 << QStringList{"Return", "Ctrl+Z", "Z"} << "# Title\n\n- [x] donez"
            << "Title\ndonez";
        QTest::newRow("ctrl+y after enter on a ticked task")
            << "# Title\n\n- [x] done" << 10 << 10 << QStringList{"Return", "Ctrl+Z", "Ctrl+Y", "Z"}
            << "# Title\n\n- [x] done\n- [ ] z"
            << "Title\ndone\nz";
        // Position 11 is the end of "intro\nTitle". After undo, "z" is typed at the end of the
        // heading.
        QTest::newRow("ctrl+z after enter at the end of a heading")
            << "intro\n\n# Title" << 11 << 11 << QStringList{"Return", "Ctrl+Z", "Z"} << "intro\n\n# Titlez"
            << "intro\nTitlez";
        QTest::newRow("ctrl+shift+z after enter at the end of a heading")
            << "intro\n\n# Title" << 11 << 11 << QStringList{"Return", "Ctrl+Z", "Ctrl+Shift+Z", "Z"}
            << "intro\n\n# Title\n\nz"
            << "intro\nTitle\nz";
        // Position 10 is the end of "more\nTitle".
        QTest::newRow("ctrl+z after enter after a heading in a quote")
            << "> more\n>\n> ## Title" << 10 << 10 << QStringList{"Return", "Ctrl+Z", "Z"} << "> more\n>\n> ## Titlez"
            << "more\nTitlez";
        // The same for the steps of the formatting shortcuts.
        QTest::newRow("ctrl+z after tab") << "- a\n- b" << 3 << 3 << QStringList{"Tab", "Ctrl+Z", "Z"} << "- a\n- bz"
                                          << "a\nbz";
        // Positions 6 to 11 select "world". After redo, the cursor is left inside the bold span,
        // so "z" becomes bold too.
        QTest::newRow("ctrl+z after bold")
            << "hello world" << 6 << 11 << QStringList{"Ctrl+B", "Ctrl+Z", "Z"} << "hello worldz"
            << "hello worldz";
        QTest::newRow("ctrl+y after bold")
            << "hello world" << 6 << 11 << QStringList{"Ctrl+B", "Ctrl+Z", "Ctrl+Y", "Z"} << "hello **worldz**"
            << "hello worldz";
        QTest::newRow("ctrl+y after enter after a heading in a quote")
            << "> more\n>\n> ## Title" << 10 << 10 << QStringList{"Return", "Ctrl+Z", "Ctrl+Y", "Z"}
            << "> more\n>\n> ## Title\n>\n> z"
            << "more\nTitle\nz";
    }
    void editorKeys()
    {
        QFETCH(QString, content);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionEnd);
        QFETCH(QStringList, keys);
        QFETCH(QString, saved);
        QFETCH(QString, reopenedText);
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("键"), std::nullopt);
        NoteDao::updateNote(note.id, content);
        NotesWindow w;
        QVERIFY(w.open());
        QQuickItem *page = w.openEditor(note.id);
        QVERIFY(page);
        auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        // Set before any key is pressed, so every key in the row runs with test::HeldAutosave as
        // the model's autosave timer.
        model->setAutosaveTimer(std::make_unique<HeldAutosave>());
        auto *editor = page->property("editor").value<QQuickItem *>();
        model->enterEditMode();
        QTRY_VERIFY(editor->hasActiveFocus());
        // select() runs in the editor's QML context, making the row's positions count in the
        // editor's plain text.
        evaluate(editor, QStringLiteral("select(%1, %2)").arg(selectionStart).arg(selectionEnd));
        for (const QString &key : std::as_const(keys)) {
            // Each string holds a single combination, so only its first entry is used.
            const QKeyCombination combination = QKeySequence::fromString(key, QKeySequence::PortableText)[0];
            // A platform reports Shift+Tab as a back-tab.
            const Qt::Key code = combination.key() == Qt::Key_Tab && combination.keyboardModifiers() & Qt::ShiftModifier
                                     ? Qt::Key_Backtab
                                     : combination.key();
            // Sent to the window, so each key goes through the focused editor as a real key event
            // would.
            QTest::keyClick(w.window, code, combination.keyboardModifiers());
        }
        QTRY_COMPARE(model->currentMarkdownText(), saved);
        // After all the keys, the editor still has the focus.
        QVERIFY(editor->hasActiveFocus());
        // save() must succeed before the stored content is compared.
        QVERIFY(model->save());
        QCOMPARE(NoteDao::getNote(note.id)->content, saved);
        // Opened again, the note shows the same text and saves the same markdown.
        QTextDocument reopened;
        // Rebuilt without any window, through the codec and NoteTextDocumentAdapter. Exported
        // again, it must give the stored markdown character for character.
        NoteTextDocumentAdapter::load(&reopened, NoteMarkdownCodec::markdownToDocument(saved));
        QCOMPARE(reopened.toPlainText(), reopenedText);
        QCOMPARE(NoteMarkdownCodec::markdownFromDocument(NoteTextDocumentAdapter::exportDocument(&reopened)), saved);
    }

    // An empty task item made with Enter is stored as a task and read back as one: the
    // note opened again from the database shows the empty box, and what is typed there
    // is the task's text.
    void emptyTaskSurvivesLeavingAndReopening_data()
    {
        // content is the note before the edit. stored is the markdown expected after an empty task
        // is added and the page is left. typed is the markdown expected after "y" is typed into
        // that task once the note is open again.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("leave"); // "done": the app bar's button; "back": back, then save
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        // The stored form of an empty task keeps its trailing space after the box.
        QTest::newRow("task, done") << "- [ ] task1"
                                    << "done"
                                    << "- [ ] task1\n- [ ] "
                                    << "- [ ] task1\n- [ ] y";
        QTest::newRow("task, back and save") << "- [ ] task1"
                                             << "back"
                                             << "- [ ] task1\n- [ ] "
                                             << "- [ ] task1\n- [ ] y";
        QTest::newRow("after a ticked task") << "- [x] task1"
                                             << "done"
                                             << "- [x] task1\n- [ ] "
                                             << "- [x] task1\n- [ ] y";
        // The new empty task takes the nesting of the task above it.
        QTest::newRow("nested task") << "- a\n  - [ ] task1"
                                     << "done"
                                     << "- a\n  - [ ] task1\n  - [ ] "
                                     << "- a\n  - [ ] task1\n  - [ ] y";
        // In a quote, the new empty task is quoted too.
        QTest::newRow("task in a quotation") << "> - [ ] task1"
                                             << "done"
                                             << "> - [ ] task1\n> - [ ] "
                                             << "> - [ ] task1\n> - [ ] y";
    }
    void emptyTaskSurvivesLeavingAndReopening()
    {
        QFETCH(QString, content);
        QFETCH(QString, leave);
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("任务"), std::nullopt);
        NoteDao::updateNote(note.id, content);
        NotesWindow w;
        QVERIFY(w.open());
        QQuickItem *page = w.openEditor(note.id);
        QVERIFY(page);
        auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        model->setAutosaveTimer(std::make_unique<HeldAutosave>());
        auto *editor = page->property("editor").value<QQuickItem *>();
        model->enterEditMode();
        QTRY_VERIFY(editor->hasActiveFocus());
        // The assignment runs in the editor's QML context and puts the cursor after the last
        // character.
        evaluate(editor, QStringLiteral("cursorPosition = length"));
        // Return at the end of a task adds an empty task under it.
        QTest::keyClick(w.window, Qt::Key_Return);
        QTRY_VERIFY(model->changed());
        // The done button leaves edit mode and saves, so changed turns false before the page
        // closes without a question. The other path answers the leave question with save.
        if (leave == QLatin1String("done")) {
            QVERIFY(w.settle());
            click(w.window, findNamed(page, QStringLiteral("editButton")));
            QTRY_VERIFY(!model->editing());
            QTRY_VERIFY(!model->changed());
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
        } else {
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
            QVERIFY(w.settle());
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_save")));
        }
        // The stored content is read only after the page is gone, whichever way it was left.
        QTRY_COMPARE(w.depth(), 1);
        QCOMPARE(NoteDao::getNote(note.id)->content, stored);

        // Opened again: the note is read from the database afresh.
        page = w.openEditor(note.id);
        QVERIFY(page);
        model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        // A new page loads the note from the database, and nothing is checked until it has
        // finished loading.
        QTRY_VERIFY(model->loaded());
        model->setAutosaveTimer(std::make_unique<HeldAutosave>());
        editor = page->property("editor").value<QQuickItem *>();
        QTextDocument *document = model->textDocument();
        // One line more than the note had, empty, a task not ticked, with no "[ ]" as text.
        QCOMPARE(document->blockCount(),
                 NoteDocuments::lines(NoteMarkdownCodec::markdownToDocument(content)).size() + 1);
        // A '[' in the plain text would mean the box was read as text rather than as a task.
        QVERIFY2(!document->toPlainText().contains(QLatin1Char('[')), qPrintable(document->toPlainText()));
        const QTextBlock last = document->lastBlock();
        QCOMPARE(last.text(), QString());
        QVERIFY(model->isTaskAt(last.position()));
        QVERIFY(!model->isTaskCheckedAt(last.position()));
        // Read back from the database, the document gives the same markdown again.
        QCOMPARE(model->currentMarkdownText(), stored);
        model->enterEditMode();
        QTRY_VERIFY(editor->hasActiveFocus());
        evaluate(editor, QStringLiteral("cursorPosition = length"));
        // Typed at the end, so "y" becomes the empty task's text.
        QTest::keyClick(w.window, Qt::Key_Y);
        QTRY_COMPARE(model->currentMarkdownText(), typed);
        QVERIFY(model->save());
        QCOMPARE(NoteDao::getNote(note.id)->content, typed);
    }

    // The heading drop-down with real keys: Esc closes it and leaves the screen where it
    // is with the focus in the editor; the next Esc goes back.
    void headingMenuClosesOnEscape()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("标题"), std::nullopt);
        NoteDao::updateNote(note.id, QStringLiteral("hello"));
        NotesWindow w;
        QVERIFY(w.open());
        QQuickItem *page = w.openEditor(note.id);
        QVERIFY(page);
        auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
        QVERIFY(model);
        auto *editor = page->property("editor").value<QQuickItem *>();
        model->enterEditMode();
        QTRY_VERIFY(editor->hasActiveFocus());
        QVERIFY(w.settle());
        // Looked up in the page's QObject tree, because the menu's name sits on its popup object
        // and not on an item.
        auto *menu = page->findChild<QObject *>(QStringLiteral("headingMenu"));
        QVERIFY(menu);

        click(w.window, findNamed(page, QStringLiteral("tool_heading")));
        // Escape is pressed only once the menu reports it has opened.
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(w.settle());
        w.picture(QStringLiteral("editor_heading_menu"));
        // Checked again after the picture, because taking it must not have closed the menu.
        QTRY_VERIFY(menu->property("opened").toBool());
        QTest::keyClick(w.window, Qt::Key_Escape);
        // visible turns false only once the menu's exit has finished.
        QTRY_VERIFY(!menu->property("visible").toBool());
        // Depth 2: Escape closed the menu and did not leave the page.
        QCOMPARE(w.depth(), 2);
        QTRY_VERIFY(editor->hasActiveFocus());
        QVERIFY(!model->property("changed").toBool());

        // A level picked from it still reaches the note.
        click(w.window, findNamed(page, QStringLiteral("tool_heading")));
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(w.settle());
        // Looked up in the whole window, because a popup's contents live in the window's overlay
        // rather than under the page.
        click(w.window, findNamed(w.window->contentItem(), QStringLiteral("heading_2")));
        QTRY_COMPARE(model->currentMarkdownText(), QStringLiteral("## hello"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QTRY_VERIFY(editor->hasActiveFocus());

        // With the menu closed, Escape leaves the page. The heading change makes the page ask, and
        // discard closes it.
        QTest::keyClick(w.window, Qt::Key_Escape);
        QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_discard")));
        QVERIFY(w.settle());
        click(w.window, findNamed(w.window->contentItem(), QStringLiteral("choice_discard")));
        QTRY_COMPARE(w.depth(), 1);
    }

    void browserBrowsesSearchesAndActs()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        // The root holds two groups (one pinned, one with a long name) and two notes (one pinned).
        // A third group sits inside the first group together with one note.
        const NoteGroup work = NoteDao::createGroup(QStringLiteral("工作"), std::nullopt);
        const NoteGroup travel =
            NoteDao::createGroup(QStringLiteral("旅行计划与行程安排（一个很长很长的分组名称）"), std::nullopt);
        const NoteGroup empty = NoteDao::createGroup(QStringLiteral("空分组"), work.id);
        NoteDao::pinGroup(travel.id, true);
        const NoteRecord report = NoteDao::createNote(QStringLiteral("周报"), work.id);
        NoteDao::updateNote(report.id, QStringLiteral("本周完成了 plan 的初稿，下周继续。"));
        const NoteRecord idea = NoteDao::createNote(QStringLiteral("plan ideas"), std::nullopt);
        NoteDao::createNote(QStringLiteral("购物清单"), std::nullopt);
        NoteDao::pinNote(idea.id, true);
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            NotesWindow w;
            QVERIFY(w.open());
            w.window->resize(1100, 760);
            QQuickItem *page = w.current();
            // QML types have class names that begin with the type name.
            QVERIFY(QByteArray(page->metaObject()->className()).startsWith("NotesPage"));
            QObject *model = page->property("pageModel").value<QObject *>();
            QTRY_VERIFY(!model->property("loading").toBool());
            auto *rows = model->property("rows").value<QAbstractItemModel *>();
            // Four rows at the root: the two top-level groups and the two notes outside any group.
            QCOMPARE(rows->rowCount(), 4);
            QVERIFY(w.settle());
            w.picture(QStringLiteral("browser_root"));

            // The floating button's new note, then the same title again.
            click(w.window, findNamed(page, QStringLiteral("fab")));
            QTRY_VERIFY(findNamed(page, QStringLiteral("fabNewNote")));
            w.picture(QStringLiteral("browser_fab_open"));
            click(w.window, findNamed(page, QStringLiteral("fabNewNote")));
            // Typing starts only once the dialog's title field has the focus.
            QTRY_VERIFY(focusIsInInputDialog(w.window));
            for (const char key : {'T', 'r', 'i', 'p'})
                QTest::keyClick(w.window, key);
            QTest::keyClick(w.window, Qt::Key_Return);
            // The new note "Trip" adds a fifth row at the root.
            QTRY_COMPARE(rows->rowCount(), 5);
            QVERIFY(w.settle());
            SnackBarController::instance()->clear();
            // A second "Trip" at the root is refused with a snack bar message.
            evaluate(page, QStringLiteral("createNote()"));
            QTRY_VERIFY(focusIsInInputDialog(w.window));
            for (const char key : {'T', 'r', 'i', 'p'})
                QTest::keyClick(w.window, key);
            QTest::keyClick(w.window, Qt::Key_Return);
            QTRY_VERIFY(SnackBarController::instance()->shown());
            QCOMPARE(SnackBarController::instance()->message(), QStringLiteral("当前分组中已有同名笔记，请换一个标题"));
            SnackBarController::instance()->clear();
            // Waits until no popup item is visible, so the next click lands on the page.
            QTRY_VERIFY(!w.popupShown());
            QVERIFY(w.settle());

            // Into a group: the breadcrumb and the back arrow; the root crumb leads home.
            QMetaObject::invokeMethod(model, "enterGroup", Q_ARG(qint64, work.id));
            QTRY_COMPARE(model->property("currentGroupId").toLongLong(), work.id);
            QTRY_VERIFY(!model->property("loading").toBool());
            // Inside the group are the empty subgroup and the note in that group.
            QCOMPARE(rows->rowCount(), 2);
            w.picture(QStringLiteral("browser_group"));
            QMetaObject::invokeMethod(model, "enterGroup", Q_ARG(qint64, empty.id));
            QTRY_VERIFY(model->property("empty").toBool());
            w.picture(QStringLiteral("browser_empty_group"));
            QVERIFY(w.settle()); // the breadcrumb follows the group
            // The root crumb is found inside the app bar, and clicking it goes back to the root.
            click(w.window, findNamed(page->property("appBar").value<QQuickItem *>(), QStringLiteral("crumbRoot")));
            QTRY_VERIFY(model->property("atRoot").toBool());
            QTRY_VERIFY(!model->property("loading").toBool());

            // Search as the user types: results, then none; the close button brings the lists back.
            auto *field = findNamed(page, QStringLiteral("searchField"));
            click(w.window, field);
            // "plan" matches the note whose content holds it and the note whose title starts with
            // it, which makes two results.
            for (const char key : {'p', 'l', 'a', 'n'})
                QTest::keyClick(w.window, key);
            QTRY_VERIFY(model->property("searching").toBool());
            QTRY_VERIFY(!model->property("searchLoading").toBool());
            auto *results = model->property("searchResults").value<QAbstractItemModel *>();
            QCOMPARE(results->rowCount(), 2);
            w.picture(QStringLiteral("browser_search_results"));
            // The query is now "planzzq", which matches nothing.
            for (const char key : {'z', 'z', 'q'})
                QTest::keyClick(w.window, key);
            QTRY_VERIFY(!model->property("searchLoading").toBool());
            QCOMPARE(results->rowCount(), 0);
            w.picture(QStringLiteral("browser_search_empty"));
            click(w.window, findNamed(page, QStringLiteral("searchClear")));
            QTRY_VERIFY(!model->property("searching").toBool());
            // Clearing the search also empties the field.
            QCOMPARE(field->property("text").toString(), QString());

            // A group's menu, and its move picker without the group itself.
            click(w.window, findNamed(page, QStringLiteral("more_group_%1").arg(work.id)));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("menu_move")));
            QVERIFY(w.settle());
            w.picture(QStringLiteral("browser_group_menu"));
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("menu_move")));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("moveTargets")));
            QVERIFY(w.settle());
            w.picture(QStringLiteral("browser_move_picker"));
            auto *targets = model->property("moveTargets").value<QAbstractItemModel *>();
            QCOMPARE(targets->rowCount(), 2); // the root and the other top-level group
            // Escape closes the move picker without moving anything.
            QTest::keyClick(w.window, Qt::Key_Escape);
            QTRY_VERIFY(!w.popupShown());
            QVERIFY(w.settle());

            // "New note" of a group's menu enters the group and then asks for the title.
            click(w.window, findNamed(page, QStringLiteral("more_group_%1").arg(travel.id)));
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("menu_newNote")));
            QVERIFY(w.settle());
            // The menu's new-note entry first enters that group, and only then opens the title
            // dialog.
            click(w.window, findNamed(w.window->contentItem(), QStringLiteral("menu_newNote")));
            QTRY_COMPARE(model->property("currentGroupId").toLongLong(), travel.id);
            QTRY_VERIFY(focusIsInInputDialog(w.window));
            for (const char key : {'V', 'i', 's', 'a'})
                QTest::keyClick(w.window, key);
            QTest::keyClick(w.window, Qt::Key_Return);
            // The new note is stored in the group whose menu was used.
            QTRY_VERIFY(NoteDao::hasSameTitle(travel.id, QStringLiteral("Visa")));
            // That group had no rows before, so the new note is its only row.
            QTRY_COMPARE(rows->rowCount(), 1);

            // A note opens in the editor; a save there reloads the list.
            QMetaObject::invokeMethod(model, "enterGroup", Q_ARG(qint64, work.id));
            QTRY_COMPARE(model->property("currentGroupId").toLongLong(), work.id);
            QTRY_VERIFY(!model->property("loading").toBool());
            // openNote() is the page's own QML function, called in the page's context.
            evaluate(page, QStringLiteral("openNote(%1)").arg(report.id));
            QTRY_COMPARE(w.depth(), 2);
            QTRY_VERIFY(!w.stack->property("busy").toBool());
            QQuickItem *editorPage = w.current();
            QObject *editorModel = editorPage->property("model").value<QObject *>();
            QMetaObject::invokeMethod(editorModel, "editTitle", Q_ARG(QString, QStringLiteral("周报（定稿）")));
            // invokeMethod without a return argument reports only whether the call could be made,
            // not what save() returned.
            QVERIFY(QMetaObject::invokeMethod(editorModel, "save"));
            QMetaObject::invokeMethod(editorPage, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(w.depth(), 1);
            // Scans the display text in column 0 of every row for the new title.
            const auto renamed = [&] {
                for (int i = 0; i < rows->rowCount(); ++i) {
                    if (rows->data(rows->index(i, 0), Qt::DisplayRole).toString() == QStringLiteral("周报（定稿）"))
                        return true;
                }
                return false;
            };
            // Polled, because the list reloads only after the editor has closed.
            QTRY_VERIFY(renamed());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    void editorShowsTicksAndLeavesListsOnEnter()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        // One note with a ticked task and one with the same task unticked. The ticked one's box
        // image is the reference.
        const NoteRecord ticked = NoteDao::createNote(QStringLiteral("已完成"), std::nullopt);
        NoteDao::updateNote(ticked.id, QStringLiteral("- [x] 买菜"));
        const NoteRecord tasks = NoteDao::createNote(QStringLiteral("任务"), std::nullopt);
        NoteDao::updateNote(tasks.id, QStringLiteral("- [ ] 买菜"));
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            NotesWindow w;
            QVERIFY(w.open());
            w.window->resize(1100, 760);
            // What the editor shows left of a task line's text: its box.
            auto box = [&w](QQuickItem *editor) {
                // A strip 32 pixels wide and one line high, from 36 to 4 pixels left of where the
                // text starts, where the task's box is drawn. Images are compared pixel for pixel.
                const QRectF start = evaluate(editor, QStringLiteral("positionToRectangle(0)")).toRectF();
                const QRectF area = editor->mapRectToScene(QRectF(start.x() - 36, start.y(), 32, start.height()));
                return w.window->grabWindow().copy(area.toAlignedRect());
            };
            // The page has come in and is laid out: the pictures compare like with like.
            auto openForEditing = [&w](qint64 id) -> QQuickItem * {
                QQuickItem *page = w.openEditor(id);
                if (!page)
                    return nullptr;
                QMetaObject::invokeMethod(page->property("model").value<QObject *>(), "enterEditMode");
                auto *editor = page->property("editor").value<QQuickItem *>();
                const bool ready = QTest::qWaitFor([editor] { return editor->hasActiveFocus(); }) && w.settle();
                return ready ? page : nullptr;
            };

            QQuickItem *page = openForEditing(ticked.id);
            QVERIFY(page);
            const QImage tickedBox = box(page->property("editor").value<QQuickItem *>());
            QMetaObject::invokeMethod(page, "close", Q_ARG(QVariant, QVariant()));
            QTRY_COMPARE(w.depth(), 1);

            page = openForEditing(tasks.id);
            QVERIFY(page);
            QObject *model = page->property("model").value<QObject *>();
            auto *editor = page->property("editor").value<QQuickItem *>();
            // Polled until the unticked box differs from the ticked reference.
            QTRY_VERIFY(box(editor) != tickedBox);
            // A click on the box ticks it, and the box shows it at once.
            const QRectF start = evaluate(editor, QStringLiteral("positionToRectangle(0)")).toRectF();
            // 10 pixels left of the text at mid-height lands inside the strip that box() grabs.
            QTest::mouseClick(w.window, Qt::LeftButton, {},
                              editor->mapToScene(QPointF(start.x() - 10, start.y() + start.height() / 2)).toPoint());
            QTRY_COMPARE(evaluate(page, QStringLiteral("model.currentMarkdownText()")).toString(),
                         QStringLiteral("- [x] 买菜"));
            // After the click, the box must match the ticked reference pixel for pixel.
            QTRY_COMPARE(box(editor), tickedBox);
            w.picture(QStringLiteral("editor_task_ticked"));

            // Enter at the end adds an empty task, unticked; Enter on it leaves the list.
            evaluate(editor, QStringLiteral("cursorPosition = length"));
            QTest::keyClick(w.window, Qt::Key_Return);
            // The task's text is two characters, and the block separator counts as one more, so
            // the cursor at 3 is the start of the new block.
            QTRY_COMPARE(editor->property("cursorPosition").toInt(), 3);
            QTest::keyClick(w.window, 'y');
            QTRY_COMPARE(evaluate(page, QStringLiteral("model.currentMarkdownText()")).toString(),
                         QStringLiteral("- [x] 买菜\n- [ ] y"));
            // Backspace removes "y" and leaves an empty task. Return on that empty task ends the
            // list, so "x" starts a paragraph after a blank line.
            QTest::keyClick(w.window, Qt::Key_Backspace);
            QTest::keyClick(w.window, Qt::Key_Return);
            QTest::keyClick(w.window, 'x');
            QTRY_COMPARE(evaluate(page, QStringLiteral("model.currentMarkdownText()")).toString(),
                         QStringLiteral("- [x] 买菜\n\nx"));
            QVERIFY(model->property("changed").toBool());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }

    void windowCloseWithAFailedSaveAsks()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        // The note is created without content, so the only change below is its title.
        const NoteRecord draft = NoteDao::createNote(QStringLiteral("草稿"), std::nullopt);
        qmlMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            NotesWindow w;
            QVERIFY(w.open());
            w.window->resize(1100, 760);
            QQuickItem *page = w.openEditor(draft.id);
            QVERIFY(page);
            QObject *model = page->property("model").value<QObject *>();
            // Deleting the note after the title edit makes the save attempted on close fail.
            QMetaObject::invokeMethod(model, "editTitle", Q_ARG(QString, QStringLiteral("新标题")));
            NoteDao::deleteNote(draft.id);
            SnackBarController::instance()->clear();

            // The save fails: the window stays, says why and asks.
            w.window->close();
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")));
            QVERIFY(w.window->isVisible());
            // Polled, because the snack bar can appear after the question.
            QTRY_COMPARE(SnackBarController::instance()->message(), QStringLiteral("保存失败: 这篇笔记已不存在"));
            w.picture(QStringLiteral("editor_close_failed"));
            // Cancel keeps the window and the changes.
            QMetaObject::invokeMethod(findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")), "clicked");
            QTRY_VERIFY(!findNamed(w.window->contentItem(), QStringLiteral("choice_cancel")));
            QVERIFY(w.window->isVisible());
            QVERIFY(model->property("changed").toBool());
            // Asked again, discard closes it.
            w.window->close();
            QTRY_VERIFY(findNamed(w.window->contentItem(), QStringLiteral("choice_discard")));
            QMetaObject::invokeMethod(findNamed(w.window->contentItem(), QStringLiteral("choice_discard")), "clicked");
            // Discard hides the window without saving.
            QTRY_VERIFY(!w.window->isVisible());
        }
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestNoteScreens)
#include "tst_note_screens.moc"
