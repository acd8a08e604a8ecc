import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// A modal dialog above the whole window: its own rounded card in the theme's colours,
// at most `maximumWidth` wide and 24 px from the window's edges, over a dimmed window.
// Tapping outside it or Escape closes it. With `destroyOnClose` it removes itself
// once closed (dialogs created on the fly).
Popup {
    id: dialog

    property real maximumWidth: 420
    property real radius: 20
    property color color: Theme.surface
    property bool destroyOnClose: false
    readonly property real windowMargin: 24

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maximumWidth, (parent ? parent.width : maximumWidth + 2 * windowMargin) - 2 * windowMargin)
    height: Math.min(implicitHeight, (parent ? parent.height : implicitHeight + 2 * windowMargin) - 2 * windowMargin)
    modal: true
    dim: true
    focus: true
    padding: 24
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.55 : 0.32)
    }

    background: Item {
        DropShadow {
            anchors.fill: card
            anchors.margins: -margin
            cornerRadius: dialog.radius
            blurRadius: 24
            offsetY: 8
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.18)
        }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: dialog.radius
            color: dialog.color
            border.width: Theme.dark ? 1 : 0
            border.color: Qt.alpha(Theme.shadowLight, 0.9)
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.95; to: 1; duration: 200; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120; easing.type: Easing.InCubic }
    }

    onClosed: {
        if (destroyOnClose)
            dialog.destroy();
    }
}
