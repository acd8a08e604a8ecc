import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui

// Where to move a note or a group: the root, then the group tree, each entry indented
// by its depth. Answers the chosen group's id (null for the root).
AppDialog {
    id: picker

    property var targets
    property bool answered: false
    signal chosen(var targetId)

    maximumWidth: 400
    padding: 0

    onClosed: answered = true

    contentItem: ColumnLayout {
        spacing: 0
        AppText {
            Layout.fillWidth: true
            Layout.margins: 20
            Layout.bottomMargin: 14
            text: Tr.noteMoveToGroup
            size: 18
            font.weight: Font.Bold
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.alpha(Theme.text, 0.1)
        }
        ListView {
            id: list
            objectName: "moveTargets"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 380)
            Layout.bottomMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: picker.targets
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: row
                required property var model
                required property int index
                width: list.width
                height: 48
                Rectangle {
                    visible: row.model.dividerAbove
                    width: parent.width
                    height: 1
                    color: Qt.alpha(Theme.text, 0.08)
                }
                Rectangle {
                    anchors.fill: parent
                    color: area.containsMouse ? Qt.alpha(Theme.primary, 0.08) : "transparent"
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 20 + 20 * row.model.depth
                    anchors.rightMargin: 20
                    spacing: 12
                    Icon {
                        name: row.model.isRoot ? "folder_open" : "folder"
                        size: 22
                        color: row.model.isRoot ? Qt.alpha(Theme.text, 0.45) : Theme.primary
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: row.model.name
                        size: 15
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                MouseArea {
                    id: area
                    objectName: "moveTarget_" + row.index
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (picker.answered)
                            return;
                        picker.answered = true;
                        const target = row.model.targetId;
                        picker.close();
                        picker.chosen(target);
                    }
                }
            }
        }
    }
}
