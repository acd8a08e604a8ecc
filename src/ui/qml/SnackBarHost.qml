import QtQuick
import Tarnu.Ui

// Draws the messages of `SnackBar` at the bottom of the window, one at a time: a dark
// rounded bar (light on the dark theme) that rises in and fades out, with an optional
// action button. Put one over the window's content.
Item {
    id: host

    property real bottomMargin: 24

    Item {
        id: bar
        objectName: "snackBar"
        readonly property bool shown: SnackBar.shown
        width: Math.min(560, host.width - 48)
        height: Math.max(48, row.implicitHeight + 24)
        anchors.horizontalCenter: parent.horizontalCenter
        y: host.height - host.bottomMargin - height + (shown ? 0 : 16)
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        DropShadow {
            anchors.fill: body
            anchors.margins: -margin
            cornerRadius: body.radius
            blurRadius: 16
            offsetY: 6
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.22)
        }
        Rectangle {
            id: body
            anchors.fill: parent
            radius: 12
            readonly property bool own: SnackBar.hasBackground
            color: own ? SnackBar.background : Theme.dark ? "#E8E8F0" : "#2F3142"
        }
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            x: 18
            width: parent.width - 28
            spacing: 12
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (action.visible ? action.width + 12 : 0)
                text: SnackBar.message
                size: 14
                lineHeightFactor: 1.4
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                // A message's own background may be a pale tint: its text darkens to read.
                color: body.own ? Theme.readableOn("#FFFFFF", SnackBar.background) : Theme.dark ? "#1A1A1E" : "#FFFFFF"
            }
            AppButton {
                id: action
                anchors.verticalCenter: parent.verticalCenter
                visible: SnackBar.actionLabel.length > 0
                kind: "text"
                horizontalPadding: 12
                text: SnackBar.actionLabel
                onClicked: SnackBar.triggerAction()
            }
        }
        MouseArea {
            // Swallows clicks on the bar so they do not reach the page below.
            anchors.fill: parent
            z: -1
        }
    }
}
