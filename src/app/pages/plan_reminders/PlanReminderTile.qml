import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A tappable field of the reminder editor (the date and the time): a filled box with a
// faint outline holding the icon, the label, the value in bold and a chevron.
Item {
    id: tile

    property string label
    property string icon
    property string value
    signal clicked

    implicitHeight: 50
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label + " " + value
    Accessible.onPressAction: tile.clicked()
    Keys.onReturnPressed: tile.clicked()
    Keys.onSpacePressed: tile.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.dark ? Qt.darker(Theme.surface, 1.15) : Qt.alpha(Theme.background, 0.6)
        border.width: tile.activeFocus ? 1.5 : 1
        border.color: tile.activeFocus ? Theme.primary : Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.text
        opacity: area.pressed ? 0.08 : area.containsMouse ? 0.04 : 0
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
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
            font.weight: Font.Bold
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
