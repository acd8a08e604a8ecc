import QtQuick
import Tarnu.Ui

// One column of the totals box: a small label over the value in its colour.
Column {
    id: stat

    property string label
    property string value
    property color valueColor: Theme.text

    spacing: 4

    AppText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: stat.label
        size: 12
        color: Qt.alpha(Theme.text, 0.55)
        elide: Text.ElideRight
    }
    AppText {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: stat.value
        size: 15
        font.weight: Font.Bold
        color: stat.valueColor
        elide: Text.ElideRight
    }
}
