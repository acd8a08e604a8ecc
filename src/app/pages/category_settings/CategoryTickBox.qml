import QtQuick
import Tarnu.Ui

// A round tick box: a primary disc with a tick when checked, a ring otherwise.
Rectangle {
    id: box

    property bool checked: false
    signal clicked

    implicitWidth: 22
    implicitHeight: 22
    radius: width / 2
    color: checked ? Theme.primary : "transparent"
    border.width: checked ? 0 : 1.5
    border.color: Qt.alpha(Theme.text, 0.35)
    Accessible.role: Accessible.CheckBox
    Accessible.checked: checked

    Icon {
        anchors.centerIn: parent
        visible: box.checked
        name: "check"
        size: 16
        color: Theme.data.onPrimary
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -6
        cursorShape: Qt.PointingHandCursor
        onClicked: box.clicked()
    }
}
