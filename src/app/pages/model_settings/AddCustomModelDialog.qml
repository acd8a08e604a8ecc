import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui

// Adds a custom OpenAI-compatible configuration. "添加" stays in the dialog while a
// field is blank (silently) or refused (with its error under the field).
AppDialog {
    id: dialog

    property var settingsModel
    property var errors: ({identifier: "", baseUrl: ""})
    property alias identifier: idField.text
    property alias displayName: nameField.text
    property alias baseUrl: urlField.text
    property alias modelId: modelField.text
    property alias apiKey: keyField.text

    maximumWidth: 460

    function add() {
        const check = settingsModel.checkCustom(idField.text, nameField.text, urlField.text, modelField.text);
        errors = {identifier: check.identifier, baseUrl: check.baseUrl};
        if (!check.ok)
            return false;
        if (settingsModel.addCustom(idField.text, nameField.text, urlField.text, modelField.text, keyField.text))
            dialog.close();
        return true;
    }

    onOpened: idField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 0
        AppText {
            Layout.fillWidth: true
            text: Tr.aiModelAddCustom
            size: 18
            font.weight: Font.Bold
        }
        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.preferredHeight: Math.min(fields.implicitHeight, dialog.parent ? dialog.parent.height - 220 : 420)
            contentHeight: fields.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: fields
                width: scroller.width
                spacing: 4

                AppText { text: Tr.aiModelIdentifier; size: 12.5; color: Theme.fadedText(0.65, dialog.color) }
                AppTextField {
                    id: idField
                    Layout.fillWidth: true
                    implicitHeight: 40
                    placeholderText: Tr.op.fill(Tr.aiModelExample, {example: "my_custom_model"})
                    hasError: dialog.errors.identifier.length > 0
                    onTextEdited: dialog.errors = {identifier: "", baseUrl: dialog.errors.baseUrl}
                }
                AppText {
                    Layout.fillWidth: true
                    visible: dialog.errors.identifier.length > 0
                    text: dialog.errors.identifier
                    size: 12
                    color: idField.errorColor
                    wrapMode: Text.Wrap
                }
                AppText { Layout.topMargin: 6; text: Tr.aiModelDisplayName; size: 12.5; color: Theme.fadedText(0.65, dialog.color) }
                AppTextField {
                    id: nameField
                    Layout.fillWidth: true
                    implicitHeight: 40
                    placeholderText: Tr.op.fill(Tr.aiModelExample, {example: "My Model"})
                }
                AppText { Layout.topMargin: 6; text: "API Base URL"; size: 12.5; color: Theme.fadedText(0.65, dialog.color) }
                AppTextField {
                    id: urlField
                    Layout.fillWidth: true
                    implicitHeight: 40
                    text: dialog.settingsModel ? dialog.settingsModel.defaultBaseUrl : ""
                    placeholderText: Tr.op.fill(Tr.aiModelExample,
                                                {example: dialog.settingsModel ? dialog.settingsModel.defaultBaseUrl : ""})
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                    hasError: dialog.errors.baseUrl.length > 0
                    onTextEdited: dialog.errors = {identifier: dialog.errors.identifier, baseUrl: ""}
                }
                AppText {
                    Layout.fillWidth: true
                    visible: dialog.errors.baseUrl.length > 0
                    text: dialog.errors.baseUrl
                    size: 12
                    color: urlField.errorColor
                    wrapMode: Text.Wrap
                }
                AppText { Layout.topMargin: 6; text: Tr.aiModelModelId; size: 12.5; color: Theme.fadedText(0.65, dialog.color) }
                AppTextField {
                    id: modelField
                    Layout.fillWidth: true
                    implicitHeight: 40
                    placeholderText: Tr.op.fill(Tr.aiModelExample, {example: "gpt-4o"})
                }
                AppText { Layout.topMargin: 6; text: "API Key"; size: 12.5; color: Theme.fadedText(0.65, dialog.color) }
                AppTextField {
                    id: keyField
                    Layout.fillWidth: true
                    implicitHeight: 40
                    placeholderText: "sk-..."
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 20
            spacing: 8
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.close()
            }
            AppButton {
                kind: "filled"
                text: Tr.aiModelAdd
                onClicked: dialog.add()
            }
        }
    }
}
