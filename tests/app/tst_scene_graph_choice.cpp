/*
 * Tests SceneGraphChoice, which picks the Qt Quick scene graph backend from four inputs: the
 * OpenGL renderer string, the environment, the command-line arguments and what the display
 * reports. decide() is checked against a table of rows, each giving an expected backend, whether
 * the renderer must still be read, and a non-empty reason. apply() is checked for actually
 * switching QQuickWindow to the "software" backend. The last test starts the real program on a
 * private Xvfb server with Mesa's llvmpipe and reads its merged output for the "[SceneGraph]" line
 * it logs.
 */
#include "app/startup/scene_graph_choice.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnu;

using Backend = SceneGraphChoice::Backend;
// Backend is used as a QTest column type and read back with QFETCH, which both need the metatype
// declaration.
Q_DECLARE_METATYPE(SceneGraphChoice::Backend)

namespace {

// Starts of the real program take seconds on a machine shared by many builds (QTRY waits
// twice this on a failure, inside the test function time-out).
constexpr int startTimeoutMs = 60'000;

// Splits each "NAME=value" string at its first '=', so "QT_QUICK_BACKEND=" becomes a variable that
// is present but empty; the "empty-variable-chooses-nothing" row relies on that difference. Every
// assignment in the tables contains '='.
QProcessEnvironment environmentOf(const QStringList &assignments)
{
    // Starts empty rather than from the system environment, so decide() and apply() see only the
    // row's variables and nothing from the machine running the tests.
    QProcessEnvironment environment;
    for (const QString &assignment : assignments) {
        const auto at = assignment.indexOf(QLatin1Char('='));
        environment.insert(assignment.left(at), assignment.mid(at + 1));
    }
    return environment;
}

// An X server of the test's own whose OpenGL is Mesa's software rasteriser.
class VirtualDisplay
{
public:
    // With -displayfd 1, Xvfb writes its display number to its standard output; -nolisten tcp
    // keeps it off the network. If it fails to start, or no line arrives in time, m_display stays
    // empty, and the test checks for that before using it.
    VirtualDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        // It writes its display number once it accepts clients.
        if (!m_server.waitForStarted(startTimeoutMs))
            return;
        // Data may arrive in pieces, so the loop waits until a whole line is buffered before
        // reading it.
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(startTimeoutMs))
                return;
        }
        // A line "99\n" gives the DISPLAY value ":99".
        m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
    }
    // Asks the server to stop, and kills it if it has not exited within the time-out. This also
    // runs when the server never started.
    ~VirtualDisplay()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(startTimeoutMs))
            m_server.kill();
    }
    QString display() const { return m_display; }

private:
    // The Xvfb process, owned for the whole lifetime of the object.
    QProcess m_server;
    // The DISPLAY value, such as ":99"; it is empty until the server has reported its number.
    QString m_display;
};

} // namespace

class TestSceneGraphChoice : public QObject
{
    Q_OBJECT

private slots:
    // The columns are: renderer (empty means not read yet), environment assignments, command-line
    // arguments, the expected backend, whether the renderer must still be read, and a display
    // label that decision() turns into Display facts.
    void decision_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Backend>("backend");
        QTest::addColumn<bool>("needsRenderer");
        QTest::addColumn<QString>("display");

        // Shared renderer strings: a software rasteriser, and a GPU that the table expects to stay
        // on the default backend.
        const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
        const QString intel = QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
        const QStringList none;
        // An X server with direct rendering (a GPU driver, or NVIDIA's GLX): only the
        // renderer tells.
        const QString x11Dri = QStringLiteral("x11-direct");
        // Software rasterisers.
        QTest::newRow("llvmpipe") << llvmpipe << none << none << Backend::Software << false << x11Dri;
        // Each software rasteriser row expects Software without a further renderer read, whatever
        // the wording or version in the string.
        QTest::newRow("old-gallium-llvmpipe") << QStringLiteral("Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)") << none
                                              << none << Backend::Software << false << x11Dri;
        QTest::newRow("softpipe") << QStringLiteral("softpipe") << none << none << Backend::Software << false << x11Dri;
        QTest::newRow("classic-swrast") << QStringLiteral("Software Rasterizer") << none << none << Backend::Software
                                        << false << x11Dri;
        QTest::newRow("openswr") << QStringLiteral("SWR (LLVM 6.0, 256 bits)") << none << none << Backend::Software
                                 << false << x11Dri;
        QTest::newRow("wsl-warp") << QStringLiteral("D3D12 (Microsoft Basic Render Driver)") << none << none
                                  << Backend::Software << false << x11Dri;
        // A virtual GPU whose host renders with llvmpipe counts as software; the "virgl over
        // intel" row below expects the opposite.
        QTest::newRow("virtual-gpu-over-llvmpipe") << QStringLiteral("virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))") << none
                                                   << none << Backend::Software << false << x11Dri;
        // Real GPUs, also those whose driver is built on LLVM.
        QTest::newRow("intel") << intel << none << none << Backend::Default << false << x11Dri;
        // The rows here show that a mention of LLVM inside a GPU driver's name does not by itself
        // make the renderer a software one.
        QTest::newRow("radeon-built-on-llvm")
            << QStringLiteral("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)") << none
            << none << Backend::Default << false << x11Dri;
        QTest::newRow("nvidia") << QStringLiteral("NVIDIA GeForce GTX 1080/PCIe/SSE2") << none << none
                                << Backend::Default << false << x11Dri;
        // A VMware SVGA string that mentions LLVM still expects Default.
        QTest::newRow("vmware-svga") << QStringLiteral("SVGA3D; build: RELEASE;  LLVM;") << none << none
                                     << Backend::Default << false << x11Dri;
        QTest::newRow("virtual-gpu-over-intel") << QStringLiteral("virgl (Mesa Intel(R) UHD Graphics 620)") << none
                                                << none << Backend::Default << false << x11Dri;
        // Not known yet: the renderer must be read.
        QTest::newRow("renderer-unknown") << QString() << none << none << Backend::Default << true << x11Dri;
        // The user or the environment chose a backend: left alone.
        QTest::newRow("quick-backend-chosen") << llvmpipe << QStringList{QStringLiteral("QT_QUICK_BACKEND=rhi")} << none
                                              << Backend::Default << false << x11Dri;
        // Each of these variables, or the --device argument, counts as an explicit choice: even
        // with llvmpipe the result is Default and no renderer is needed.
        QTest::newRow("rhi-backend-chosen") << llvmpipe << QStringList{QStringLiteral("QSG_RHI_BACKEND=opengl")} << none
                                            << Backend::Default << false << x11Dri;
        QTest::newRow("old-device-variable") << llvmpipe << QStringList{QStringLiteral("QMLSCENE_DEVICE=software")}
                                             << none << Backend::Default << false << x11Dri;
        QTest::newRow("rhi-prefers-software")
            << llvmpipe << QStringList{QStringLiteral("QSG_RHI_PREFER_SOFTWARE_RENDERER=1")} << none << Backend::Default
            << false << x11Dri;
        QTest::newRow("command-line-device")
            << llvmpipe << none << QStringList{QStringLiteral("--device=rhi")} << Backend::Default << false << x11Dri;
        // A choice made before the renderer is known also ends the search: needsRenderer stays
        // false.
        QTest::newRow("chosen-before-renderer-known")
            << QString() << QStringList{QStringLiteral("QT_QUICK_BACKEND=software")} << none << Backend::Default
            << false << x11Dri;
        // Empty values do not count as a choice, so llvmpipe still selects Software.
        QTest::newRow("empty-variable-chooses-nothing")
            << llvmpipe << QStringList{QStringLiteral("QT_QUICK_BACKEND=")} << QStringList{QStringLiteral("--device=")}
            << Backend::Software << false << x11Dri;
        // Mesa told to render in software: no renderer to read.
        QTest::newRow("libgl-always-software") << QString() << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")}
                                               << none << Backend::Software << false << x11Dri;
        // Both "1" and "Yes" switch on LIBGL_ALWAYS_SOFTWARE; "0" on the next row does not, so the
        // Intel renderer keeps Default.
        QTest::newRow("libgl-always-software-yes")
            << QString() << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=Yes")} << none << Backend::Software
            << false << x11Dri;
        QTest::newRow("libgl-always-software-off") << intel << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=0")}
                                                   << none << Backend::Default << false << x11Dri;
        // An explicit backend variable wins over LIBGL_ALWAYS_SOFTWARE.
        QTest::newRow("libgl-always-software-but-chosen")
            << QString()
            << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1"), QStringLiteral("QSG_RHI_BACKEND=opengl")} << none
            << Backend::Default << false << x11Dri;
        // What the display tells before any OpenGL driver is loaded.
        QTest::newRow("x11-without-direct-rendering")
            << QString() << none << none << Backend::Software << false << QStringLiteral("x11-indirect");
        // The same precedence holds over the display's hint: a chosen backend keeps Default on an
        // X server without direct rendering.
        QTest::newRow("x11-without-direct-rendering-but-chosen")
            << QString() << QStringList{QStringLiteral("QT_QUICK_BACKEND=rhi")} << none << Backend::Default << false
            << QStringLiteral("x11-indirect");
        // A renderer that names a GPU overrides the display saying there is no direct rendering.
        QTest::newRow("known-gpu-renderer-beats-the-display")
            << intel << none << none << Backend::Default << false << QStringLiteral("x11-indirect");
        // On Wayland without a GPU device, Software is chosen before any renderer is read; with a
        // GPU device the renderer must be read.
        QTest::newRow("wayland-without-gpu-device")
            << QString() << none << none << Backend::Software << false << QStringLiteral("wayland-no-gpu");
        QTest::newRow("wayland-with-gpu-device")
            << QString() << none << none << Backend::Default << true << QStringLiteral("wayland-gpu");
        // "offscreen" is not a desktop, so nothing is switched and no renderer is asked for.
        QTest::newRow("not-a-desktop-platform")
            << QString() << none << none << Backend::Default << false << QStringLiteral("offscreen");
    }

    // Turns the display label into facts: only "offscreen" is not a desktop, every "x11…" label is
    // X11, only "x11-direct" has direct rendering, and only "wayland-no-gpu" lacks a GPU device.
    // For example, "x11-indirect" gives desktop, X11, no direct rendering, and a GPU device.
    void decision()
    {
        QFETCH(QString, renderer);
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(Backend, backend);
        QFETCH(bool, needsRenderer);
        QFETCH(QString, display);
        SceneGraphChoice::Display facts;
        facts.desktop = display != QLatin1String("offscreen");
        facts.x11 = display.startsWith(QLatin1String("x11"));
        facts.x11DirectRendering = display == QLatin1String("x11-direct");
        facts.gpuDevice = display != QLatin1String("wayland-no-gpu");
        const auto decision = SceneGraphChoice::decide(renderer, environmentOf(environment), arguments, facts);
        QCOMPARE(decision.backend, backend);
        QCOMPARE(decision.needsRenderer, needsRenderer);
        // Every decision, whatever the row, must explain itself.
        QVERIFY(!decision.reason.isEmpty());
    }

    // The decision reaches Qt Quick; this platform (offscreen) has no OpenGL to read, so
    // without a hint from the environment it keeps the default.
    void applySetsTheSceneGraph_data()
    {
        // "software" expects both the returned decision and QQuickWindow's scene graph backend to
        // be the software one.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("software");
        QTest::newRow("libgl-always-software") << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")} << true;
        QTest::newRow("chosen") << QStringList{QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1"),
                                               QStringLiteral("QT_QUICK_BACKEND=rhi")}
                                << false;
        QTest::newRow("nothing-known") << QStringList() << false;
    }
    void applySetsTheSceneGraph()
    {
        QFETCH(QStringList, environment);
        QFETCH(bool, software);
        // The graphics API and the scene graph backend are process-wide, so they are saved here
        // and restored before any comparison; a failing QCOMPARE returns early and would otherwise
        // leave the software backend set for later rows.
        const auto api = QQuickWindow::graphicsApi();
        const QString backend = QQuickWindow::sceneGraphBackend();
        const auto decision = SceneGraphChoice::apply(environmentOf(environment), {});
        // Read right after apply() and before the restore, because the restore overwrites it.
        const bool set = QQuickWindow::sceneGraphBackend() == QLatin1String("software");
        QQuickWindow::setGraphicsApi(api);
        QQuickWindow::setSceneGraphBackend(backend);
        QCOMPARE(decision.backend == Backend::Software, software);
        QCOMPARE(set, software);
    }

    // The real program on an X server with Mesa's software OpenGL (Xvfb offers no direct
    // rendering).
    void programOnASoftwareOpenGlDesktop_data()
    {
        // "logged" is a substring that the program's output must contain: the reason line it
        // prints under "[SceneGraph]".
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("logged");
        QTest::newRow("llvmpipe") << QStringList()
                                  << QStringLiteral("[SceneGraph] the X server offers no direct rendering");
        QTest::newRow("backend-chosen") << QStringList{QStringLiteral("QSG_RHI_BACKEND=opengl")}
                                        << QStringLiteral("[SceneGraph] chosen by QSG_RHI_BACKEND=opengl: default");
    }
    // The test is skipped rather than failed where Xvfb is not installed.
    void programOnASoftwareOpenGlDesktop()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, logged);
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("no Xvfb on this machine");
        VirtualDisplay display;
        QVERIFY(!display.display().isEmpty());
        // The XDG directories below point into this temporary directory, so the program reads and
        // writes no settings or data of the user running the tests; the directory is removed when
        // the test ends.
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables would count as a choice in decide(), so inherited values are removed and
        // only the row's own assignments apply.
        for (const char *name : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND", "QMLSCENE_DEVICE", "LIBGL_ALWAYS_SOFTWARE",
                                 "QSG_RHI_PREFER_SOFTWARE_RENDERER"})
            env.remove(QLatin1String(name));
        // Forces the X11 platform plugin, so the program connects to the Xvfb display instead of a
        // Wayland session of the host.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display.display());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // Software OpenGL is the point here: a GPU of the test machine must not answer.
        env.insert(QStringLiteral("GALLIUM_DRIVER"), QStringLiteral("llvmpipe"));
        // The row's variables are inserted last, so they override anything set above.
        const QProcessEnvironment extra = environmentOf(environment);
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));

        QProcess program;
        program.setProcessEnvironment(env);
        // Merged channels make log lines written to stderr arrive through readyReadStandardOutput
        // as well.
        program.setProcessChannelMode(QProcess::MergedChannels);
        QByteArray output;
        // The lambda captures output and program by reference; both live until the end of this
        // function, and the connection is removed when program is destroyed.
        connect(&program, &QProcess::readyReadStandardOutput, this, [&] { output += program.readAllStandardOutput(); });
        program.start(QStringLiteral(TARNU_APP_BINARY));
        // Waits until either the log line appears or the program has exited, whichever happens
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("[SceneGraph]") || program.state() == QProcess::NotRunning,
                                 startTimeoutMs);
        // A program that exited during startup fails here, with its whole output as the failure
        // message.
        QVERIFY2(program.state() == QProcess::Running, output.constData());
        QVERIFY2(QString::fromUtf8(output).contains(logged), output.constData());
        // The program is killed once the line is seen, then waited for so that it does not outlive
        // the test.
        program.kill();
        program.waitForFinished(startTimeoutMs);
    }
};

// The test class is declared in this .cpp file, so its moc output is included right after.
QTEST_MAIN(TestSceneGraphChoice)
#include "tst_scene_graph_choice.moc"
