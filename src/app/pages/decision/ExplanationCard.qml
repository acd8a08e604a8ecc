import QtQuick
import Tarnu.Ui

// The fixed explanation of a calculator: a title, then blocks of catalogue texts, each
// {kind, key, …}:
//   chip       a short heading on a light primary tint (`fullWidth`, `textColor`)
//   paragraph  body text
//   tinted     body text in a neutral box (formulas, examples)
//   accent     a box tinted with `color`, the text in `textColor`; `headingKey` adds a
//              heading above it, with a dot when `dot` is set
//   pair       two boxes of equal width, `left` and `right`, each {key, fill} with an optional
//              `textColor` (else what reads on the fill)
SoftCard {
    id: card

    property string title
    property var blocks: []
    property color chipTextColor: Theme.primary

    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    Column {
        id: column
        width: card.contentItem.width
        spacing: 12

        AppText {
            width: parent.width
            text: card.title
            size: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }

        Repeater {
            model: card.blocks
            delegate: Loader {
                id: block
                required property var modelData
                width: column.width
                sourceComponent: modelData.kind === "chip" ? chip
                               : modelData.kind === "tinted" ? tinted
                               : modelData.kind === "accent" ? accent
                               : modelData.kind === "pair" ? pair : paragraph

                Component {
                    id: chip
                    Item {
                        implicitHeight: chipText.implicitHeight + 12
                        Rectangle {
                            width: block.modelData.fullWidth ? parent.width : Math.min(parent.width, chipText.implicitWidth + 24)
                            height: parent.height
                            radius: 8
                            color: Qt.alpha(Theme.primary, 0.12)
                        }
                        AppText {
                            id: chipText
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - 24)
                            text: Tr.op.text(block.modelData.key)
                            size: 14
                            font.weight: Font.DemiBold
                            color: block.modelData.textColor ? block.modelData.textColor : card.chipTextColor
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Component {
                    id: paragraph
                    AppText {
                        text: Tr.op.text(block.modelData.key)
                        size: 14
                        lineHeightFactor: 1.6
                        color: Qt.alpha(Theme.text, 0.8)
                        wrapMode: Text.Wrap
                    }
                }
                Component {
                    id: tinted
                    Rectangle {
                        implicitHeight: tintedText.implicitHeight + 24
                        radius: 12
                        color: Qt.alpha(Theme.text, Theme.dark ? 0.08 : 0.05)
                        AppText {
                            id: tintedText
                            x: 12
                            y: 12
                            width: parent.width - 24
                            text: Tr.op.text(block.modelData.key)
                            size: 14
                            lineHeightFactor: 1.6
                            color: Qt.alpha(Theme.text, 0.85)
                            wrapMode: Text.Wrap
                        }
                    }
                }
                Component {
                    id: accent
                    Rectangle {
                        implicitHeight: accentColumn.implicitHeight + 24
                        radius: 12
                        color: Qt.alpha(block.modelData.color, 0.12)
                        border.width: 1
                        border.color: Qt.alpha(block.modelData.color, 0.3)
                        Column {
                            id: accentColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 6
                            Row {
                                visible: !!block.modelData.headingKey
                                spacing: 8
                                Rectangle {
                                    visible: !!block.modelData.dot
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 8
                                    height: 8
                                    radius: 4
                                    color: block.modelData.color
                                }
                                AppText {
                                    text: block.modelData.headingKey ? Tr.op.text(block.modelData.headingKey) : ""
                                    size: 15
                                    font.weight: Font.Bold
                                    color: block.modelData.textColor
                                }
                            }
                            AppText {
                                width: parent.width
                                text: Tr.op.text(block.modelData.key)
                                size: 14
                                lineHeightFactor: 1.6
                                color: block.modelData.textColor
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
                Component {
                    id: pair
                    Row {
                        spacing: 12
                        Repeater {
                            model: [block.modelData.left, block.modelData.right]
                            delegate: Rectangle {
                                id: box
                                required property var modelData
                                width: (block.width - 12) / 2
                                height: Math.max(leftHeight.implicitHeight, rightHeight.implicitHeight) + 24
                                radius: 12
                                objectName: "pairBox"
                                color: box.modelData.fill
                                AppText {
                                    objectName: "pairText"
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    text: Tr.op.text(box.modelData.key)
                                    size: 13.5
                                    lineHeightFactor: 1.5
                                    // White on a light fill (orange) reads at 2.2:1: without a
                                    // colour of its own the label takes what reads on the fill.
                                    color: box.modelData.textColor ? box.modelData.textColor
                                                                   : Theme.textOn(box.modelData.fill)
                                    wrapMode: Text.Wrap
                                }
                            }
                        }
                        // Both boxes take the height of the taller text.
                        AppText {
                            id: leftHeight
                            visible: false
                            width: (block.width - 12) / 2 - 24
                            text: Tr.op.text(block.modelData.left.key)
                            size: 13.5
                            lineHeightFactor: 1.5
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            id: rightHeight
                            visible: false
                            width: (block.width - 12) / 2 - 24
                            text: Tr.op.text(block.modelData.right.key)
                            size: 13.5
                            lineHeightFactor: 1.5
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
    }
}
