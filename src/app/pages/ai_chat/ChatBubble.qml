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
            implicitWidth: row.typing ? 72 : answerColumn.width + 28
            implicitHeight: row.typing ? 40 : answerColumn.implicitHeight + 20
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
            // The answer block by block: while it streams only the growing block is
            // rendered and laid out again.
            Column {
                id: answerColumn
                objectName: "answerBlocks"
                visible: !row.typing
                x: 14
                y: 10
                readonly property int fontSize: Math.round(15 * DisplayPrefsScope.textScale)
                property real widest: 0
                function measure() {
                    let widest = 0;
                    for (let i = 0; i < blockRepeater.count; ++i) {
                        const item = blockRepeater.itemAt(i);
                        if (item)
                            widest = Math.max(widest, item.implicitWidth);
                    }
                    answerColumn.widest = widest;
                }
                width: Math.min(row.maxBubbleWidth - 28, Math.max(24, widest + 4))
                spacing: Math.round(fontSize * 0.6)

                Repeater {
                    id: blockRepeater
                    model: ChatAnswerBlocks {
                        markdown: row.isUser || row.typing ? "" : row.text
                        pixelSize: answerColumn.fontSize
                        codeColor: Theme.readableOn(Theme.primary, Theme.surface)
                        panelColor: Theme.background
                    }
                    onCountChanged: answerColumn.measure()
                    delegate: TextEdit {
                        required property string html
                        objectName: "answerText"
                        width: answerColumn.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        color: Theme.text
                        selectionColor: Qt.alpha(Theme.primary, 0.35)
                        selectedTextColor: Theme.text
                        font.pixelSize: answerColumn.fontSize
                        text: html
                        // The widest block sets the bubble's width; only a block that was
                        // the widest and narrows makes it look at them all again.
                        property real measuredWidth: 0
                        onImplicitWidthChanged: {
                            if (implicitWidth >= answerColumn.widest)
                                answerColumn.widest = implicitWidth;
                            else if (measuredWidth >= answerColumn.widest)
                                answerColumn.measure();
                            measuredWidth = implicitWidth;
                        }
                        onLinkActivated: link => AIChat.openLink(link)
                        HoverHandler {
                            cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
                        }
                    }
                }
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
