import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The menu of one conversation: rename, or delete (in red). Finishes with "rename" or
// "delete".
BottomSheet {
    id: sheet

    contentItem: ColumnLayout {
        spacing: 0
        SheetEntry {
            icon: "edit"
            label: Tr.aiRename
            onClicked: sheet.finish("rename")
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.alpha(Theme.text, 0.08)
        }
        SheetEntry {
            icon: "delete_outline"
            label: Tr.aiDelete
            tint: "#E5484D"
            onClicked: sheet.finish("delete")
        }
    }

    component SheetEntry: Item {
        id: entry
        property string icon
        property string label
        property color tint: Theme.text
        signal clicked
        Layout.fillWidth: true
        implicitHeight: 52
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 8
            spacing: 14
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.icon
                size: 22
                color: entry.tint
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.label
                size: 15
                color: entry.tint
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: entry.clicked()
        }
    }
}
