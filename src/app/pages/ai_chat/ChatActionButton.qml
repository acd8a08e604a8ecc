import QtQuick
import Tarnu.Ui

// A small dimmed icon and label under an answer; the whole is the tap target.
Item {
    id: button

    property string icon
    property string trailingIcon
    property string label
    signal clicked

    implicitWidth: content.implicitWidth
    implicitHeight: Math.max(24, content.implicitHeight)
    opacity: enabled ? 1 : 0.4

    Row {
        id: content
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 15
            color: Qt.alpha(Theme.text, 0.5)
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.label
            size: 12
            color: Qt.alpha(Theme.text, 0.55)
        }
        Icon {
            visible: button.trailingIcon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.trailingIcon
            size: 15
            color: Qt.alpha(Theme.text, 0.5)
        }
    }
    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
