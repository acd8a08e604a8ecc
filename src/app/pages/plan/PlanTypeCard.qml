import QtQuick
import Tarnu.Ui

// A kind of plan on the hub: its icon on a tinted tile, title, description and the
// count with a forward arrow; a tap anywhere opens its list. Title and description
// wrap in full: `neededHeight` is what the card needs at its width, and the hub gives
// the cards at least that (English at the largest font takes more than a square).
SoftCard {
    id: card

    property string title
    property string description
    property string countText
    property string icon
    property color tint: Theme.primary
    signal clicked

    readonly property real neededHeight: topPadding + bottomPadding + 52 + 12 + texts.implicitHeight + 10 + 24

    borderRadius: 18
    padding: 18

    Item {
        anchors.fill: parent

        Rectangle {
            width: 52
            height: 52
            radius: 14
            color: Qt.alpha(card.tint, 0.13)
            Icon {
                anchors.centerIn: parent
                name: card.icon
                size: 28
                color: card.tint
            }
        }

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bottomRow.top
            anchors.bottomMargin: 10
            spacing: 6
            AppText {
                id: titleText
                objectName: "planTypeTitle"
                width: parent.width
                text: card.title
                size: 17
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            AppText {
                objectName: "planTypeDescription"
                width: parent.width
                text: card.description
                size: 12.5
                // The card's fill is passed so the colour follows a change of theme.
                color: Theme.fadedText(0.6, card.fillColor)
                wrapMode: Text.Wrap
            }
        }

        Item {
            id: bottomRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            AppText {
                objectName: "planTypeCount"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32
                text: card.countText
                size: 14
                font.weight: Font.DemiBold
                // The pale accent tint reads on the card only once darkened.
                color: Theme.readableOn(card.tint)
                elide: Text.ElideRight
            }
            Icon {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow_forward"
                size: 20
                color: card.tint
            }
        }
    }

    // The tap ripple, clipped to the card's corners.
    Rectangle {
        parent: card
        anchors.fill: parent
        radius: card.borderRadius
        color: card.tint
        opacity: area.pressed ? 0.10 : area.containsMouse ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    MouseArea {
        id: area
        parent: card
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
