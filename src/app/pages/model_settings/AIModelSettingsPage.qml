import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// The assistant's model configurations: the one in use, keys (shown only as set or
// not), switching, and adding or deleting custom OpenAI-compatible ones.
AppPage {
    id: page

    title: Tr.settingsAiModels
    routePath: "/settings/ai-models"

    property alias settingsModel: models

    AIModelSettingsModel {
        id: models
        onFailed: message => SnackBar.show(message)
    }

    Component {
        id: keyDialogComponent
        ModelKeyDialog {}
    }
    Component {
        id: addDialogComponent
        AddCustomModelDialog {
            settingsModel: models
        }
    }

    // Asks for the configuration's key; answers the trimmed key or null.
    function askKey(configId) {
        const dialog = keyDialogComponent.createObject(page, {title: models.keyDialogTitle(configId),
                                                              destroyOnClose: true});
        const answer = Dialogs.pending();
        dialog.finished.connect(key => answer.settle(key));
        dialog.open();
        return answer;
    }
    function editKey(configId) {
        askKey(configId).then(key => {
            if (key)
                models.saveKey(configId, key);
        });
    }
    function switchTo(configId) {
        if (configId === models.currentId)
            return;
        if (!models.needsKey(configId)) {
            models.switchTo(configId);
            return;
        }
        askKey(configId).then(key => {
            if (key)
                models.saveKeyAndSwitch(configId, key);
        });
    }
    function deleteModel(configId, name) {
        Dialogs.confirm(page, {title: Tr.op.fill(Tr.aiModelDeleteTitle, {name: name}),
                               message: Tr.aiModelDeleteConfirm, confirmText: Tr.aiModelDelete,
                               cancelText: Tr.cancel, destructive: true}).then(ok => {
            if (ok)
                models.deleteCustom(configId);
        });
    }
    function openAddDialog() {
        const dialog = addDialogComponent.createObject(page, {destroyOnClose: true});
        dialog.open();
        return dialog;
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: models.loadFailed
        onRetry: models.load()
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !models.loadFailed
        topMargin: 12
        bottomMargin: 32
        leftMargin: 16
        rightMargin: 16
        spacing: 12
        clip: true
        model: models
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ModelConfigCard {
            required property string configId
            required property string displayName
            required property string subtitle
            required property bool hasKey
            required property bool inUse
            required property bool builtin
            width: ListView.view.width - 32
            name: displayName
            detail: subtitle
            keySet: hasKey
            current: inUse
            deletable: !builtin
            onSwitchClicked: page.switchTo(configId)
            onKeyClicked: page.editKey(configId)
            onDeleteClicked: page.deleteModel(configId, displayName)
        }

        footer: Item {
            width: list.width - 32
            height: addCard.height + 12
            SoftCard {
                id: addCard
                y: 12
                width: parent.width
                height: 56
                padding: 0
                Item {
                    anchors.fill: parent
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "add"
                            size: 20
                            color: Qt.alpha(Theme.text, 0.5)
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.aiModelAddCustom
                            size: 14.5
                            color: Theme.fadedText(0.55, addCard.fillColor)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.openAddDialog()
                    }
                }
            }
        }
    }
}
