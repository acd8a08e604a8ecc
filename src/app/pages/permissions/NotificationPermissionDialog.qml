import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// Explains why notifications matter before the system is asked for them. Answers
// `answered(true)` for continue, `answered(false)` for cancel and `answered(undefined)`
// when closed any other way.
AppDialog {
    id: dialog

    property bool settled: false
    signal answered(var value)

    function answer(value) {
        if (settled)
            return;
        settled = true;
        dialog.answered(value);
        dialog.close();
    }

    radius: 18
    color: Theme.surface
    onAboutToShow: settled = false
    onClosed: answer(undefined)

    contentItem: ColumnLayout {
        spacing: 0
        AppText {
            Layout.fillWidth: true
            text: Tr.notificationPermissionPromptTitle
            size: 18
            font.weight: Font.Bold
            color: Theme.text
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 12
            text: Tr.notificationPermissionPromptDesc
            size: 14.5
            lineHeightFactor: 1.5
            color: Qt.alpha(Theme.text, 0.72)
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 24
            spacing: 8
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.answer(false)
            }
            AppButton {
                kind: "filled"
                text: Tr.notificationPermissionContinue
                onClicked: dialog.answer(true)
            }
        }
    }
}
