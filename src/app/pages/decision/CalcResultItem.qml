import QtQuick
import Tarnu.Ui

// A result: its caption over the value text, in the colour the screen gives.
Column {
    id: item

    property string caption
    property string value
    property color valueColor: Theme.text
    property bool bold: true
    property real valueSize: 24

    spacing: 6

    AppText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: item.caption
        size: 13
        color: Qt.alpha(Theme.text, 0.6)
        wrapMode: Text.Wrap
    }
    AppText {
        objectName: "resultValue"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: item.value
        size: item.valueSize
        font.weight: item.bold ? Font.Bold : Font.Normal
        color: item.valueColor
        wrapMode: Text.WrapAnywhere
    }
}
