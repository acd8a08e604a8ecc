import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A labelled entry of the savings screens: the label, the field with its leading icon,
// and the error under it when one is set.
ColumnLayout {
    id: field

    property string label
    property string icon
    property string error
    property alias text: input.text
    property alias input: input
    property int inputMethodHints: Qt.ImhNone
    signal edited
    signal accepted

    spacing: 6

    AppText {
        text: field.label
        size: 13
        color: Qt.alpha(Theme.text, 0.65)
    }
    AppTextField {
        id: input
        Layout.fillWidth: true
        leftPadding: 44
        hasError: field.error.length > 0
        inputMethodHints: field.inputMethodHints
        onTextEdited: field.edited()
        onAccepted: field.accepted()
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: field.icon
            size: 20
            color: Qt.alpha(Theme.text, 0.48)
        }
    }
    AppText {
        visible: field.error.length > 0
        text: field.error
        size: 12.5
        color: "#FF5252"
    }
}
