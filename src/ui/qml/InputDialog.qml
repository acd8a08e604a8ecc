import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui

// The one-line text input dialog: a title, a focused entry (hidden with `obscureText`),
// the empty-entry error under it while set, then cancel and confirm at the right.
// Confirm (or Enter) answers `accepted` with the entry trimmed; a blank entry keeps
// the dialog open with the error, which the next change of the entry clears. Cancel,
// a tap outside or Escape answer `cancelled`.
AppDialog {
    id: dialog

    property string title
    property string hint
    property string emptyError
    property string initialValue
    property string confirmText: Tr.confirm
    property bool obscureText: false
    property bool answered: false
    signal accepted(string text)
    signal cancelled

    function confirm() {
        if (!answered)
            inputModel.confirm();
    }
    function cancel() {
        if (!answered)
            inputModel.cancel();
    }

    InputDialogModel {
        id: inputModel
        emptyError: dialog.emptyError
        onAccepted: text => {
            dialog.answered = true;
            dialog.accepted(text);
            dialog.close();
        }
        onCancelled: {
            dialog.answered = true;
            dialog.cancelled();
            dialog.close();
        }
    }

    onAboutToShow: {
        answered = false;
        inputModel.reset(initialValue);
        field.text = initialValue;
    }
    onOpened: {
        field.forceActiveFocus();
        field.selectAll();
    }
    onClosed: cancel()

    contentItem: ColumnLayout {
        spacing: 0

        AppText {
            Layout.fillWidth: true
            text: dialog.title
            size: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        AppTextField {
            id: field
            Layout.fillWidth: true
            Layout.topMargin: 18
            placeholderText: dialog.hint
            echoMode: dialog.obscureText ? TextInput.Password : TextInput.Normal
            hasError: inputModel.errorShown
            inputMethodHints: dialog.obscureText ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone
            onTextEdited: inputModel.text = text
            onAccepted: dialog.confirm()
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.leftMargin: 4
            visible: inputModel.errorShown
            text: inputModel.errorText
            size: 12.5
            color: field.errorColor
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 22
            spacing: 8
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.cancel()
            }
            AppButton {
                kind: "filled"
                text: dialog.confirmText
                onClicked: dialog.confirm()
            }
        }
    }
}
