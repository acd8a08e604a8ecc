import QtQuick
import Tarnu.Ui

// A round button holding one icon, with the usual hover and press highlight.
Item {
    id: button

    property string name
    property real iconSize: 22
    property color color: Qt.alpha(Theme.text, 0.7)
    property real diameter: 40
    property string toolTip
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    signal clicked

    implicitWidth: diameter
    implicitHeight: diameter
    opacity: enabled ? 1 : 0.4
    Accessible.role: Accessible.Button
    Accessible.name: toolTip.length > 0 ? toolTip : name
    Accessible.onPressAction: button.clicked()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.text
        opacity: button.pressed ? 0.12 : button.hovered ? 0.06 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Icon {
        anchors.centerIn: parent
        name: button.name
        size: button.iconSize
        color: button.color
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
