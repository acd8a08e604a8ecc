import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A tappable soft card of the migration screens: an icon in a tinted square, a bold
// title over a dimmed description, and a forward chevron (or, `large`, a big title
// with the icon large at the right).
SoftCard {
    id: card

    property string icon
    property color tint: Theme.primary
    property string title
    property string description
    property bool large: false
    signal clicked

    borderRadius: 20
    padding: large ? 22 : 16
    opacity: area.pressed ? 0.85 : 1
    // Reached with Tab and the arrow keys, chosen with Enter or Space.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: description
    Accessible.onPressAction: card.clicked()
    Keys.onReturnPressed: card.clicked()
    Keys.onEnterPressed: card.clicked()
    Keys.onSpacePressed: card.clicked()
    Keys.onDownPressed: nextItemInFocusChain(true).forceActiveFocus()
    Keys.onUpPressed: nextItemInFocusChain(false).forceActiveFocus()

    RowLayout {
        width: parent.width
        spacing: 14

        Rectangle {
            visible: !card.large
            Layout.preferredWidth: 44
            Layout.preferredHeight: 44
            radius: 13
            color: Qt.alpha(card.tint, 0.14)
            Icon {
                anchors.centerIn: parent
                name: card.icon
                size: 24
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: card.large ? 8 : 4
            AppText {
                Layout.fillWidth: true
                text: card.title
                size: card.large ? 20 : 15.5
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            AppText {
                Layout.fillWidth: true
                text: card.description
                size: 13
                lineHeightFactor: 1.4
                color: Qt.alpha(Theme.text, 0.6)
                wrapMode: Text.Wrap
            }
        }
        Icon {
            visible: !card.large
            name: "chevron_right"
            size: 22
            color: Qt.alpha(Theme.text, 0.4)
        }
        Rectangle {
            visible: card.large
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            radius: 18
            color: Qt.alpha(card.tint, 0.14)
            Icon {
                anchors.centerIn: parent
                name: card.icon
                size: 36
                color: card.tint
            }
        }
    }

    // The keyboard focus ring, around the whole card (children sit inside the padding).
    Rectangle {
        x: -card.leftPadding - 3
        y: -card.topPadding - 3
        width: card.width + 6
        height: card.height + 6
        radius: card.borderRadius + 3
        color: "transparent"
        border.width: 2
        border.color: Qt.alpha(Theme.primary, 0.6)
        visible: card.activeFocus
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
