import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The menu of a note or group row: one entry per action, icon and label, the delete
// entry in red. Choosing an entry closes the menu and answers its action.
AppDialog {
    id: menu

    // [{action, icon, text, destructive}]
    property var entries: []
    property bool answered: false
    signal chosen(string action)

    maximumWidth: 320
    padding: 8

    onClosed: answered = true

    contentItem: ColumnLayout {
        spacing: 0
        Repeater {
            model: menu.entries
            delegate: Rectangle {
                id: entry
                required property var modelData
                objectName: "menu_" + modelData.action
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 10
                color: area.containsMouse ? Qt.alpha(Theme.text, 0.06) : "transparent"
                readonly property color tint: modelData.destructive ? "#E5484D" : Theme.text
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 14
                    Icon {
                        name: entry.modelData.icon
                        size: 22
                        color: entry.modelData.destructive ? entry.tint : Qt.alpha(Theme.text, 0.7)
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: entry.modelData.text
                        size: 15
                        color: entry.tint
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (menu.answered)
                            return;
                        menu.answered = true;
                        menu.close();
                        menu.chosen(entry.modelData.action);
                    }
                }
            }
        }
    }
}
