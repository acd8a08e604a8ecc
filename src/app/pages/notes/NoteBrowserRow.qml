import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A group or note row of the browser: pin mark, icon, name (and the group's subtitle),
// and the "more" button of its menu. Tapping the row opens it.
Item {
    id: row

    property string kind
    property var itemId
    property string name
    property bool pinned
    property string subtitle
    property bool dividerAbove
    readonly property bool isGroup: kind === "group"
    signal opened
    signal menuRequested

    implicitHeight: isGroup ? 68 : 56

    Rectangle {
        visible: row.dividerAbove
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 56
        height: 1
        color: Qt.alpha(Theme.text, 0.08)
    }
    Rectangle {
        anchors.fill: parent
        color: area.containsMouse ? Qt.alpha(Theme.text, 0.04) : "transparent"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                row.menuRequested();
            else
                row.opened();
        }
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 12
        Item {
            implicitWidth: 28
            implicitHeight: 28
            Icon {
                anchors.centerIn: parent
                name: row.isGroup ? "folder" : "description"
                size: 26
                color: row.isGroup ? Theme.primary : Qt.alpha(Theme.text, 0.55)
            }
            Icon {
                visible: row.pinned
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.rightMargin: -6
                anchors.topMargin: -6
                name: "push_pin"
                size: 14
                color: "#FFA000"
                rotation: 30
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: row.name
                size: 15.5
                font.weight: row.isGroup ? Font.DemiBold : Font.Normal
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                Layout.fillWidth: true
                visible: row.isGroup
                text: row.subtitle
                size: 12.5
                color: Qt.alpha(Theme.text, 0.5)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        IconButton {
            objectName: "more_" + row.kind + "_" + row.itemId
            name: "more_vert"
            iconSize: 20
            diameter: 36
            toolTip: "more"
            onClicked: row.menuRequested()
        }
    }
}
