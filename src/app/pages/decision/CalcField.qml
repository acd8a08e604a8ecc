import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// One labelled input of a calculator: the label over a soft inset box holding a
// borderless one-line field, its hint while empty and the unit at the right end.
// `value` is the model's text; what the user types comes out through `edited`. When the
// model rewrites the text the cursor stays where it was if the new text is long enough.
Column {
    id: field

    property string label
    property string hint
    property string unit
    property string value
    property alias validator: input.validator
    property alias inputMethodHints: input.inputMethodHints
    readonly property alias input: input
    signal edited(string text)
    signal focused

    spacing: 8

    onValueChanged: field.apply()
    Component.onCompleted: field.apply()

    function apply() {
        if (input.text === field.value)
            return;
        const cursor = input.cursorPosition;
        input.text = field.value;
        input.cursorPosition = Math.min(cursor, field.value.length);
    }

    AppText {
        width: parent.width
        text: field.label
        size: 14
        font.weight: Font.Medium
        color: Qt.alpha(Theme.text, 0.8)
        wrapMode: Text.Wrap
    }
    SoftCard {
        width: parent.width
        height: 48
        isInset: true
        borderRadius: 12
        padding: 0
        leftPadding: 14
        rightPadding: 14

        TextField {
            id: input
            anchors.left: parent.left
            anchors.right: unitText.visible ? unitText.left : parent.right
            anchors.rightMargin: unitText.visible ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: 0
            rightPadding: 0
            background: null
            placeholderText: field.hint
            placeholderTextColor: Qt.alpha(Theme.text, 0.4)
            color: Theme.text
            selectionColor: Qt.alpha(Theme.primary, 0.35)
            selectedTextColor: Theme.text
            selectByMouse: true
            font.pixelSize: Math.round(16 * DisplayPrefsScope.textScale)
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            // The calculator page finds its fields by this mark (Enter moves along them).
            readonly property bool calculatorInput: true
            onTextEdited: field.edited(text)
            onActiveFocusChanged: if (activeFocus) field.focused()
        }
        AppText {
            id: unitText
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: field.unit.length > 0
            text: field.unit
            size: 15
            color: Qt.alpha(Theme.text, 0.55)
        }
    }
}
