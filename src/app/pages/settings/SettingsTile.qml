import QtQuick
import Tarnu.Ui

// An entry of the settings list: the icon in its tinted 32 px box, the title filling
// the width, then the trailing text, a custom trailing item or a chevron. The whole
// entry highlights under the pointer and on taps; without `interactive` it is shown
// but does not react.
Item {
    id: tile

    property string icon
    property color tint: Theme.primary
    property real tintOpacity: 0.14
    property string title
    property string trailingText
    property bool showChevron: true
    property bool interactive: true
    // A custom item at the right (a switch).
    default property alias trailing: trailingSlot.data
    readonly property bool hovered: area.containsMouse
    signal clicked

    implicitHeight: Math.max(32, titleText.implicitHeight) + 28
    activeFocusOnTab: interactive
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (interactive) tile.clicked()
    Keys.onReturnPressed: if (interactive) tile.clicked()
    Keys.onSpacePressed: if (interactive) tile.clicked()

    Rectangle {
        // The ink highlight, rounded like the card.
        anchors.fill: parent
        radius: 18
        color: Theme.text
        opacity: !tile.interactive ? 0 : area.pressed ? 0.08 : (tile.hovered || tile.activeFocus) ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Row {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            radius: 9
            color: Qt.alpha(tile.tint, tile.tintOpacity)
            Icon {
                anchors.centerIn: parent
                name: tile.icon
                size: 19
                color: tile.tint
            }
        }
        AppText {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 32 - 12 - trailingRow.width - (trailingRow.width > 0 ? 12 : 0)
            text: tile.title
            size: 15.5
            lineHeightFactor: 1.3
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
        Row {
            id: trailingRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.trailingText.length > 0
                text: tile.trailingText
                size: 14
                color: Qt.alpha(Theme.text, 0.5)
            }
            Item {
                id: trailingSlot
                anchors.verticalCenter: parent.verticalCenter
                width: children.length > 0 ? children[0].width : 0
                height: children.length > 0 ? children[0].height : 0
                visible: width > 0
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.showChevron
                name: "arrow_forward_ios"
                size: 14
                color: Qt.alpha(Theme.text, 0.35)
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: tile.interactive
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
