#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarnu {

// Which Qt Quick scene graph the window uses. On a desktop whose OpenGL is a software
// rasteriser (Mesa's llvmpipe in a virtual machine, a remote session, a machine without
// a GPU driver) Qt Quick's own software renderer draws the first window in half the time
// and memory of the OpenGL path through that rasteriser. On a real GPU, or when the user
// or the environment chose a backend, nothing changes.
class SceneGraphChoice
{
public:
    enum class Backend { Default, Software };

    struct Decision
    {
        Backend backend = Backend::Default;
        // Why, for the log.
        QString reason;
        // Whether the decision needs the OpenGL renderer's name.
        bool needsRenderer = false;
    };

    // What the display tells without loading an OpenGL driver.
    struct Display
    {
        // A desktop platform whose OpenGL we may look at (X11 or Wayland); others
        // (offscreen, framebuffers) draw without OpenGL or choose for themselves.
        bool desktop = false;
        // X11 only: whether the X server offers direct rendering (DRI2, DRI3, or
        // NVIDIA's own GLX). Without it Mesa draws in software (Xvfb, VNC, remote
        // desktops, indirect GLX over the network).
        bool x11 = false;
        bool x11DirectRendering = false;
        // A GPU device node (/dev/dri/renderD*, /dev/nvidiactl). Without one there is
        // no OpenGL but a software one.
        bool gpuDevice = false;
    };

    // True for the renderer string (GL_RENDERER) of a software rasteriser.
    static bool isSoftwareRenderer(const QString &renderer);

    // The backend the user or the environment chose (the command line's --device=, or
    // QT_QUICK_BACKEND, QMLSCENE_DEVICE, QSG_RHI_BACKEND, QSG_RHI_PREFER_SOFTWARE_RENDERER),
    // as "NAME=value"; empty when none.
    static QString explicitChoice(const QProcessEnvironment &environment, const QStringList &arguments);

    // The decision for an OpenGL renderer string (empty: not known, or no OpenGL), an
    // environment and what the display tells. Without a renderer it may need one
    // (needsRenderer): the environment alone settles a chosen backend and Mesa's
    // LIBGL_ALWAYS_SOFTWARE, the display an X server without direct rendering and a
    // machine without a GPU device. Reading the renderer loads the OpenGL driver
    // (llvmpipe: about 100 ms on a quiet machine), so it is the last resort.
    static Decision decide(const QString &renderer, const QProcessEnvironment &environment,
                           const QStringList &arguments, const Display &display);
    // The same with nothing known of the display.
    static Decision decide(const QString &renderer, const QProcessEnvironment &environment,
                           const QStringList &arguments = {});

    // What this process's display tells. Needs the QGuiApplication.
    static Display currentDisplay();

    // The renderer string of the platform's OpenGL, from a context on an offscreen
    // surface; empty when the platform has no OpenGL. Needs the QGuiApplication.
    static QString probeRenderer();

    // Decides for this process (probing only when the environment leaves it open) and
    // sets the software scene graph when that is the choice. Call after the
    // QGuiApplication is built and before the first window.
    static Decision apply(const QProcessEnvironment &environment, const QStringList &arguments);
};

} // namespace tarnu
