import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The notes tab: one level of the group tree with a breadcrumb, a search over all notes
// as the user types, the row menus and the floating button for new notes and groups.
AppPage {
    id: page

    title: Tr.notesTitle
    routePath: "/notes"
    readonly property alias pageModel: notes
    readonly property alias searchField: searchField
    property var pendingNewNoteGroup: null

    showBackButton: !notes.atRoot
    backHandler: function () {
        notes.goBack();
    }

    NotesPageModel {
        id: notes
        onMessage: text => SnackBar.show(text)
        onStateChanged: {
            // "New note in this group": ask for the title once the group is shown.
            if (page.pendingNewNoteGroup !== null && !notes.loading
                    && notes.currentGroupId === page.pendingNewNoteGroup) {
                page.pendingNewNoteGroup = null;
                page.createNote();
            }
        }
    }

    Component {
        id: menuComponent
        NoteMenuDialog {}
    }
    Component {
        id: pickerComponent
        NoteMovePicker {}
    }

    function createNote() {
        Dialogs.input(page, {title: Tr.noteNewNote, hint: Tr.noteTitleHint, emptyError: Tr.noteTitleHint})
            .then(title => {
                if (title)
                    notes.createNote(title);
            });
    }
    function createGroup() {
        Dialogs.input(page, {title: Tr.noteNewGroup, hint: Tr.noteGroupNameHint, emptyError: Tr.noteGroupNameHint})
            .then(name => {
                if (name)
                    notes.createGroup(name);
            });
    }
    function openNote(noteId) {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("NoteEditPage.qml"), {noteId: noteId}).then(saved => {
            if (notes)
                notes.editorClosed(saved === true);
        });
    }
    function openMenu(kind, itemId) {
        const name = notes.nameOf(kind, itemId);
        const pinned = notes.isPinned(kind, itemId);
        const pin = {action: "pin", icon: "push_pin", text: pinned ? Tr.noteUnpin : Tr.notePin};
        const move = {action: "move", icon: "drive_file_move", text: Tr.noteMove};
        const remove = {action: "delete", icon: "delete_outline", text: Tr.noteDelete, destructive: true};
        const entries = kind === "group"
            ? [{action: "newNote", icon: "note_add", text: Tr.noteNewNote + " (" + name + ")"}, pin,
               {action: "rename", icon: "drive_file_rename_outline", text: Tr.noteRename}, move, remove]
            : [pin, move, remove];
        const menu = menuComponent.createObject(page, {entries: entries, destroyOnClose: true});
        menu.chosen.connect(action => page.act(kind, itemId, name, action));
        menu.open();
    }
    function act(kind, itemId, name, action) {
        if (action === "pin") {
            notes.togglePinned(kind, itemId);
        } else if (action === "newNote") {
            page.pendingNewNoteGroup = itemId;
            notes.enterGroup(itemId);
        } else if (action === "rename") {
            Dialogs.input(page, {title: Tr.noteRename, hint: Tr.noteGroupNameHint, emptyError: Tr.noteGroupNameHint,
                                 initialValue: name}).then(newName => {
                if (newName)
                    notes.renameGroup(itemId, newName);
            });
        } else if (action === "move") {
            if (!notes.prepareMove(kind, itemId))
                return;
            const picker = pickerComponent.createObject(page, {targets: notes.moveTargets, destroyOnClose: true});
            picker.chosen.connect(target => notes.moveTo(kind, itemId, target));
            picker.open();
        } else if (action === "delete") {
            Dialogs.confirm(page, {title: kind === "group" ? Tr.noteGroupDeleteConfirm : Tr.noteDeleteConfirm,
                                   message: name, confirmText: Tr.noteDelete, destructive: true}).then(ok => {
                if (ok)
                    notes.deleteItem(kind, itemId);
            });
        }
    }

    // The breadcrumb in the app bar: "notes" leads back to the root.
    appBarTitleItem: Flickable {
        id: crumbs
        objectName: "breadcrumb"
        anchors.fill: parent
        contentWidth: crumbRow.x + crumbRow.width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // Centred in the bar like every tab's title while it fits, else from the left.
        readonly property real barCentre: parent && parent.parent ? parent.parent.width / 2 - parent.x : width / 2
        Row {
            id: crumbRow
            x: Math.max(0, Math.min(crumbs.width - width, crumbs.barCentre - width / 2))
            height: crumbs.height
            spacing: 2
            AppText {
                objectName: "crumbRoot"
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.notesTitle
                size: Theme.data.appBarTitleSize
                font.weight: notes.atRoot ? Theme.data.appBarTitleWeight : Font.Normal
                color: notes.atRoot ? Theme.text : Qt.alpha(Theme.text, 0.5)
                MouseArea {
                    anchors.fill: parent
                    enabled: !notes.atRoot
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: notes.goRoot()
                }
            }
            Repeater {
                model: notes.breadcrumb
                delegate: Row {
                    required property var modelData
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    spacing: 2
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron_right"
                        size: 20
                        color: Qt.alpha(Theme.text, 0.4)
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, 180)
                        text: modelData.name
                        size: Theme.data.appBarTitleSize
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The search box.
        SoftCard {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            implicitHeight: 48
            isInset: true
            borderRadius: 14
            padding: 0
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 6
                spacing: 8
                Icon {
                    name: "search"
                    size: 22
                    color: Qt.alpha(Theme.text, 0.5)
                }
                TextField {
                    id: searchField
                    objectName: "searchField"
                    Layout.fillWidth: true
                    placeholderText: Tr.noteSearchHint
                    placeholderTextColor: Qt.alpha(Theme.text, 0.4)
                    color: Theme.text
                    selectionColor: Qt.alpha(Theme.primary, 0.35)
                    selectedTextColor: Theme.text
                    selectByMouse: true
                    font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
                    background: null
                    inputMethodHints: Qt.ImhNoPredictiveText
                    // Only the user's edits search: emptying the field in code does not.
                    onTextEdited: notes.searchChangedByUser(text)
                }
                IconButton {
                    objectName: "searchClear"
                    visible: notes.searching
                    name: "close"
                    iconSize: 18
                    diameter: 34
                    toolTip: Tr.cancel
                    onClicked: {
                        if (searchField.text.length === 0)
                            return;
                        searchField.text = "";
                        notes.clearSearch();
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // --- the search body ---
            Item {
                anchors.fill: parent
                visible: notes.searching

                ColumnLayout {
                    anchors.centerIn: parent
                    visible: notes.searchLoading
                    spacing: 12
                    AppBusyIndicator {
                        Layout.alignment: Qt.AlignHCenter
                        running: parent.visible
                    }
                    AppText {
                        Layout.alignment: Qt.AlignHCenter
                        text: Tr.noteSearchLoading
                        size: 14
                        color: Qt.alpha(Theme.text, 0.6)
                    }
                }
                NotesEmptyView {
                    anchors.centerIn: parent
                    visible: !notes.searchLoading && notes.searchFailed
                    icon: "error_outline"
                    title: Tr.noteSearchFailed
                }
                NotesEmptyView {
                    anchors.centerIn: parent
                    visible: !notes.searchLoading && !notes.searchFailed && notes.searchResults.count === 0
                    icon: "search_off"
                    title: Tr.noteSearchEmpty
                    description: Tr.noteSearchEmptyDesc
                }
                ListView {
                    id: results
                    objectName: "searchResults"
                    anchors.fill: parent
                    visible: !notes.searchLoading && !notes.searchFailed && count > 0
                    model: notes.searchResults
                    clip: true
                    spacing: 10
                    topMargin: 8
                    bottomMargin: 24
                    leftMargin: 16
                    rightMargin: 16
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: NoteSearchResultCard {
                        required property var model
                        width: results.width - 32
                        title: model.title
                        snippet: model.snippet
                        matchedTitle: model.matchedTitle
                        timeText: model.timeText
                        onClicked: page.openNote(model.noteId)
                    }
                }
            }

            // --- the current group's lists ---
            Item {
                anchors.fill: parent
                visible: !notes.searching

                AppBusyIndicator {
                    anchors.centerIn: parent
                    running: notes.loading
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    visible: !notes.loading && notes.failed
                    spacing: 12
                    NotesEmptyView {
                        Layout.alignment: Qt.AlignHCenter
                        icon: "error_outline"
                        title: Tr.loadFailed
                    }
                    AppButton {
                        objectName: "retryButton"
                        Layout.alignment: Qt.AlignHCenter
                        kind: "tonal"
                        text: Tr.retry
                        onClicked: notes.load()
                    }
                }
                NotesEmptyView {
                    anchors.centerIn: parent
                    visible: notes.empty
                    icon: notes.atRoot ? "description" : "folder_open"
                    title: Tr.noteEmpty
                    description: Tr.noteEmptyDesc
                }
                SoftCard {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    anchors.topMargin: 4
                    anchors.bottomMargin: 16
                    padding: 0
                    visible: !notes.loading && !notes.failed && !notes.empty
                    ListView {
                        id: list
                        objectName: "noteRows"
                        anchors.fill: parent
                        clip: true
                        model: notes.rows
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        // Room so that the floating button covers no row.
                        footer: Item { width: 1; height: 80 }
                        delegate: NoteBrowserRow {
                            required property var model
                            width: list.width
                            kind: model.kind
                            itemId: model.itemId
                            name: model.name
                            pinned: model.pinned
                            subtitle: model.subtitle
                            dividerAbove: model.dividerAbove
                            onOpened: {
                                if (kind === "group")
                                    notes.enterGroup(itemId);
                                else
                                    page.openNote(itemId);
                            }
                            onMenuRequested: page.openMenu(kind, itemId)
                        }
                    }
                }
            }
        }
    }

    NotesFab {
        id: fab
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        onNewGroupClicked: page.createGroup()
        onNewNoteClicked: page.createNote()
    }
}
