import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The key of one configuration, entered behind "•". Answers `finished` once: the
// trimmed entry (possibly empty) on "确定", null on "取消" or any other close.
AppDialog {
    id: dialog

    property string title
    property bool answered: false
    signal finished(var key)

    function answer(value) {
        if (answered)
            return;
        answered = true;
        dialog.finished(value);
        dialog.close();
    }

    onOpened: field.forceActiveFocus()
    onClosed: answer(null)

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
            objectName: "keyField"
            Layout.fillWidth: true
            Layout.topMargin: 18
            placeholderText: Tr.aiModelKeyHint
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            onAccepted: dialog.answer(field.text.trim())
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 22
            spacing: 8
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.answer(null)
            }
            AppButton {
                kind: "filled"
                text: Tr.confirm
                onClicked: dialog.answer(field.text.trim())
            }
        }
    }
}
