import QtQuick
import Tarnu.Ui

// The floating round button with a plus that adds an item to a list screen.
Item {
    id: button

    property color color: Theme.primary
    property string toolTip
    signal clicked

    width: 56
    height: 56
    Accessible.role: Accessible.Button
    Accessible.name: toolTip

    DropShadow {
        anchors.fill: disc
        anchors.margins: -margin
        cornerRadius: disc.radius
        blurRadius: 12
        offsetY: 4
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.2)
    }
    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: button.color
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "#FFFFFF"
        opacity: area.pressed ? 0.18 : area.containsMouse ? 0.08 : 0
    }
    Icon {
        anchors.centerIn: parent
        name: "add"
        size: 28
        color: "#FFFFFF"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
