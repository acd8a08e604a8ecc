import QtQuick
import Tarnu.Ui

// The list divider: 0.5 px in a 1 px slot, under the titles (from 56 px), in
// `shadowDark` at 45 %.
Item {
    implicitHeight: 1
    width: parent ? parent.width : 0

    Rectangle {
        x: 56
        width: parent.width - x
        height: 0.5
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.alpha(Theme.shadowDark, 0.45)
    }
}
