import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One note: reading mode, or edit mode with the formatting toolbar. The title is the
// app bar's field; the answer when the screen closes says whether a save succeeded.
AppPage {
    id: page

    property alias noteId: editorModel.noteId
    readonly property alias model: editorModel
    readonly property alias editor: editor

    routePath: "/notes/edit"
    title: editorModel.title
    result: editorModel.saved

    // Gives the focus back to the editor after a toolbar button.
    function afterToolbarButton() {
        editor.forceActiveFocus();
    }

    // Undo and redo put the cursor back where the step was made, also for the editor's
    // own steps (Enter rules, formatting), of which the text area knows no place.
    function undoEdit() {
        editorModel.takeRestoredCursor();
        editor.undo();
        const position = editorModel.takeRestoredCursor();
        if (position >= 0)
            editor.cursorPosition = position;
    }
    function redoEdit() {
        editorModel.takeRestoredCursor();
        editor.redo();
        const position = editorModel.takeRestoredCursor();
        if (position >= 0)
            editor.cursorPosition = position;
    }

    // The leave flow: asks once when the note has unsaved changes.
    closeGuard: function (proceed) {
        if (!editorModel.beginLeave())
            return;
        if (!editorModel.changed) {
            editorModel.endLeave();
            proceed(true);
            return;
        }
        Dialogs.choose(page, {
            title: Tr.saveNoteConfirm,
            choices: [{text: Tr.discard, value: "discard"}, {text: Tr.cancel, value: "cancel"},
                      {text: Tr.save, value: "save", kind: "filled"}]
        }).then(function (choice) {
            let allowed = false;
            if (choice === "discard")
                allowed = true;
            else if (choice === "save")
                allowed = editorModel.save(); // a failed save keeps the screen and the changes
            editorModel.endLeave();
            proceed(allowed);
        });
    }

    NoteEditPageModel {
        id: editorModel
        document: editor.textDocument
        imageWidth: Math.max(120, Math.round(editor.width - editor.leftPadding - editor.rightPadding - 8))
        onMessage: text => SnackBar.show(text)
        onFocusEditor: Qt.callLater(function () {
            editor.forceActiveFocus();
        })
    }

    // Closing the window saves a changed note without asking. When that save fails the
    // window stays open and asks (save again, discard, cancel): nothing is lost unasked.
    property bool discardOnClose: false

    function askBeforeClosing() {
        if (!editorModel.beginLeave())
            return;
        Dialogs.choose(page, {
            title: Tr.saveNoteConfirm,
            choices: [{text: Tr.discard, value: "discard"}, {text: Tr.cancel, value: "cancel"},
                      {text: Tr.save, value: "save", kind: "filled"}]
        }).then(function (choice) {
            editorModel.endLeave();
            const window = page.Window.window;
            if (choice === "discard") {
                page.discardOnClose = true;
                window.close();
            } else if (choice === "save") {
                window.close(); // saves again, and asks again if that fails
            }
        });
    }

    Connections {
        target: page.Window.window
        function onClosing(close) {
            if (page.discardOnClose || editorModel.saveOnClose())
                return;
            close.accepted = false;
            page.askBeforeClosing();
        }
    }

    appBarTitleItem: TextField {
        id: titleField
        objectName: "titleField"
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        text: editorModel.title
        placeholderText: Tr.untitled
        placeholderTextColor: Qt.alpha(Theme.text, 0.4)
        color: Theme.text
        selectionColor: Qt.alpha(Theme.primary, 0.35)
        selectedTextColor: Theme.text
        selectByMouse: true
        font.pixelSize: Math.round(Theme.data.appBarTitleSize * DisplayPrefsScope.textScale)
        font.weight: Font.DemiBold
        verticalAlignment: TextInput.AlignVCenter
        background: null
        enabled: editorModel.loaded
        onTextEdited: editorModel.editTitle(text)
    }

    appBarActions: [
        AppBusyIndicator {
            running: editorModel.saving
            size: 28
        },
        AppButton {
            objectName: "editButton"
            visible: !editorModel.saving && editorModel.loaded
            kind: "text"
            text: editorModel.editButtonText
            implicitHeight: 36
            horizontalPadding: 14
            onClicked: editorModel.toggleEdit()
        }
    ]

    // A thin line under the app bar.
    Rectangle {
        anchors.top: parent.top
        width: parent.width
        height: 1
        z: 2
        color: Qt.alpha(Theme.shadowDark, 0.25)
    }

    FileDialog {
        id: imageDialog
        nameFilters: [Tr.noteImageFilter + " (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        currentFolder: PictureFolder.folder
        onAccepted: {
            PictureFolder.remember(selectedFile);
            const position = editorModel.insertImage(editor.cursorPosition, selectedFile.toString());
            editor.cursorPosition = position;
            page.afterToolbarButton();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        NoteEditorToolbar {
            id: toolbar
            Layout.fillWidth: true
            visible: editorModel.editing
            editorModel: editorModel
            editor: editor
            onInsertImageRequested: imageDialog.open()
            onUndoRequested: page.undoEdit()
            onRedoRequested: page.redoEdit()
            onLinkRequested: {
                const start = editor.selectionStart;
                const end = editor.selectionEnd;
                Dialogs.input(page, {
                    title: "URL",
                    hint: "https://",
                    initialValue: editorModel.linkAt(start)
                }).then(function (target) {
                    if (target !== null)
                        editorModel.setLink(start, end, target);
                    page.afterToolbarButton();
                });
            }
            onButtonPressed: page.afterToolbarButton()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Rectangle {
                anchors.fill: parent
                color: Theme.surface
            }

            Flickable {
                id: flick
                anchors.fill: parent
                visible: editorModel.loaded && (editorModel.editing || !editorModel.contentEmpty)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                TextArea.flickable: TextArea {
                    id: editor
                    objectName: "editor"
                    // Plain text in: a paste brings the words, never another program's markup.
                    textFormat: TextEdit.PlainText
                    readOnly: !editorModel.editing
                    wrapMode: TextEdit.Wrap
                    selectByMouse: true
                    persistentSelection: true
                    leftPadding: 20
                    rightPadding: 20
                    topPadding: 16
                    bottomPadding: 24
                    color: Theme.text
                    selectionColor: Qt.alpha(Theme.primary, 0.35)
                    selectedTextColor: Theme.text
                    font.pixelSize: Math.round(15.5 * DisplayPrefsScope.textScale)
                    background: null
                    // Enter on an empty list or task line leaves the list rather than
                    // adding another empty item; after a ticked task the new one is
                    // unticked; at the end of a heading the new line is body text.
                    function handleEnter(event) {
                        event.accepted = false;
                        if (editor.selectionStart !== editor.selectionEnd)
                            return;
                        if (editorModel.leaveEmptyListItem(editor.cursorPosition)) {
                            event.accepted = true;
                            return;
                        }
                        let next = editorModel.continueTaskList(editor.cursorPosition);
                        if (next < 0)
                            next = editorModel.startBodyAfterHeading(editor.cursorPosition);
                        if (next >= 0) {
                            editor.cursorPosition = next;
                            event.accepted = true;
                        }
                    }
                    // The formatting shortcuts, undo and redo, and Tab / Shift+Tab in a
                    // list; every other key the text area handles itself.
                    Keys.onPressed: event => {
                        const action = editorModel.handleKey(event.key, event.modifiers, editor.selectionStart,
                                                             editor.selectionEnd);
                        if (action === "link")
                            toolbar.linkRequested();
                        else if (action === "undo")
                            page.undoEdit();
                        else if (action === "redo")
                            page.redoEdit();
                        event.accepted = action.length > 0;
                    }
                    Keys.onReturnPressed: event => {
                        if (event.modifiers === Qt.NoModifier)
                            handleEnter(event);
                        else
                            event.accepted = false;
                    }
                    Keys.onEnterPressed: event => {
                        if (event.modifiers === Qt.KeypadModifier)
                            handleEnter(event);
                        else
                            event.accepted = false;
                    }
                    // A click left of a task line's text ticks its box. The text item
                    // itself ticks a box clicked right on it: what the box showed at the
                    // press tells, once the click is handled, whether it is still to do.
                    property bool taskCheckedAtPress: false
                    onPressed: event => {
                        taskCheckedAtPress = editorModel.isTaskCheckedAt(editor.positionAt(event.x, event.y));
                    }
                    onReleased: event => {
                        if (!editorModel.editing)
                            return;
                        const position = editor.positionAt(event.x, event.y);
                        if (!editorModel.isTaskAt(position))
                            return;
                        const start = editor.positionToRectangle(editorModel.lineStart(position));
                        if (event.x >= start.x)
                            return;
                        const wasChecked = taskCheckedAtPress;
                        Qt.callLater(function () {
                            if (editorModel.isTaskCheckedAt(position) === wasChecked)
                                editorModel.toggleTask(position);
                        });
                    }
                }
            }

            // Reading mode: a tap opens a web or mail link under it, else starts editing.
            TapHandler {
                enabled: editorModel.loaded && !editorModel.editing
                onTapped: (eventPoint, button) => {
                    const point = editor.mapFromItem(flick.parent, eventPoint.position);
                    const link = editor.linkAt(point.x, point.y);
                    if (link.length > 0 && !editorModel.contentEmpty)
                        editorModel.openLink(link);
                    else
                        editorModel.enterEditMode();
                }
            }

            // The empty note's prompt.
            ColumnLayout {
                anchors.centerIn: parent
                visible: editorModel.loaded && !editorModel.editing && editorModel.contentEmpty
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "edit_note"
                    size: 72
                    color: Qt.alpha(Theme.text, 0.22)
                }
                AppText {
                    Layout.alignment: Qt.AlignHCenter
                    text: "点击开始编辑"
                    size: 15
                    color: Qt.alpha(Theme.text, 0.5)
                }
            }

            // A note that is gone or could not be read.
            ColumnLayout {
                anchors.centerIn: parent
                visible: !editorModel.loaded && editorModel.errorText.length > 0
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: editorModel.missing ? "search_off" : "error_outline"
                    size: 56
                    color: Qt.alpha(Theme.text, 0.3)
                }
                AppText {
                    Layout.alignment: Qt.AlignHCenter
                    text: editorModel.errorText
                    size: 15
                    color: Qt.alpha(Theme.text, 0.65)
                }
                AppButton {
                    Layout.alignment: Qt.AlignHCenter
                    visible: !editorModel.missing
                    kind: "tonal"
                    text: Tr.retry
                    onClicked: editorModel.load()
                }
            }
        }
    }
}
