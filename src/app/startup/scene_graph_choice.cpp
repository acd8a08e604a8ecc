/*
 * Chooses between Qt Quick's default and software scene graph before the first window exists.
 * apply reads the display's facts once through currentDisplay and asks decide without a renderer.
 * Only when that answer sets needsRenderer does it build a throwaway OpenGL context in
 * probeRenderer and ask decide again with its GL_RENDERER string. decide works only on the values
 * it is given, so each rule can be checked without a display; explicitChoice, mesaTrue and
 * isSoftwareRenderer are its tests. Only a Software decision changes the process, through
 * QQuickWindow::setGraphicsApi.
 */
#include "app/startup/scene_graph_choice.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>

#include <xcb/xcb.h>

namespace tarnu {

namespace {

// Mesa reads its boolean variables this way (1, true, y, yes, in any case).
bool mesaTrue(const QString &value)
{
    // Trimming and lower-casing first make " Yes" and "TRUE" count; an unset variable reads as
    // empty and is false, as are "0" and "no".
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("y") ||
           v == QLatin1String("yes");
}

} // namespace

bool SceneGraphChoice::isSoftwareRenderer(const QString &renderer)
{
    // Mesa's llvmpipe, softpipe, swrast and OpenSWR, its old X11 software driver, the
    // Windows (WSL) and Apple software rasterisers. A GPU driver built on LLVM
    // ("radeonsi, LLVM 15") is not one; a virtual GPU whose host renders with llvmpipe is.
    static const QRegularExpression software(
        QStringLiteral("\\b(llvmpipe|softpipe|swrast|swr|software rasterizer|basic render driver|mesa x11|"
                       "apple software renderer)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // The word boundaries keep a name from matching inside a longer word: a string beginning
    // "llvmpipe (" matches, a string naming only a GPU driver does not.
    return software.match(renderer).hasMatch();
}

QString SceneGraphChoice::explicitChoice(const QProcessEnvironment &environment, const QStringList &arguments)
{
    // The command line is checked before the environment, so "--device=softwarecontext" wins over
    // QT_QUICK_BACKEND; a bare "--device=" (9 characters) is passed over.
    for (const QString &argument : arguments) {
        if (argument.startsWith(QLatin1String("--device=")) && argument.size() > 9)
            return argument;
    }
    // The first non-empty variable in this order is reported; an empty value counts as unset.
    for (const char *name :
         {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND", "QSG_RHI_PREFER_SOFTWARE_RENDERER"}) {
        const QString value = environment.value(QLatin1String(name));
        if (!value.isEmpty())
            return QStringLiteral("%1=%2").arg(QLatin1String(name), value);
    }
    return {};
}

SceneGraphChoice::Decision SceneGraphChoice::decide(const QString &renderer, const QProcessEnvironment &environment,
                                                    const QStringList &arguments, const Display &display)
{
    // A chosen backend returns Default, which leaves Qt to act on that choice itself, and it
    // settles the matter before LIBGL_ALWAYS_SOFTWARE is looked at.
    if (const QString chosen = explicitChoice(environment, arguments); !chosen.isEmpty())
        return {Backend::Default, QStringLiteral("chosen by %1").arg(chosen), false};
    if (const QString forced = environment.value(QStringLiteral("LIBGL_ALWAYS_SOFTWARE")); mesaTrue(forced))
        return {Backend::Software, QStringLiteral("LIBGL_ALWAYS_SOFTWARE=%1: OpenGL renders in software").arg(forced),
                false};
    // Without a renderer the display's facts are tried in turn; only a desktop with direct
    // rendering (or Wayland) and a GPU device node stays open, with needsRenderer set.
    if (renderer.isEmpty()) {
        if (!display.desktop)
            return {Backend::Default, QStringLiteral("not a desktop platform with OpenGL"), false};
        // On Xvfb, for example, x11 is true and x11DirectRendering false, so this gives Software
        // without loading any OpenGL driver.
        if (display.x11 && !display.x11DirectRendering)
            return {Backend::Software,
                    QStringLiteral("the X server offers no direct rendering: OpenGL renders in software"), false};
        if (!display.gpuDevice)
            return {Backend::Software, QStringLiteral("no GPU device: OpenGL renders in software"), false};
        return {Backend::Default, QStringLiteral("no OpenGL renderer known"), true};
    }
    // Reached only with a renderer string, so an explicit choice or LIBGL_ALWAYS_SOFTWARE still
    // outranks what the probe reports.
    if (isSoftwareRenderer(renderer))
        return {Backend::Software, QStringLiteral("OpenGL renders in software (%1)").arg(renderer), false};
    return {Backend::Default, QStringLiteral("OpenGL renderer %1").arg(renderer), false};
}

SceneGraphChoice::Display SceneGraphChoice::currentDisplay()
{
    Display display;
    const QString platform = QGuiApplication::platformName();
    display.x11 = platform == QLatin1String("xcb");
    display.desktop = display.x11 || platform.startsWith(QLatin1String("wayland"));
    // Offscreen and other platforms return here with every other fact false, which decide answers
    // with Default.
    if (!display.desktop)
        return display;
    // Device nodes are not regular files, so only the QDir::System filter lists them; a single
    // render node is enough.
    display.gpuDevice =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty() ||
        QFile::exists(QStringLiteral("/dev/nvidiactl"));
    if (display.x11) {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        // Without the native connection the X facts are unknown, so the choice moves on to the
        // GPU-device check and then the renderer.
        if (!connection) {
            display.x11DirectRendering = true; // not known: let the renderer tell
            return display;
        }
        // One round trip for the three: the requests go out before the first reply is read.
        QList<xcb_query_extension_cookie_t> cookies;
        for (const char *name : {"DRI3", "DRI2", "NV-GLX"})
            cookies.append(xcb_query_extension(connection, uint16_t(qstrlen(name)), name));
        // One present extension out of the three is enough; every reply is freed, a null one from
        // a failed request included.
        for (const auto &cookie : cookies) {
            xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
            if (reply && reply->present)
                display.x11DirectRendering = true;
            free(reply);
        }
    }
    return display;
}

SceneGraphChoice::Decision SceneGraphChoice::decide(const QString &renderer, const QProcessEnvironment &environment,
                                                    const QStringList &arguments)
{
    // A default Display has desktop false, so an empty renderer answers Default ("not a desktop
    // platform") and a known renderer is judged by its name alone.
    return decide(renderer, environment, arguments, Display());
}

QString SceneGraphChoice::probeRenderer()
{
    // The context and the surface live only in this function, so nothing of the probe stays
    // current afterwards.
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    // The surface takes the context's format so that makeCurrent can succeed on it; either failure
    // reads as no OpenGL.
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto *name = context.functions()->glGetString(GL_RENDERER);
    // The driver owns this string, so it is copied into a QString before the context is released.
    const QString renderer = name ? QString::fromLatin1(reinterpret_cast<const char *>(name)) : QString();
    context.doneCurrent();
    return renderer;
}

SceneGraphChoice::Decision SceneGraphChoice::apply(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    // The display's facts first (one round trip to an X server), the renderer last.
    const Display display = currentDisplay();
    // The first pass never probes. A second pass runs only when the first sets needsRenderer; if
    // the probe also comes back empty, that pass answers Default again and no third one follows.
    Decision decision = decide({}, environment, arguments, display);
    if (decision.needsRenderer)
        decision = decide(probeRenderer(), environment, arguments, display);
    // Only a Software decision touches Qt; a Default one leaves Qt to make its own choice.
    if (decision.backend == Backend::Software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Logs, for example, "[SceneGraph] no GPU device: OpenGL renders in software: software scene
    // graph (decided in 3.2 ms)". The time covers the display query and any probe.
    qDebug().noquote() << QStringLiteral("[SceneGraph] %1: %2 scene graph (decided in %3 ms)")
                              .arg(decision.reason, decision.backend == Backend::Software ? QStringLiteral("software")
                                                                                          : QStringLiteral("default"))
                              .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1);
    return decision;
}

} // namespace tarnu
