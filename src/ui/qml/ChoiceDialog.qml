import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// Asks the user to choose among a few answers: a title, a message and one button per
// choice ({text, value, kind}), in the given order at the right. Answers `chosen`
// with the value, or `dismissed` when closed any other way.
AppDialog {
    id: dialog

    property string title
    property string message
    property var choices: []
    property bool answered: false
    signal chosen(var value)
    signal dismissed

    function choose(value) {
        if (answered)
            return;
        answered = true;
        dialog.chosen(value);
        dialog.close();
    }

    onAboutToShow: answered = false
    onClosed: {
        if (!answered) {
            answered = true;
            dialog.dismissed();
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        focus: true

        AppText {
            Layout.fillWidth: true
            visible: dialog.title.length > 0
            text: dialog.title
            size: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: dialog.title.length > 0 ? 12 : 0
            visible: dialog.message.length > 0
            text: dialog.message
            size: 14.5
            lineHeightFactor: 1.5
            color: Qt.alpha(Theme.text, 0.75)
            wrapMode: Text.Wrap
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 24
            layoutDirection: Qt.RightToLeft
            spacing: 8
            Repeater {
                // Right to left: the last choice stands at the right edge.
                model: dialog.choices.slice().reverse()
                delegate: AppButton {
                    required property var modelData
                    objectName: "choice_" + String(modelData.value)
                    kind: modelData.kind || "text"
                    text: modelData.text
                    onClicked: dialog.choose(modelData.value)
                }
            }
        }
    }
}
