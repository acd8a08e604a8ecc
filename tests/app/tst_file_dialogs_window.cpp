#include "app/app_composition.h"
#include "app/pages/notes/note_edit_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "core/error_reporting.h"
#include "database/dao/note_dao.h"
#include "domain/display/display_prefs_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/l10n/language_controller.h"
#include "ui/l10n/language_service.h"
#include "window_support/window_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tarnu;

Q_DECLARE_METATYPE(tarnu::AppLanguage)

// The app's file dialogs, opened in the window as a user opens them and closed with Esc.
// Without a native dialog on the desktop (the offscreen platform has none) Qt Quick
// builds its own dialog from QML modules that are loaded only then: a module missing
// from the machine shows up here, not at start-up.

namespace {

QStringList screenMessages;

void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (test::isScreenWarning(type, context))
        screenMessages.append(message);
}

void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The QML FileDialog a screen declares.
QObject *fileDialogOf(QQuickItem *page)
{
    const auto objects = page->findChildren<QObject *>();
    const auto found = std::find_if(objects.cbegin(), objects.cend(),
                                    [](QObject *object) { return object->inherits("QQuickFileDialog"); });
    return found == objects.cend() ? nullptr : *found;
}

// The popup Qt Quick shows for a file dialog, when it is on screen and has come all the
// way in.
QObject *shownDialogPopup(QQuickItem *item)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickPopupItem") && item->parent() && item->parent()->inherits("QQuickFileDialogImpl"))
        return item->parent();
    for (QQuickItem *child : item->childItems()) {
        if (QObject *found = shownDialogPopup(child))
            return found;
    }
    return nullptr;
}

bool dialogOpen(QQuickWindow *window, QObject *dialog)
{
    QObject *popup = shownDialogPopup(window->contentItem());
    return dialog->property("visible").toBool() && popup && popup->property("opened").toBool();
}

// A visible button of the screens showing `text`.
QQuickItem *buttonWithText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (QByteArray(item->metaObject()->className()).startsWith("AppButton") &&
        item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = buttonWithText(child, text))
            return found;
    }
    return nullptr;
}

QString markdownOf(QQuickItem *page)
{
    return test::evaluate(page, QStringLiteral("model.currentMarkdownText()")).toString();
}

// A screen pushed on a tab's stack as the app opens it, once it has come all the way in:
// the stack and the screen, or nulls when that does not happen.
struct Pushed
{
    QQuickItem *stack = nullptr;
    QQuickItem *page = nullptr;
};
Pushed pushOnTab(test::AppWindow &app, int tab, const QString &url, const QVariantMap &properties)
{
    app.composition().shell()->selectTab(tab);
    QQuickItem *stack = nullptr;
    if (!QTest::qWaitFor([&] { return (stack = test::findStack(app.window()->contentItem(), tab)) != nullptr; }))
        return {};
    QVariant ignored;
    if (!QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored), Q_ARG(QVariant, url),
                                   Q_ARG(QVariant, properties)))
        return {};
    if (!QTest::qWaitFor([&] { return stack->property("depth").toInt() == 2 && !stack->property("busy").toBool(); }))
        return {};
    return {stack, stack->property("currentItem").value<QQuickItem *>()};
}

constexpr int notesTab = 3;
constexpr int settingsTab = 5;

// The note editor of `noteId`, pushed on the notes tab as the list opens it.
QQuickItem *openNoteEditor(test::AppWindow &app, qint64 noteId)
{
    return pushOnTab(app, notesTab, QStringLiteral("qrc:/Tarnu/App/NoteEditPage.qml"),
                     {{QStringLiteral("noteId"), noteId}})
        .page;
}

// The texts of the buttons of the dialog on screen (its DialogButtonBox), in their order.
void collectDialogButtonTexts(QQuickItem *item, bool inBox, QStringList &texts)
{
    if (!item || !item->isVisible())
        return;
    inBox = inBox || item->inherits("QQuickDialogButtonBox");
    if (inBox && item->inherits("QQuickAbstractButton")) {
        texts.append(item->property("text").toString());
        return;
    }
    for (QQuickItem *child : item->childItems())
        collectDialogButtonTexts(child, inBox, texts);
}

QStringList dialogButtonTexts(QQuickWindow *window)
{
    QStringList texts;
    collectDialogButtonTexts(window->contentItem(), false, texts);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The folder a picture dialog first shows: the user's pictures, or home without them.
QUrl pictureStartFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QUrl::fromLocalFile(!pictures.isEmpty() && QDir(pictures).exists() ? pictures : QDir::homePath());
}

// The picture kinds a dialog offers that this machine cannot read: a picture the user
// may pick must load (an image format plugin missing from the set-up shows up here).
QStringList unreadableOffers(QObject *dialog)
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList missing;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    for (const QString &filter : dialog->property("nameFilters").toStringList()) {
        for (auto match = pattern.globalMatch(filter); match.hasNext();) {
            const QString suffix = match.next().captured(1).toLower();
            if (!readable.contains(suffix.toLatin1()))
                missing.append(suffix);
        }
    }
    return missing;
}

// The size texts the dialog's list shows for its files.
void collectSizeTexts(QQuickItem *item, QStringList &texts)
{
    if (!item || !item->isVisible())
        return;
    static const QRegularExpression sizeText(QStringLiteral("^\\d+ \\S+$"));
    const QString text = item->property("text").toString();
    if (sizeText.match(text).hasMatch())
        texts.append(text);
    for (QQuickItem *child : item->childItems())
        collectSizeTexts(child, texts);
}

QStringList shownFileSizes(QQuickWindow *window)
{
    QList<QQuickItem *> rows;
    test::collectShown(window->contentItem(), QStringLiteral("fileDialogDelegate0"), rows);
    QStringList texts;
    for (QQuickItem *row : rows)
        collectSizeTexts(row, texts);
    return texts;
}

} // namespace

class TestFileDialogsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Basic")); }

    // The picture button of the note editor opens the dialog; Esc closes it and keeps
    // the typed text and the editor's focus; a picture picked in it goes into the note;
    // and Esc then still leaves the note.
    void notePictureDialog()
    {
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("图片"), std::nullopt);
        screenMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            test::AppWindow app;
            QVERIFY(app.open({}));
            QQuickWindow *window = app.window();
            const Pushed pushed = pushOnTab(app, notesTab, QStringLiteral("qrc:/Tarnu/App/NoteEditPage.qml"),
                                            {{QStringLiteral("noteId"), note.id}});
            QQuickItem *stack = pushed.stack;
            QQuickItem *page = pushed.page;
            QVERIFY(page);
            auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
            QVERIFY(model);
            auto *editor = page->property("editor").value<QQuickItem *>();
            model->enterEditMode();
            QTRY_VERIFY(editor->hasActiveFocus());
            for (const char key : {'a', 'b'})
                QTest::keyClick(window, key);
            QTRY_COMPARE(markdownOf(page), QStringLiteral("ab"));
            QVERIFY(test::settled(window, app.composition()));

            QObject *dialog = fileDialogOf(page);
            QVERIFY(dialog);
            QVERIFY(!dialog->property("nameFilters").toStringList().isEmpty());
            QVERIFY2(unreadableOffers(dialog).isEmpty(), qPrintable(unreadableOffers(dialog).join(u' ')));
            // The filter speaks the app's language.
            const QString filterName = test::evaluate(page, QStringLiteral("Tr.noteImageFilter")).toString();
            QVERIFY(!filterName.isEmpty());
            QVERIFY(dialog->property("nameFilters").toStringList().constFirst().startsWith(filterName + u' '));
            // It opens in the user's pictures (or home), not where the app was started from.
            QCOMPARE(dialog->property("currentFolder").toUrl(), pictureStartFolder());
            click(window, test::findNamed(page, QStringLiteral("tool_image")));
            QTRY_VERIFY(dialogOpen(window, dialog));
            QVERIFY(test::settled(window, app.composition()));
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QTRY_VERIFY(!shownDialogPopup(window->contentItem()));
            QCOMPARE(stack->property("depth").toInt(), 2);
            // Typing goes on where it stopped.
            QTRY_VERIFY(editor->hasActiveFocus());
            QTest::keyClick(window, 'c');
            QTRY_COMPARE(markdownOf(page), QStringLiteral("abc"));

            // A picture opened through the dialog goes into the note where the cursor was,
            // and the editor keeps the focus.
            QTemporaryDir pictures;
            QVERIFY(pictures.isValid());
            QImage picture(40, 30, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            const QString picturePath = pictures.filePath(QStringLiteral("photo.png"));
            QVERIFY(picture.save(picturePath));
            dialog->setProperty("currentFolder", QUrl::fromLocalFile(pictures.path()));
            click(window, test::findNamed(page, QStringLiteral("tool_image")));
            QTRY_VERIFY(dialogOpen(window, dialog));
            // The folder's one file, once the list shows it.
            const auto shownFile = [window]() -> QQuickItem * {
                QList<QQuickItem *> rows;
                test::collectShown(window->contentItem(), QStringLiteral("fileDialogDelegate0"), rows);
                return rows.size() == 1 && rows.first()->property("fileName").toString() == QStringLiteral("photo.png")
                           ? rows.first()
                           : nullptr;
            };
            QTRY_VERIFY(shownFile());
            QVERIFY(test::settled(window, app.composition()));
            test::ScreenPictures(window, app.composition(), QStringLiteral("file_dialogs"))
                .take(QStringLiteral("note_picture"));
            QTRY_VERIFY(shownFile());
            QQuickItem *file = shownFile();
            QVERIFY(file);
            QTest::mouseDClick(window, Qt::LeftButton, {},
                               file->mapToScene(QPointF(file->width() / 2, file->height() / 2)).toPoint());
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QTRY_COMPARE(markdownOf(page), QStringLiteral("abc![image](%1)").arg(picturePath));
            QTRY_VERIFY(editor->hasActiveFocus());
            QTest::keyClick(window, 'd');
            QTRY_COMPARE(markdownOf(page), QStringLiteral("abc![image](%1)d").arg(picturePath));

            // Esc leaves the note again: it asks about the unsaved text first.
            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(test::findNamed(window->contentItem(), QStringLiteral("choice_discard")));
            QVERIFY(test::settled(window, app.composition()));
            click(window, test::findNamed(window->contentItem(), QStringLiteral("choice_discard")));
            QTRY_COMPARE(stack->property("depth").toInt(), 1);

            // The next note's dialog opens where the picture was taken from.
            QQuickItem *again = openNoteEditor(app, note.id);
            QVERIFY(again);
            QObject *nextDialog = fileDialogOf(again);
            QVERIFY(nextDialog);
            QCOMPARE(nextDialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(pictures.path()));
        }
        qInstallMessageHandler(previous);
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

    void notePictureDialogLanguage_data()
    {
        QTest::addColumn<AppLanguage>("started");
        QTest::newRow("started-in-chinese") << AppLanguage::simplifiedChinese;
        QTest::newRow("started-in-english") << AppLanguage::english;
    }

    // Qt's own texts in the dialog (its buttons, a file's size) follow the language chosen
    // in the app, also when it changes while the app runs and after a start in it.
    void notePictureDialogLanguage()
    {
        QFETCH(AppLanguage, started);
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        StartupLog::clear();
        const NoteRecord note = NoteDao::createNote(QStringLiteral("图片"), std::nullopt);
        if (started != LanguageService::defaultLanguage)
            LanguagePersistence::preferences().saveLocaleName(AppLanguageX::name(started));
        // A folder holding one picture of a known size, so the dialog lists it.
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(pictures.filePath(QStringLiteral("photo.png"))));
        const qint64 pictureSize = QFileInfo(pictures.filePath(QStringLiteral("photo.png"))).size();
        screenMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            test::AppWindow app;
            QVERIFY(app.open({}));
            QQuickWindow *window = app.window();
            QCOMPARE(app.composition().language()->language(), started);
            QQuickItem *page = openNoteEditor(app, note.id);
            QVERIFY(page);
            auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
            QVERIFY(model);
            model->enterEditMode();
            QQuickItem *button = nullptr;
            QTRY_VERIFY((button = test::findNamed(page, QStringLiteral("tool_image"))) && button->isVisible());
            QVERIFY(test::settled(window, app.composition()));
            QObject *dialog = fileDialogOf(page);
            QVERIFY(dialog);
            dialog->setProperty("currentFolder", QUrl::fromLocalFile(pictures.path()));

            const struct
            {
                AppLanguage language;
                QStringList buttons;
                QString bytes;
            } steps[] = {
                {started,
                 started == AppLanguage::english ? QStringList{QStringLiteral("Cancel"), QStringLiteral("Open")}
                                                 : QStringList{QStringLiteral("取消"), QStringLiteral("打开")},
                 started == AppLanguage::english ? QStringLiteral("bytes") : QStringLiteral("字节")},
                // Qt's own catalogue for traditional Chinese leaves the unit untranslated.
                {AppLanguage::traditionalChinese, {QStringLiteral("取消"), QStringLiteral("開啟")}, {}},
                {AppLanguage::english, {QStringLiteral("Cancel"), QStringLiteral("Open")}, QStringLiteral("bytes")},
                {AppLanguage::simplifiedChinese,
                 {QStringLiteral("取消"), QStringLiteral("打开")},
                 QStringLiteral("字节")},
            };
            for (const auto &step : steps) {
                app.composition().language()->setLanguage(step.language);
                click(window, test::findNamed(page, QStringLiteral("tool_image")));
                QTRY_VERIFY(dialogOpen(window, dialog));
                QVERIFY(test::settled(window, app.composition()));
                QCOMPARE(dialogButtonTexts(window), step.buttons);
                // The size is written as the chosen language writes it.
                const QString size = QLocale(AppLanguageX::code(step.language)).formattedDataSize(pictureSize);
                QVERIFY2(size.endsWith(step.bytes), qPrintable(size));
                QTRY_COMPARE(shownFileSizes(window), QStringList{size});
                QTest::keyClick(window, Qt::Key_Escape);
                QTRY_VERIFY(!dialog->property("visible").toBool());
                QTRY_VERIFY(!shownDialogPopup(window->contentItem()));
            }
        }
        qInstallMessageHandler(previous);
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }

    // The migration screen's "open picture" opens the dialog; Esc closes it, and Esc then
    // still leaves the screen.
    void migrationPictureDialog()
    {
        test::TempDatabase temp;
        screenMessages.clear();
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            test::AppWindow app;
            QVERIFY(app.open({}));
            QQuickWindow *window = app.window();
            const Pushed pushed =
                pushOnTab(app, settingsTab, QStringLiteral("qrc:/Tarnu/App/MigrationQrScanPage.qml"), {});
            QQuickItem *stack = pushed.stack;
            QQuickItem *page = pushed.page;
            QVERIFY(page);
            QVERIFY(test::settled(window, app.composition()));

            QObject *dialog = fileDialogOf(page);
            QVERIFY(dialog);
            QVERIFY(!dialog->property("nameFilters").toStringList().isEmpty());
            QVERIFY2(unreadableOffers(dialog).isEmpty(), qPrintable(unreadableOffers(dialog).join(u' ')));
            QCOMPARE(dialog->property("currentFolder").toUrl(), pictureStartFolder());
            const QString openPicture = test::evaluate(page, QStringLiteral("Tr.migrationScanOpenImage")).toString();
            QVERIFY(!openPicture.isEmpty());
            QQuickItem *button = buttonWithText(page, openPicture);
            QVERIFY(button);
            click(window, button);
            QTRY_VERIFY(dialogOpen(window, dialog));
            QVERIFY(test::settled(window, app.composition()));
            test::ScreenPictures(window, app.composition(), QStringLiteral("file_dialogs"))
                .take(QStringLiteral("migration_picture"));

            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_VERIFY(!dialog->property("visible").toBool());
            QTRY_VERIFY(!shownDialogPopup(window->contentItem()));
            QCOMPARE(stack->property("depth").toInt(), 2);

            QTest::keyClick(window, Qt::Key_Escape);
            QTRY_COMPARE(stack->property("depth").toInt(), 1);
        }
        qInstallMessageHandler(previous);
        QVERIFY2(screenMessages.isEmpty(), qPrintable(screenMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestFileDialogsWindow)
#include "tst_file_dialogs_window.moc"
