import QtQuick
import Tarnu.Ui

// A calculator on the hub: the icon on its tinted badge, the title over the dimmer
// description, and a chevron; the whole row is the tap target.
Item {
    id: tile

    property string icon
    property color accent: Theme.primary
    property real tintOpacity: 0.14
    property string title
    property string description
    signal clicked

    implicitHeight: Math.max(44, texts.implicitHeight) + 28
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: tile.clicked()
    Keys.onReturnPressed: tile.clicked()
    Keys.onSpacePressed: tile.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.text
        opacity: area.pressed ? 0.08 : (area.containsMouse || tile.activeFocus) ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        id: badge
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 12
        color: Qt.alpha(tile.accent, tile.tintOpacity)
        Icon {
            anchors.centerIn: parent
            name: tile.icon
            size: 24
            color: tile.accent
        }
    }
    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 14
        anchors.right: chevron.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        AppText {
            width: parent.width
            text: tile.title
            size: 16
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: tile.description
            size: 13
            lineHeightFactor: 1.35
            color: Qt.alpha(Theme.text, 0.55)
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Icon {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 22
        color: Qt.alpha(Theme.text, 0.35)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
