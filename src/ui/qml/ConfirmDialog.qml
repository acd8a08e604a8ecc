import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// Asks the user to confirm one action: a title, a message and two buttons, cancel
// then confirm, at the right. `destructive` draws the confirm button in red.
// Answers `accepted` or `rejected` (any other way of closing counts as rejected).
AppDialog {
    id: dialog

    property string title
    property string message
    property string confirmText: Tr.confirm
    property string cancelText: Tr.cancel
    property bool destructive: false
    property bool answered: false
    signal accepted
    signal rejected

    function answer(ok) {
        if (answered)
            return;
        answered = true;
        if (ok)
            dialog.accepted();
        else
            dialog.rejected();
        dialog.close();
    }

    onAboutToShow: answered = false
    onClosed: answer(false)

    contentItem: ColumnLayout {
        spacing: 0
        focus: true
        Keys.onReturnPressed: dialog.answer(true)
        Keys.onEnterPressed: dialog.answer(true)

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
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 24
            spacing: 8
            AppButton {
                kind: "text"
                text: dialog.cancelText
                onClicked: dialog.answer(false)
            }
            AppButton {
                kind: "filled"
                destructive: dialog.destructive
                text: dialog.confirmText
                onClicked: dialog.answer(true)
            }
        }
    }
}
