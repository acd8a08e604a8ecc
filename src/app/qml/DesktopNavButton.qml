import QtQuick
import Tarnu.Ui
import Tarnu.App

// One sidebar entry: filled icon, bold label and a tinted background when selected.
Item {
    id: root
    property string icon
    property string label
    property bool selected: false
    readonly property bool hovered: mouse.containsMouse
    signal tapped

    implicitHeight: 46 + 6

    Rectangle {
        id: background
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: 12
        color: root.selected ? Qt.alpha(Theme.primary, 0.13)
                             : root.hovered ? Qt.alpha(Theme.text, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.icon
                font.family: "Material Icons"
                font.pixelSize: root.selected ? 23 : 22
                color: root.selected ? Theme.primary : Qt.alpha(Theme.text, root.hovered ? 0.72 : 0.52)
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12 - 23
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14 * AppContext.textScale
                font.weight: root.selected ? Font.Bold : Font.Medium
                color: root.selected ? Theme.primary : Qt.alpha(Theme.text, root.hovered ? 0.72 : 0.52)
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
