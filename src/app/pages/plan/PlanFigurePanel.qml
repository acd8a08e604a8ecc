import QtQuick
import Tarnu.Ui

// A pressed-in panel of three equal columns, each a small label above a bold value.
// `figures`: three {label, value, color}.
SoftCard {
    id: panel

    property var figures: []
    property real valueSize: 15

    isInset: true
    borderRadius: 14
    padding: 12
    implicitHeight: columns.implicitHeight + topPadding + bottomPadding

    // Cells of a fixed share of the width and the height of their two texts: a layout
    // of columns whose size came from their own children started at zero size, and a
    // column of zero width lays nothing out, so the panel opened empty and grew later.
    Row {
        id: columns
        width: parent.width
        spacing: 8
        readonly property real cellWidth: Math.max(0, (width - spacing * 2) / 3)
        Repeater {
            model: panel.figures
            delegate: Item {
                required property var modelData
                width: columns.cellWidth
                height: label.implicitHeight + 4 + value.implicitHeight
                AppText {
                    id: label
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.label
                    size: 11.5
                    color: Qt.alpha(Theme.text, 0.55)
                    elide: Text.ElideRight
                }
                AppText {
                    id: value
                    y: label.implicitHeight + 4
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.value
                    size: panel.valueSize
                    font.weight: Font.Bold
                    color: modelData.color
                    elide: Text.ElideRight
                }
            }
        }
    }
}
