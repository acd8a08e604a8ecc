import QtQuick
import Tarnu.Ui

// One input of a plan: "label: " at half opacity, then the value in bold, on one line;
// the label takes at most 55 % of the width the item may use.
Row {
    id: param

    property string label
    property string value
    property real maximumWidth: 240
    property real size: 12.5

    AppText {
        id: labelText
        width: Math.min(implicitWidth, param.maximumWidth * 0.55)
        text: param.label + ": "
        size: param.size
        color: Qt.alpha(Theme.text, 0.5)
        elide: Text.ElideRight
    }
    AppText {
        width: Math.min(implicitWidth, param.maximumWidth - labelText.width)
        text: param.value
        size: param.size
        font.weight: Font.Bold
        elide: Text.ElideRight
    }
}
