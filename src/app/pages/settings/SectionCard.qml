import QtQuick
import Tarnu.Ui

// One section of a legal text: its number in a tinted square, its title, and the body
// in a generous line height. Shown as plain text.
SoftCard {
    id: card

    property int sectionNumber: 1
    property string sectionTitle
    property string sectionBody
    property color accent: Theme.primary

    borderRadius: 18
    padding: 18

    Column {
        width: card.width - 36
        spacing: 12

        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 32
                height: 32
                radius: 9
                color: Qt.alpha(card.accent, 0.12)
                AppText {
                    anchors.centerIn: parent
                    text: card.sectionNumber
                    size: 14
                    font.weight: Font.Bold
                    color: card.accent
                }
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32 - 12
                text: card.sectionTitle
                size: 16
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
        }
        AppText {
            width: parent.width
            text: card.sectionBody
            size: 14
            lineHeightFactor: 1.7
            color: Qt.alpha(Theme.text, 0.72)
            wrapMode: Text.Wrap
        }
    }
}
