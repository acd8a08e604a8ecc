import QtQuick
import Tarnu.Ui

// One theme of the picker: a preview strip in the theme's own colours, its name with a
// check when it is the current theme, and its description, on a soft card. The
// current theme's card is framed in the current primary colour. A tap anywhere on the
// card chooses the theme.
Item {
    id: card

    property string mode
    readonly property var tokens: Theme.tokensOf(mode)
    readonly property bool current: Theme.mode === mode
    readonly property bool hovered: area.containsMouse
    // The frame and its gap, animated over 220 ms.
    property real frameWidth: current ? 1.6 : 0
    property real frameGap: current ? 1.2 : 0
    // The height the card's content needs at its width (the picker gives at least that).
    readonly property real neededHeight: content.implicitHeight + 20 + 2 * 2.8 + 4
    // The lines its description takes at its width, and the lines every card of the
    // picker keeps for it (the most any card needs, at least two): with the same
    // height in every card the strips and names of a row line up.
    readonly property int descriptionLineCount: description.lineCount
    property int descriptionLines: 2
    signal chosen

    Behavior on frameWidth { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    Behavior on frameGap { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    Accessible.role: Accessible.RadioButton
    Accessible.name: Tr.op.themeName(mode)
    Accessible.checkable: true
    Accessible.checked: current

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: "transparent"
        border.width: card.frameWidth
        border.color: Theme.primary
        visible: card.frameWidth > 0.01
    }

    SoftCard {
        id: body
        anchors.fill: parent
        anchors.margins: card.frameWidth + card.frameGap
        borderRadius: 15
        padding: 10

        Column {
            id: content
            // Centred in the cell, whose shape the grid fixes.
            y: Math.max(0, (body.height - 20 - implicitHeight) / 2)
            width: body.width - 20
            spacing: 0

            // The preview strip in the theme's own colours.
            Rectangle {
                width: parent.width
                height: 46
                radius: 10
                color: card.tokens.background
                border.width: 1
                border.color: Qt.alpha(card.tokens.shadowDark, 0.35)

                Row {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 7

                    Item {
                        width: 24
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        DropShadow {
                            anchors.fill: dot
                            anchors.margins: -margin
                            cornerRadius: 12
                            blurRadius: 3
                            offsetX: 1.5
                            offsetY: 1.5
                            color: Qt.alpha(card.tokens.shadowDark, 0.4)
                        }
                        Rectangle {
                            id: dot
                            anchors.fill: parent
                            radius: 12
                            color: card.tokens.primary
                        }
                    }
                    Rectangle {
                        width: parent.width - 24 - 11 - 2 * 7
                        height: 14
                        radius: 5
                        anchors.verticalCenter: parent.verticalCenter
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: card.tokens.primaryLight }
                            GradientStop { position: 0.5; color: card.tokens.primary }
                            GradientStop { position: 1.0; color: card.tokens.primaryDark }
                        }
                    }
                    Rectangle {
                        width: 11
                        height: 11
                        radius: 3
                        anchors.verticalCenter: parent.verticalCenter
                        color: card.tokens.accent
                    }
                }
            }
            Item { width: 1; height: 9 }
            Item {
                width: parent.width
                height: Math.max(18, name.implicitHeight)
                AppText {
                    id: name
                    anchors.left: parent.left
                    anchors.right: check.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.op.themeName(card.mode)
                    size: 13.5
                    lineHeightFactor: 1.2
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Icon {
                    id: check
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check_circle"
                    size: 18
                    color: Theme.primary
                    opacity: card.current ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 200 } }
                }
            }
            Item { width: 1; height: 4 }
            AppText {
                id: description
                objectName: "themeDescription"
                width: parent.width
                height: Math.max(2, card.descriptionLines, description.lineCount) * description.lineHeight
                verticalAlignment: Text.AlignTop
                text: Tr.op.themeDescription(card.mode)
                size: 10.5
                lineHeightFactor: 1.35
                // The card's fill is passed so the colour follows a change of theme.
                color: Theme.fadedText(0.62, body.fillColor)
                wrapMode: Text.Wrap
            }
        }
    }

    Rectangle {
        // Hover highlight over the whole card.
        anchors.fill: body
        radius: 15
        color: Theme.text
        opacity: area.pressed ? 0.06 : card.hovered ? 0.03 : 0
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.chosen()
    }
}
