import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// A modal sheet that rises from the bottom of the window: top corners rounded, a drag
// handle, at most `maximumWidth` wide and `maximumHeightRatio` of the window high,
// over a dimmed window. It takes the height its content needs unless `sheetHeight`
// is set. Tapping outside, Escape or dragging the handle down closes it; `finish(v)`
// closes it with a result, which `finished` reports (undefined when dismissed).
Popup {
    id: sheet

    property real maximumWidth: 640
    property real maximumHeightRatio: 0.9
    property real sheetHeight: -1
    property real radius: 20
    property color color: Theme.surface
    property bool showHandle: true
    property bool destroyOnClose: false
    property var result
    property bool finishedOnce: false
    readonly property real handleArea: showHandle ? 22 : 0
    signal finished(var result)

    function finish(value) {
        sheet.result = value;
        sheet.close();
    }

    parent: Overlay.overlay
    width: Math.min(maximumWidth, parent ? parent.width : maximumWidth)
    x: parent ? (parent.width - width) / 2 : 0
    // 0 below the window, 1 fully risen; the transitions move it.
    property real rise: 1
    y: parent ? parent.height - height * rise : 0
    height: Math.min(sheetHeight >= 0 ? sheetHeight : implicitHeight,
                     (parent ? parent.height : implicitHeight) * maximumHeightRatio)
    modal: true
    dim: true
    focus: true
    topPadding: handleArea + (showHandle ? 4 : 20)
    leftPadding: 20
    rightPadding: 20
    bottomPadding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.55 : 0.32)
    }

    background: Item {
        DropShadow {
            anchors.fill: card
            anchors.margins: -margin
            cornerRadius: sheet.radius
            blurRadius: 20
            offsetY: -2
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.14)
        }
        Rectangle {
            id: card
            anchors.fill: parent
            anchors.bottomMargin: -sheet.radius // square bottom corners below the window edge
            radius: sheet.radius
            color: sheet.color
        }
        Rectangle {
            id: handle
            visible: sheet.showHandle
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: Qt.alpha(Theme.text, 0.22)
        }
        DragHandler {
            enabled: sheet.showHandle
            target: null
            xAxis.enabled: false
            onActiveChanged: {
                if (!active && translation.y > 60)
                    sheet.close();
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "rise"; from: 0; to: 1; duration: 240; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "rise"; from: 1; to: 0; duration: 180; easing.type: Easing.InCubic }
    }

    onAboutToShow: {
        finishedOnce = false;
        result = undefined;
    }
    onClosed: {
        if (!finishedOnce) {
            finishedOnce = true;
            sheet.finished(sheet.result);
        }
        if (destroyOnClose)
            sheet.destroy();
    }
}
