import QtQuick
import Tarnu.Ui

// Two results side by side, half the row each, with a thin divider between them.
Item {
    id: pair

    default property alias items: row.data

    implicitHeight: row.implicitHeight

    Row {
        id: row
        width: pair.width
    }
    Rectangle {
        x: pair.width / 2
        width: 1
        height: Math.max(0, pair.height - 8)
        anchors.verticalCenter: parent.verticalCenter
        color: Qt.alpha(Theme.shadowDark, 0.5)
    }
}
