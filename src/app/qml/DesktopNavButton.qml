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
    // The entry's background as it shows over the sidebar, and what reads on it: the
    // faded label of an inactive entry still reaches 4.5:1, and so does the primary of
    // the selected one on its tint.
    readonly property color fill: root.selected ? Qt.tint(Theme.surface, Qt.alpha(Theme.primary, 0.13))
                                  : root.hovered ? Qt.tint(Theme.surface, Qt.alpha(Theme.text, 0.06)) : Theme.surface
    readonly property color foreground: root.selected ? Theme.readableOn(Theme.primary, root.fill)
                                        : Theme.fadedText(root.hovered ? 0.8 : 0.66, root.fill)
    signal tapped

    implicitHeight: 46 + 6

    Rectangle {
        id: background
        anchors.fill: parent
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        radius: 12
        color: root.fill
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
                color: root.foreground
                Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.OutCubic } }
            }
            Text {
                objectName: "navLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 12 - 23
                text: root.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 14 * AppContext.textScale
                font.weight: root.selected ? Font.Bold : Font.Medium
                color: root.foreground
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
