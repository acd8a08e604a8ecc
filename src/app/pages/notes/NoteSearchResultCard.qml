import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One search hit: the title, the badge of what matched with the note's relative time,
// and the snippet in at most two lines.
SoftCard {
    id: card

    property string title
    property string snippet
    property bool matchedTitle
    property string timeText
    signal clicked

    padding: 14
    borderRadius: 16

    RowLayout {
        width: parent.width
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignTop
            name: "description"
            size: 24
            color: Qt.alpha(Theme.text, 0.55)
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            AppText {
                Layout.fillWidth: true
                text: card.title
                size: 15.5
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Rectangle {
                    implicitWidth: badge.implicitWidth + 14
                    implicitHeight: badge.implicitHeight + 4
                    radius: height / 2
                    color: Qt.alpha(Theme.primary, 0.14)
                    AppText {
                        id: badge
                        anchors.centerIn: parent
                        text: card.matchedTitle ? Tr.noteSearchMatchedTitle : Tr.noteSearchMatchedContent
                        size: 11.5
                        color: Theme.primary
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    text: card.timeText
                    size: 12.5
                    color: Qt.alpha(Theme.text, 0.5)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            AppText {
                Layout.fillWidth: true
                visible: card.snippet.length > 0
                text: card.snippet
                size: 13.5
                color: Qt.alpha(Theme.text, 0.7)
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                maximumLineCount: 2
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
