import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The floating "+" of the notes tab: opens two actions above it, new group and new note.
Item {
    id: fab

    property bool open: false
    signal newGroupClicked
    signal newNoteClicked

    implicitWidth: 56
    implicitHeight: column.implicitHeight

    component RoundButton: Rectangle {
        id: round
        property string icon
        property string toolTip
        property color fill: Theme.surface
        property color iconColor: Theme.primary
        property real iconRotation: 0
        signal clicked
        implicitWidth: 56
        implicitHeight: 56
        radius: 28
        color: fill
        border.width: 1
        border.color: Qt.alpha(Theme.shadowDark, 0.25)
        Accessible.role: Accessible.Button
        Accessible.name: toolTip
        Icon {
            id: glyph
            anchors.centerIn: parent
            name: round.icon
            size: 26
            color: round.iconColor
            rotation: round.iconRotation
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: round.clicked()
        }
    }

    ColumnLayout {
        id: column
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 0
        RoundButton {
            objectName: "fabNewGroup"
            Layout.alignment: Qt.AlignRight
            visible: fab.open
            icon: "create_new_folder"
            toolTip: Tr.noteNewGroup
            onClicked: {
                fab.open = false;
                fab.newGroupClicked();
            }
        }
        RoundButton {
            objectName: "fabNewNote"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 12
            visible: fab.open
            icon: "note_add"
            toolTip: Tr.noteNewNote
            onClicked: {
                fab.open = false;
                fab.newNoteClicked();
            }
        }
        RoundButton {
            id: plus
            objectName: "fab"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: fab.open ? 16 : 0
            icon: "add"
            toolTip: Tr.noteNewNote
            fill: Theme.primary
            iconColor: Theme.data.onPrimary
            iconRotation: fab.open ? 45 : 0
            onClicked: fab.open = !fab.open
        }
    }
}
