import QtQuick
import Tarnu.Ui

// "label: value" on one line; the label takes at most 55 % of the width.
Row {
    id: param

    property string label
    property string value

    AppText {
        width: Math.min(implicitWidth, param.width * 0.55)
        text: param.label + ": "
        size: 13
        color: Qt.alpha(Theme.text, 0.55)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    AppText {
        width: Math.min(implicitWidth, param.width - x)
        text: param.value
        size: 13
        font.weight: Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
