import QtQuick
import Tarnu.Ui

// The round add button at the bottom end of a bookkeeping screen: a white plus on the
// primary colour.
Item {
    id: button

    property string toolTip
    signal clicked

    width: 56
    height: 56
    Accessible.role: Accessible.Button
    Accessible.name: toolTip
    Accessible.onPressAction: button.clicked()

    DropShadow {
        anchors.fill: disc
        anchors.margins: -margin
        cornerRadius: disc.radius
        blurRadius: 12
        offsetY: 4
        color: Qt.alpha(Theme.primary, 0.35)
    }
    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: area.pressed ? Qt.darker(Theme.primary, 1.12) : Theme.primary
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
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
