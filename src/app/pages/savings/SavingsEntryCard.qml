import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One deposit or withdrawal: its tile, its kind with date and note, the amount and a
// delete button; a tap elsewhere edits it.
SoftCard {
    id: card

    required property bool withdrawal
    required property string amountText
    required property string subtitle
    readonly property color tint: withdrawal ? "#E5484D" : Theme.accent
    signal editClicked
    signal deleteClicked

    borderRadius: 16
    padding: 14

    // The first child gives the card its height.
    RowLayout {
        width: parent.width
        spacing: 12

        MouseArea {
            // Behind the row's content: a tap anywhere but the delete button edits.
            parent: card
            anchors.fill: parent
            z: -1
            cursorShape: Qt.PointingHandCursor
            onClicked: card.editClicked()
        }

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 12
            color: Qt.alpha(card.tint, 0.13)
            Icon {
                anchors.centerIn: parent
                name: card.withdrawal ? "remove" : "add"
                size: 22
                color: card.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            AppText {
                Layout.fillWidth: true
                text: card.withdrawal ? Tr.savingsWithdrawal : Tr.savingsDeposit
                size: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            AppText {
                Layout.fillWidth: true
                text: card.subtitle
                size: 12
                color: Qt.alpha(Theme.text, 0.55)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        AppText {
            text: card.amountText
            size: 16
            font.weight: Font.Black
            color: card.tint
        }
        IconButton {
            name: "delete_outline"
            diameter: 34
            iconSize: 20
            color: Qt.alpha(Theme.text, 0.5)
            toolTip: Tr.btnDelete
            onClicked: card.deleteClicked()
        }
    }
}
