import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A tappable row of the rule editor (the date and the time): icon, label, the value at
// the right and a chevron.
Item {
    id: tile

    property string label
    property string icon
    property string value
    signal clicked

    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: label + " " + value

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.text
        opacity: area.pressed ? 0.08 : area.containsMouse ? 0.04 : 0
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 10
        Icon {
            name: tile.icon
            size: 20
            color: Qt.alpha(Theme.text, 0.6)
        }
        AppText {
            Layout.fillWidth: true
            text: tile.label
            size: 15
            elide: Text.ElideRight
        }
        AppText {
            text: tile.value
            size: 15
            font.weight: Font.DemiBold
            color: Theme.primary
        }
        Icon {
            name: "chevron_right"
            size: 20
            color: Qt.alpha(Theme.text, 0.4)
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
