/*
 * Checks that a picture in a note is drawn with its own colours, for each pixel format a row
 * names. Each row writes or copies a picture into a temporary folder, links it from a note in a
 * fresh database, and opens that note in the app's window. It then compares points sampled from a
 * grab of the window with the file's colours, blended over the editor background beside the
 * picture. This is done in the reading view and the editor, each in a light and a dark theme.
 * Screen warnings are collected for as long as the window lives, and the row fails if any were
 * seen.
 */
#include "app/app_composition.h"
#include "app/pages/notes/note_edit_page_model.h"
#include "app/shell/app_shell_controller.h"
#include "database/dao/note_dao.h"
#include "domain/display/display_prefs_service.h"
#include "support/screen_warnings.h"
#include "support/temp_database.h"
#include "ui/theme/theme_controller.h"
#include "window_support/window_test_support.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <cmath>

using namespace tarnu;

// Every pixel format Qt's image readers hand back, drawn in a note by the scene graph
// the app uses without a GPU (the software one) or, with TARNU_TEST_SCENE_GRAPH=opengl
// (and a display with OpenGL), by the OpenGL one: each picture must show its own colours
// in the reading view and in the editor, in a light and in a dark theme.

namespace {

// Filled only while collectMessages is installed; each row clears it before installing the
// handler, so warnings from one row never count against the next.
QStringList qmlMessages;

// Keeps only the messages test::isScreenWarning accepts and drops the rest. Nothing is forwarded
// to the handler it replaced, so while it is installed no message is printed.
void collectMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (test::isScreenWarning(type, context))
        qmlMessages.append(message);
}

bool wantsOpenGl()
{
    // Any other value, or no value, selects the software scene graph, both in initTestCase and in
    // the check that the window really uses it.
    return qEnvironmentVariable("TARNU_TEST_SCENE_GRAPH") == QLatin1String("opengl");
}

// With 200×120 each half is 100 pixels wide, so the sample points nearest the seam (at 3/8 and 5/8
// of the width, x 75 and 125) lie 25 pixels away from it.
const QSize pictureSize(200, 120);

// A picture whose left half is one colour and whose right half another, stored in the
// given format. Palette formats get a two-entry palette (a conversion would dither).
QImage twoHalves(QImage::Format format, QRgb left, QRgb right)
{
    // Palette pictures are drawn by index: index 0 takes left and index 1 takes right from the
    // colour table, so the file holds exactly these two colours, even a fully transparent entry.
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8) {
        QImage image(pictureSize, format);
        image.setColorTable({left, right});
        // On a 200-wide picture, x 0 to 99 gets index 0 (left) and x 100 to 199 gets index 1
        // (right).
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, x < image.width() / 2 ? 0 : 1);
        }
        return image;
    }
    // The other formats are painted in ARGB32 first, so a translucent or transparent colour keeps
    // its alpha until the conversion. convertToFormat then narrows or drops whatever the target
    // format cannot hold. The grey rows give grey colours, which a grey format keeps.
    QImage image(pictureSize, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, x < image.width() / 2 ? left : right);
    }
    return image.convertToFormat(format);
}

// The colour a pixel of this colour shows over the background.
QColor over(QRgb colour, const QColor &background)
{
    // Alpha runs from 0 to 1, and each channel is mixed and rounded to the nearest integer.
    // Example: qRgba(200, 0, 200, 128) over white gives alpha ≈ 0.502, so red is 200·0.502 +
    // 255·0.498 ≈ 227, green is 127 and blue is 227. Alpha 0 gives the background exactly.
    const double alpha = qAlpha(colour) / 255.0;
    const auto mix = [alpha](int top, int bottom) { return int(std::lround(top * alpha + bottom * (1 - alpha))); };
    return QColor(mix(qRed(colour), background.red()), mix(qGreen(colour), background.green()),
                  mix(qBlue(colour), background.blue()));
}

// Compares red, green and blue only, each channel on its own; alpha is ignored. Example with
// tolerance 10: (227, 127, 227) and (235, 127, 227) differ by 8 in red, so they are near.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The value passed to selectTab and matched by test::findStack against a stack view's branch
// property.
constexpr int notesTab = 3;

} // namespace

class TestNotePicturesWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Set before any QML is loaded, because a style must be chosen before the first control is
        // created.
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // Chosen before the first window: the scene graph is the process's.
        QQuickWindow::setGraphicsApi(wantsOpenGl() ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    }

    void pictureIsDrawnAsItself_data()
    {
        // The picture is a file of the source tree, or one made here in storedFormat; it
        // holds the colours left and right, and Qt's reader hands it back as readFormat.
        QTest::addColumn<QString>("fixture");
        // Formats are stored as int and cast back to QImage::Format in the test. A fixture row
        // puts 0 in storedFormat, and that value is never read.
        QTest::addColumn<int>("storedFormat");
        QTest::addColumn<QRgb>("left");
        QTest::addColumn<QRgb>("right");
        QTest::addColumn<int>("readFormat");
        const QRgb green = qRgb(0, 128, 0);
        const QRgb magenta = qRgb(200, 0, 200);
        // Fully transparent: over() turns it into the background's own colour, so the check
        // expects the editor's background to show through that half.
        const QRgb clear = qRgba(0, 0, 0, 0);
        // Equal channels, so the grey formats can store both colours without losing anything but
        // precision.
        const QRgb dark = qRgb(0x33, 0x33, 0x33);
        const QRgb light = qRgb(0xcc, 0xcc, 0xcc);
        QTest::newRow("1-bit palette") << QString() << int(QImage::Format_Mono) << green << magenta
                                       << int(QImage::Format_Mono);
        QTest::newRow("1-bit black and white") << QString() << int(QImage::Format_Mono) << qRgb(0, 0, 0)
                                               << qRgb(255, 255, 255) << int(QImage::Format_Mono);
        QTest::newRow("1-bit with a transparent entry")
            << QString() << int(QImage::Format_Mono) << green << clear << int(QImage::Format_Mono);
        QTest::newRow("8-bit palette") << QString() << int(QImage::Format_Indexed8) << green << magenta
                                       << int(QImage::Format_Indexed8);
        QTest::newRow("8-bit palette with a transparent entry")
            << QString() << int(QImage::Format_Indexed8) << green << clear << int(QImage::Format_Indexed8);
        QTest::newRow("grey 8") << QString() << int(QImage::Format_Grayscale8) << dark << light
                                << int(QImage::Format_Grayscale8);
        QTest::newRow("grey 16") << QString() << int(QImage::Format_Grayscale16) << dark << light
                                 << int(QImage::Format_Grayscale16);
        QTest::newRow("16 bits per channel")
            << QString() << int(QImage::Format_RGBX64) << green << magenta << int(QImage::Format_RGBX64);
        QTest::newRow("16 bits per channel with alpha") << QString() << int(QImage::Format_RGBA64) << green
                                                        << qRgba(200, 0, 200, 128) << int(QImage::Format_RGBA64);
        QTest::newRow("16 bits per channel, transparent half")
            << QString() << int(QImage::Format_RGBA64) << green << clear << int(QImage::Format_RGBA64);
        // RGB888 comes back from the reader as RGB32, so in this row readFormat differs from
        // storedFormat.
        QTest::newRow("8 bits per channel")
            << QString() << int(QImage::Format_RGB888) << green << magenta << int(QImage::Format_RGB32);
        QTest::newRow("8 bits per channel with alpha") << QString() << int(QImage::Format_ARGB32) << green
                                                       << qRgba(200, 0, 200, 128) << int(QImage::Format_ARGB32);
        // Made with libjpeg: 64×40, CMYK stored inverted as Adobe's programs write it; the
        // left half cyan ink, the right half magenta and yellow ink. Qt 6.4's reader turns
        // CMYK into RGB itself.
        QTest::newRow("CMYK JPEG") << QStringLiteral("cmyk_cyan_red.jpg") << 0 << qRgb(0, 255, 255) << qRgb(255, 0, 0)
                                   << int(QImage::Format_RGB32);
    }

    void pictureIsDrawnAsItself()
    {
        QFETCH(QString, fixture);
        QFETCH(int, storedFormat);
        QFETCH(QRgb, left);
        QFETCH(QRgb, right);
        QFETCH(int, readFormat);

        // A new database for each row, which the note created below goes into.
        test::TempDatabase temp;
        DisplayPrefsService::resetForTests();
        QTemporaryDir pictures;
        QVERIFY(pictures.isValid());
        QString path;
        // Generated pictures are written as PNG. Whether the reader hands back the row's format is
        // checked below rather than assumed.
        if (fixture.isEmpty()) {
            path = pictures.filePath(QStringLiteral("picture.png"));
            QImageWriter writer(path, "png");
            // writer.errorString() explains a failed write in the test output.
            QVERIFY2(writer.write(twoHalves(QImage::Format(storedFormat), left, right)),
                     qPrintable(writer.errorString()));
        } else {
            path = pictures.filePath(fixture);
            // The fixture is copied from the directory the build passes in as NOTE_PICTURES_DIR,
            // so every row's note links a file inside the temporary folder.
            QVERIFY(QFile::copy(QStringLiteral(NOTE_PICTURES_DIR "/") + fixture, path));
        }
        // The row covers the format it names.
        const QImage read = QImageReader(path).read();
        // If the reader returns some other format, the row would not test what its name says, so
        // it fails here before any window opens.
        QCOMPARE(read.format(), QImage::Format(readFormat));
        // The sample points come from the file's real size rather than pictureSize, so the smaller
        // fixture is sampled inside its own bounds too.
        const QSize size = read.size();

        const NoteRecord note = NoteDao::createNote(QStringLiteral("图片"), std::nullopt);
        // The picture sits in a paragraph of its own between two paragraphs of text, and the
        // markdown links it by its absolute temporary path.
        NoteDao::updateNote(note.id, QStringLiteral("看这张卡片：\n\n![卡片](%1)\n\n就这样。").arg(path));
        qmlMessages.clear();
        // Installed after the database and files are ready, so only messages from the window's
        // life are collected. The previous handler is restored after the window's scope.
        const auto previous = qInstallMessageHandler(collectMessages);
        {
            // The inner scope destroys the window before the handler is restored, so warnings
            // raised while the window tears down are caught as well.
            test::AppWindow app;
            QVERIFY(app.open({}));
            QQuickWindow *window = app.window();
            const auto api = window->rendererInterface()->graphicsApi();
            // If the window ended up on another backend than the one asked for, this comparison
            // fails before any pixel is checked.
            QCOMPARE(api, wantsOpenGl() ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);

            app.composition().shell()->selectTab(notesTab);
            QQuickItem *stack = nullptr;
            // The stack view appears only after the tab switch has been processed, so the search
            // is retried until it finds one.
            QTRY_VERIFY((stack = test::findStack(window->contentItem(), notesTab)) != nullptr);
            QVariant ignored;
            const QVariantMap properties{{QStringLiteral("noteId"), note.id}};
            // invokeMethod returns false when the QML function cannot be called, and that fails
            // the test. The function's own return value is ignored.
            QVERIFY(QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, ignored),
                                              Q_ARG(QVariant, QStringLiteral("qrc:/Tarnu/App/NoteEditPage.qml")),
                                              Q_ARG(QVariant, properties)));
            // Depth 2 means the notes list plus the pushed editor page. busy must also be false,
            // so the push transition has ended before the page is used.
            QTRY_VERIFY(stack->property("depth").toInt() == 2 && !stack->property("busy").toBool());
            auto *page = stack->property("currentItem").value<QQuickItem *>();
            QVERIFY(page);
            auto *model = qobject_cast<NoteEditPageModel *>(page->property("model").value<QObject *>());
            QVERIFY(model);
            auto *editor = page->property("editor").value<QQuickItem *>();
            QVERIFY(editor);
            // The note loads after the page appears; sampling starts only once the model reports
            // it is loaded.
            QTRY_VERIFY(model->loaded());

            // What the window shows where the picture is, against what the file holds:
            // a few points well inside each half, and the editor's background beside it.
            const auto mismatches = [&]() -> QString {
                // Returns an empty string when every sample matches, and otherwise one entry per
                // wrong point. It is run again on each QTRY attempt, so each attempt grabs a new
                // frame.
                const QTextDocument *document = model->textDocument();
                // QTextDocument stands an inline image in its plain text as U+FFFC, so that
                // character's index is the picture's cursor position. If the document has no
                // picture, -1 leads to the early return.
                const int at = document ? int(document->toPlainText().indexOf(QChar(0xfffc))) : -1;
                if (at < 0)
                    return QStringLiteral("no picture in the document");
                // The rectangle at the picture's position starts at the picture's top-left corner.
                // Mapped to scene coordinates, it becomes the origin every sample below is offset
                // from.
                const QRectF line = test::evaluate(editor, QStringLiteral("positionToRectangle(%1)").arg(at)).toRectF();
                const QPointF origin = editor->mapToScene(line.topLeft());
                const QImage shown = window->grabWindow();
                const auto pixel = [&](double x, double y) {
                    // Offsets are rounded to the nearest whole pixel of the grabbed image.
                    return shown.pixelColor(int(std::lround(origin.x() + x)), int(std::lround(origin.y() + y)));
                };
                // Sampled 24 pixels right of the picture's right edge, at mid-height. For 200×120
                // that is (224, 60) from the origin, which must show the bare editor background.
                const QColor background = pixel(size.width() + 24, size.height() / 2.0);
                QStringList wrong;
                // Six columns at eighths of the width, skipping the middle, times three rows make
                // 18 points. For 200×120 the columns are x 25, 50, 75, 125, 150, 175 and the rows
                // are y 30, 60, 90.
                for (const double fx : {0.125, 0.25, 0.375, 0.625, 0.75, 0.875}) {
                    for (const double fy : {0.25, 0.5, 0.75}) {
                        const QColor expected = over(fx < 0.5 ? left : right, background);
                        const QColor drawn = pixel(size.width() * fx, size.height() * fy);
                        // JPEG's own rounding, and the blend of half-transparent pixels.
                        if (!near(drawn, expected, 10))
                            wrong << QStringLiteral("(%1, %2) drawn %3, expected %4")
                                         .arg(fx)
                                         .arg(fy)
                                         .arg(drawn.name(), expected.name());
                    }
                }
                // An empty list joins to an empty string, which the caller reads as success.
                return wrong.join(QStringLiteral("; "));
            };

            // Edit mode is entered but never left, so both reading-view entries must come before
            // both editor entries.
            const QList<std::pair<QString, bool>> views{{QStringLiteral("lightWhite"), false},
                                                        {QStringLiteral("darkBlack"), false},
                                                        {QStringLiteral("darkBlack"), true},
                                                        {QStringLiteral("lightWhite"), true}};
            for (const auto &[theme, editing] : views) {
                app.composition().theme()->setThemeByName(theme);
                // On the second editor entry the model is already editing, and the call is
                // repeated regardless.
                if (editing)
                    model->enterEditMode();
                QTRY_COMPARE(model->editing(), editing);
                // Waits for the theme change and mode switch to be laid out and drawn before any
                // grab.
                QVERIFY(test::settled(window, app.composition()));
                const QString view = QStringLiteral("%1, %2: ").arg(editing ? "editor" : "reading view", theme);
                // mismatches() runs again only to build the failure message, so that message
                // describes the latest grab.
                QTRY_VERIFY2(mismatches().isEmpty(), qPrintable(view + mismatches()));
            }
            // Switching themes and modes while a picture is shown must not mark the note as
            // changed.
            QVERIFY(!model->changed());
        }
        // Restored before the check, so that the check's own output is not collected.
        qInstallMessageHandler(previous);
        QVERIFY2(qmlMessages.isEmpty(), qPrintable(qmlMessages.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestNotePicturesWindow)
#include "tst_note_pictures_window.moc"
