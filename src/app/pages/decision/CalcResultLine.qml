import QtQuick
import Tarnu.Ui

// One result line: the label at the left, the value at the right.
Item {
    id: line

    property string label
    property string value
    property color valueColor: Theme.primary
    property bool highlight: false

    implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 16

    AppText {
        id: labelText
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width - valueText.width - 12)
        text: line.label
        size: line.highlight ? 16 : 14.5
        font.weight: line.highlight ? Font.Bold : Font.Normal
        color: Qt.alpha(Theme.text, line.highlight ? 1 : 0.75)
        elide: Text.ElideRight
    }
    AppText {
        id: valueText
        objectName: "resultValue"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width * 0.6)
        horizontalAlignment: Text.AlignRight
        text: line.value
        size: line.highlight ? 18 : 15
        font.weight: line.highlight ? Font.Bold : Font.DemiBold
        color: line.valueColor
        elide: Text.ElideLeft
    }
}
