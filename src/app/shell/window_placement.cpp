/*
 * Computes the main window's start geometry and minimum size from the screens' free areas and a
 * remembered rectangle, and stores the window's last rectangle in an INI file. place is a pure
 * function. The constructor only gathers its inputs, listing the primary screen first because
 * place falls back to the first entry.
 */
#include "app/shell/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>

namespace tarnu {

namespace {

// Component-wise minimum: bounding {800,600} by a 1366×500 screen gives {800,500}.
QSize boundedTo(QSize size, QSize bound)
{
    return {std::min(size.width(), bound.width()), std::min(size.height(), bound.height())};
}

// Inside `area` where it fits, moved as little as possible.
QRect movedInto(QRect rect, const QRect &area)
{
    // The upper bound is the last left edge at which rect still ends inside area, and max pins a
    // wider rect to area's left edge. Example: with area spanning 0..1919 and width 1280 the bound
    // is 640, so left 900 moves to 640.
    rect.moveLeft(std::clamp(rect.left(), area.left(), std::max(area.left(), area.right() - rect.width() + 1)));
    rect.moveTop(std::clamp(rect.top(), area.top(), std::max(area.top(), area.bottom() - rect.height() + 1)));
    return rect;
}

} // namespace

WindowPlacement::Placement WindowPlacement::place(QSize preferred, QSize smallest, const QList<QRect> &screens,
                                                  const std::optional<QRect> &remembered)
{
    // With no screens, the preferred size is used at the origin without bounding.
    if (screens.isEmpty())
        return {QRect(QPoint(0, 0), preferred), smallest};

    // A remembered window counts when its middle is on a screen that is still there.
    if (remembered && remembered->isValid()) {
        const QPoint middle = remembered->center();
        const auto screen =
            std::find_if(screens.cbegin(), screens.cend(), [&](const QRect &area) { return area.contains(middle); });
        if (screen != screens.cend()) {
            const QSize minimum = boundedTo(smallest, screen->size());
            // Example: a remembered 600×400 window, with smallest 800×600 on a 1920×1040 screen,
            // grows to 800×600; the result never exceeds the screen.
            const QSize size = boundedTo(remembered->size().expandedTo(minimum), screen->size());
            return {movedInto(QRect(remembered->topLeft(), size), *screen), minimum};
        }
    }

    // Reached when nothing valid is remembered or its middle lies on no current screen.
    const QRect &primary = screens.first();
    const QSize minimum = boundedTo(smallest, primary.size());
    const QSize size = boundedTo(preferred.expandedTo(minimum), primary.size());
    QRect geometry(QPoint(0, 0), size);
    geometry.moveCenter(primary.center());
    return {movedInto(geometry, primary), minimum};
}

WindowPlacement::WindowPlacement(QObject *parent)
    : QObject(parent)
{
    QList<QRect> screens;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            screens.append(screen->availableGeometry());
    }
    std::optional<QRect> remembered;
    const QVariant stored = QSettings(settingsPath(), QSettings::IniFormat).value(settingsKey);
    // A stored value that does not convert to a valid rectangle is ignored.
    if (stored.canConvert<QRect>() && stored.toRect().isValid())
        remembered = stored.toRect();
    m_placement = place(preferredSize, smallestLayout, screens, remembered);
}

void WindowPlacement::remember(const QRect &geometry) const
{
    // An invalid rectangle is never written, so the file keeps the last valid one.
    if (!geometry.isValid())
        return;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(settingsKey, geometry);
}

QString WindowPlacement::settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/window.ini");
}

} // namespace tarnu
