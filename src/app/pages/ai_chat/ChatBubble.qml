import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One row of the chat: the time pill when the row carries one, then the bubble. The
// user's words sit right in the primary colour as plain text; answers sit left as
// selectable markdown (never fetching anything), with their actions under them.
Item {
    id: row

    required property string text
    required property bool isUser
    required property int messageIndex
    required property int answerCount
    required property int selectedAnswer
    required property bool hasAlternatives
    required property bool showSeparator
    required property string separatorText
    required property bool typing
    required property bool showActions
    property real pulse: 0
    property bool busy: false
    readonly property real maxBubbleWidth: Math.max(120, width * 0.78)
    signal copyClicked(string text)
    signal regenerateClicked(int index)
    signal noteClicked(int index)
    signal nextAnswerClicked(int index)

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        x: 16
        width: row.width - 32
        spacing: 6

        Rectangle {
            visible: row.showSeparator
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 4
            implicitWidth: separatorLabel.implicitWidth + 20
            implicitHeight: separatorLabel.implicitHeight + 6
            radius: height / 2
            color: Qt.alpha(Theme.text, 0.07)
            AppText {
                id: separatorLabel
                objectName: "chatTimeSeparator"
                anchors.centerIn: parent
                text: row.separatorText
                size: 11.5
                color: Qt.alpha(Theme.text, 0.55)
            }
        }

        // The user's words.
        Rectangle {
            visible: row.isUser
            Layout.alignment: Qt.AlignRight
            implicitWidth: Math.min(row.maxBubbleWidth, userText.implicitWidth + 28)
            implicitHeight: userText.implicitHeight + 20
            color: Theme.primary
            radius: 16
            Rectangle {
                // The bottom-right corner stays square.
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                width: 16
                height: 16
                color: Theme.primary
            }
            AppText {
                id: userText
                x: 14
                y: 10
                width: parent.width - 28
                text: row.isUser ? row.text : ""
                size: 15
                lineHeightFactor: 1.45
                color: Theme.data.onPrimary
                wrapMode: Text.Wrap
            }
        }

        // An answer.
        Rectangle {
            id: answerBubble
            visible: !row.isUser
            Layout.alignment: Qt.AlignLeft
            implicitWidth: row.typing ? 72 : answerText.width + 28
            implicitHeight: row.typing ? 40 : answerText.implicitHeight + 20
            color: Theme.surface
            radius: 16
            Rectangle {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                width: 16
                height: 16
                color: Theme.surface
            }
            TypingDots {
                anchors.centerIn: parent
                visible: row.typing
                pulse: row.pulse
            }
            TextEdit {
                id: answerText
                objectName: "answerText"
                visible: !row.typing
                x: 14
                y: 10
                width: Math.min(row.maxBubbleWidth - 28, Math.max(24, implicitWidthProbe.implicitWidth + 4))
                readOnly: true
                selectByMouse: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                color: Theme.text
                selectionColor: Qt.alpha(Theme.primary, 0.35)
                selectedTextColor: Theme.text
                font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
                text: row.isUser ? "" : AIChat.renderMarkdown(row.text, font.pixelSize, Theme.primary,
                                                               Theme.background)
                onLinkActivated: link => AIChat.openLink(link)
                HoverHandler {
                    cursorShape: answerText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                }
            }
            // About how wide the answer wants to be before it wraps (its longest line).
            AppText {
                id: implicitWidthProbe
                visible: false
                text: row.isUser ? "" : row.text
                size: 15
            }
        }

        Flow {
            visible: row.showActions
            Layout.fillWidth: true
            Layout.leftMargin: 4
            spacing: 14

            ChatActionButton {
                visible: row.hasAlternatives
                objectName: "versionButton"
                icon: "layers"
                trailingIcon: "swap_horiz"
                label: "回答 " + (row.selectedAnswer + 1) + "/" + row.answerCount
                enabled: !row.busy
                onClicked: row.nextAnswerClicked(row.messageIndex)
            }
            ChatActionButton {
                icon: "content_copy"
                label: Tr.aiCopy
                onClicked: row.copyClicked(row.text)
            }
            ChatActionButton {
                icon: "refresh"
                label: Tr.aiRegenerate
                onClicked: row.regenerateClicked(row.messageIndex)
            }
            ChatActionButton {
                icon: "note_add"
                label: Tr.aiConvertToNote
                onClicked: row.noteClicked(row.messageIndex)
            }
        }
    }
}
