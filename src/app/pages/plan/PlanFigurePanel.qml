import QtQuick
import QtQuick.Layouts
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

    RowLayout {
        id: columns
        width: parent.width
        spacing: 8
        Repeater {
            model: panel.figures
            delegate: Column {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 4
                AppText {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData.label
                    size: 11.5
                    color: Qt.alpha(Theme.text, 0.55)
                    elide: Text.ElideRight
                }
                AppText {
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
