import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// The assistant: the conversation's bubbles (newest at the bottom), the welcome screen
// while the chat is empty, the input bar, and a drawer with the stored conversations.
// Everything shown lives in the chat controller, so it survives this screen.
AppPage {
    id: page

    title: AIChat.title
    routePath: "/ai-chat"
    showBackButton: true
    backHandler: function () { AIChat.openDrawer(); }
    // The arrow opens the drawer: no step back to take.
    backOnEscape: false
    // Drives the pulsing stop button and the typing dots while an answer runs.
    property real pulse: 0
    readonly property alias drawer: drawer
    readonly property alias input: inputArea
    readonly property alias messageList: messageList

    Component.onCompleted: {
        page.appBar.backIcon = "menu";
        AIChat.initConversations();
    }

    SequentialAnimation on pulse {
        running: AIChat.isLoading
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 500 }
        NumberAnimation { from: 1; to: 0; duration: 500 }
        onRunningChanged: if (!running) page.pulse = 0
    }

    Connections {
        target: AIChat
        function onScrollToLatestRequested() {
            if (!messageList.moving && !messageList.dragging)
                scrollTimer.restart();
        }
        function onFocusInputRequested() { inputArea.forceActiveFocus(); }
        function onDrawerRequested() { drawer.open(); }
    }
    Timer {
        id: scrollTimer
        interval: 0
        onTriggered: messageList.positionViewAtBeginning()
    }
    // While an answer runs, the newest bubble comes back into view shortly after the
    // input lets go of the focus.
    Timer {
        id: focusScrollTimer
        interval: 300
        onTriggered: AIChat.scrollToLatest()
    }

    // The key check before anything reaches the model service: answers through `then`
    // once a key is there; a cancelled dialog sends nothing.
    function withKey(action, withNewKey) {
        if (AIChat.hasApiKey()) {
            action();
            return;
        }
        Dialogs.input(page, {title: Tr.aiApiKeyTitle, hint: Tr.aiApiKeyHint, emptyError: Tr.aiApiKeyMissing,
                             confirmText: Tr.save, initialValue: "", obscureText: true}).then(key => {
            if (key !== null && key.length > 0)
                withNewKey(key);
        });
    }
    function send(text) {
        withKey(() => AIChat.sendMessage(text), key => AIChat.sendWithKey(key, text));
    }
    function regenerate(index) {
        withKey(() => AIChat.regenerateAt(index), key => AIChat.regenerateWithKey(key, index));
    }
    // Return (not the keypad's Enter): sends, or with Shift puts a line break in place
    // of the selection.
    function handleReturn(event) {
        // A held key's repeats and a composing input method's Return are not ours.
        if (event.isAutoRepeat || inputArea.inputMethodComposing) {
            event.accepted = false;
            return;
        }
        event.accepted = true;
        if (event.modifiers & Qt.ShiftModifier) {
            const start = inputArea.selectionStart;
            const text = inputArea.text;
            inputArea.text = text.slice(0, start) + "\n" + text.slice(inputArea.selectionEnd);
            inputArea.cursorPosition = start + 1;
            return;
        }
        if (!AIChat.isLoading)
            page.send(inputArea.text);
    }
    function openMenu(conversationId, name) {
        Dialogs.sheet(page, menuSheet, {}).then(choice => {
            if (choice === "rename")
                page.rename(conversationId, name);
            else if (choice === "delete")
                page.confirmDelete(conversationId, name);
        });
    }
    function rename(conversationId, name) {
        Dialogs.input(page, {title: Tr.aiRenameConversationTitle, hint: Tr.aiConversationNameHint,
                             emptyError: Tr.aiConversationNameHint, initialValue: name}).then(text => {
            if (text !== null)
                AIChat.renameConversation(conversationId, text);
        });
    }
    function confirmDelete(conversationId, name) {
        Dialogs.confirm(page, {title: Tr.aiDelete, message: Tr.op.fill(Tr.aiDeleteConversationConfirm, {name: name}),
                               confirmText: Tr.aiDelete, destructive: true}).then(ok => {
            if (ok)
                AIChat.deleteConversation(conversationId);
        });
    }
    function openModelSettings() {
        drawer.close();
        if (page.stack)
            page.stack.pushPage(AppContext.screenUrl("AIModelSettingsPage"), {});
    }

    Component {
        id: menuSheet
        ConversationMenuSheet {}
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppBusyIndicator {
                anchors.centerIn: parent
                running: AIChat.isLoadingConversations
            }

            ChatWelcome {
                anchors.fill: parent
                visible: !AIChat.isLoadingConversations && AIChat.messages.count === 0
                onSuggestionClicked: text => page.send(text)
            }

            ListView {
                id: messageList
                objectName: "messageList"
                anchors.fill: parent
                visible: !AIChat.isLoadingConversations && AIChat.messages.count > 0
                model: AIChat.messages
                verticalLayoutDirection: ListView.BottomToTop
                topMargin: 12
                bottomMargin: 12
                spacing: 10
                clip: true
                reuseItems: true
                ScrollBar.vertical: ScrollBar {}
                delegate: ChatBubble {
                    width: ListView.view.width
                    pulse: page.pulse
                    busy: AIChat.isLoading
                    onCopyClicked: text => AIChat.copyMessage(text)
                    onRegenerateClicked: index => page.regenerate(index)
                    onNoteClicked: index => AIChat.convertToNoteAt(index)
                    onNextAnswerClicked: index => AIChat.selectNextAnswer(index)
                }
            }
        }

        // The input bar: the growing field and the send or stop button.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: inputRow.implicitHeight + 20
            color: Theme.surface

            RowLayout {
                id: inputRow
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 860)
                spacing: 10

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(Math.max(44, inputArea.implicitHeight + 4), 160)
                    radius: 22
                    color: Theme.dark ? Qt.darker(Theme.surface, 1.2) : Qt.alpha(Theme.background, 0.8)

                    Flickable {
                        id: inputScroller
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        contentHeight: inputArea.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        TextArea.flickable: TextArea {
                            id: inputArea
                            objectName: "chatInput"
                            text: AIChat.inputText
                            placeholderText: Tr.aiInputHint
                            placeholderTextColor: Qt.alpha(Theme.text, 0.4)
                            color: Theme.text
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            selectByMouse: true
                            font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
                            topPadding: 11
                            bottomPadding: 11
                            leftPadding: 0
                            rightPadding: 0
                            background: null
                            onTextChanged: if (AIChat.inputText !== text) AIChat.inputText = text
                            Keys.onReturnPressed: event => page.handleReturn(event)
                            onActiveFocusChanged: {
                                if (!activeFocus && AIChat.isLoading)
                                    focusScrollTimer.restart();
                            }
                            Connections {
                                target: AIChat
                                function onInputTextChanged() {
                                    if (inputArea.text !== AIChat.inputText)
                                        inputArea.text = AIChat.inputText;
                                }
                            }
                        }
                    }
                }

                Item {
                    Layout.preferredWidth: 44
                    Layout.preferredHeight: 44
                    Layout.alignment: Qt.AlignBottom

                    Rectangle {
                        id: sendButton
                        objectName: "sendButton"
                        anchors.fill: parent
                        radius: width / 2
                        color: AIChat.isLoading ? "#E5484D" : Theme.primary
                        scale: AIChat.isLoading ? 1 + 0.12 * page.pulse : 1
                        Icon {
                            anchors.centerIn: parent
                            name: AIChat.isLoading ? "stop" : "arrow_upward"
                            size: 22
                            color: AIChat.isLoading ? "#FFFFFF" : Theme.data.onPrimary
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                if (AIChat.isLoading)
                                    AIChat.stopMessage();
                                else
                                    page.send(inputArea.text);
                            }
                        }
                    }
                }
            }
        }
    }

    // The page (not the window's sidebar) dims under the open drawer.
    Rectangle {
        parent: page
        anchors.fill: parent
        z: 100
        color: "#000000"
        opacity: drawer.opened ? 0.32 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    ChatDrawer {
        id: drawer
        parent: page
        onModelSettingsClicked: page.openModelSettings()
        onMenuRequested: (conversationId, name) => page.openMenu(conversationId, name)
    }
}
