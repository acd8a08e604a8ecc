import QtQuick
import QtQuick.Shapes
import Tarnu.Ui

// The wide main action of the calculation screens: full of a diagonal gradient from
// the top-left to the bottom-right (primary light, primary, primary dark) under white
// text while enabled; a flat dimmed fill with dimmed text while disabled.
Item {
    id: button

    property string text
    property real radius: 20
    property real fontSize: 16
    readonly property bool pressed: area.pressed
    signal clicked

    implicitHeight: 56
    implicitWidth: label.implicitWidth + 48
    activeFocusOnTab: enabled
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()
    Keys.onReturnPressed: if (button.enabled) button.clicked()
    Keys.onSpacePressed: if (button.enabled) button.clicked()

    Shape {
        anchors.fill: parent
        visible: button.enabled
        // A rounded rectangle: Qt 6.4's paths have no rectangle element.
        ShapePath {
            id: outline
            readonly property real r: Math.min(button.radius, button.width / 2, button.height / 2)
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: button.width
                y2: button.height
                GradientStop { position: 0; color: Theme.primaryLight }
                GradientStop { position: 0.5; color: Theme.primary }
                GradientStop { position: 1; color: Theme.primaryDark }
            }
            startX: r
            startY: 0
            PathLine { x: button.width - outline.r; y: 0 }
            PathArc { x: button.width; y: outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: button.width; y: button.height - outline.r }
            PathArc { x: button.width - outline.r; y: button.height; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: outline.r; y: button.height }
            PathArc { x: 0; y: button.height - outline.r; radiusX: outline.r; radiusY: outline.r }
            PathLine { x: 0; y: outline.r }
            PathArc { x: outline.r; y: 0; radiusX: outline.r; radiusY: outline.r }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: button.radius
        visible: !button.enabled
        color: Qt.alpha(Theme.shadowDark, 0.2)
    }
    // Press highlight.
    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: "#FFFFFF"
        opacity: button.enabled && button.pressed ? 0.14 : button.enabled && area.containsMouse ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: button.radius + 3
        color: "transparent"
        border.width: 2
        border.color: Qt.alpha(Theme.primary, 0.5)
        visible: button.activeFocus
    }

    AppText {
        id: label
        anchors.centerIn: parent
        width: Math.min(implicitWidth, button.width - 24)
        elide: Text.ElideRight
        text: button.text
        size: button.fontSize
        font.weight: Font.Bold
        color: button.enabled ? "#FFFFFF" : Qt.alpha(Theme.text, 0.4)
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
