import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// What has been deleted, in three tabs (plans, notes, bookkeeping), with the time left
// before each item is purged; restore, delete for good, clear a tab or empty it all.
AppPage {
    id: page

    title: Tr.recycleBinTitle
    routePath: "/settings/recycle-bin"
    property int currentTab: 0

    RecycleBinPageModel {
        id: bin
        onActionDone: message => SnackBar.show(message)
    }

    // Redraws the retention texts now and then while the screen is shown.
    property double now: Date.now()
    Timer {
        interval: 60000
        running: true
        repeat: true
        onTriggered: page.now = Date.now()
    }

    function tabTitle(tab) {
        return Tr.op.text(RecycleBinPageModel.tabTitleKey(tab));
    }
    function confirmDanger(title, message, confirmText) {
        return Dialogs.confirm(page, {title: title, message: message, confirmText: confirmText, destructive: true});
    }
    function deleteItem(item) {
        confirmDanger(Tr.op.fill(Tr.recycleBinConfirmDelete, {title: item.badge}),
                      Tr.op.fill(Tr.recycleBinConfirmDeleteContent, {name: item.name}),
                      Tr.recycleBinDeletePermanently).then(ok => {
            if (ok)
                bin.deletePermanently(item.kind, item.id);
        });
    }
    function clearTab(tab) {
        const title = page.tabTitle(tab);
        confirmDanger(Tr.recycleBinClear + title, Tr.op.fill(Tr.recycleBinConfirmClearModule, {title: title}),
                      Tr.recycleBinClear).then(ok => {
            if (ok)
                bin.clearTab(tab);
        });
    }
    function emptyAll() {
        confirmDanger(Tr.recycleBinEmptyAll, Tr.recycleBinConfirmClearAll, Tr.recycleBinEmptyAll).then(ok => {
            if (ok)
                bin.emptyAll();
        });
    }

    appBarActions: [
        IconButton {
            name: "delete_sweep"
            toolTip: Tr.recycleBinEmptyAll
            enabled: !bin.busy && !bin.allEmpty
            onClicked: page.emptyAll()
        }
    ]

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SegmentedSwitch {
            id: tabSwitch
            objectName: "recycleBinTabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            Layout.preferredWidth: Math.min(Math.max(360, tabSwitch.neededWidth), page.width - 40)
            model: [Tr.navPlan, Tr.navNotes, Tr.navAccounting]
            currentIndex: page.currentTab
            onActivated: index => page.currentTab = index
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppBusyIndicator {
                anchors.centerIn: parent
                running: bin.loading
            }

            AppErrorState {
                anchors.centerIn: parent
                visible: bin.loadFailed
                onRetry: bin.load(true)
            }

            StackLayout {
                anchors.fill: parent
                visible: !bin.loading && !bin.loadFailed
                currentIndex: page.currentTab

                Repeater {
                    model: 3
                    delegate: Item {
                        id: tabPage
                        required property int index
                        readonly property var items: index === 0 ? bin.planItems
                                                   : index === 1 ? bin.noteItems : bin.accountingItems

                        // The empty view, which can still be pulled.
                        ColumnLayout {
                            anchors.centerIn: parent
                            visible: tabPage.items.length === 0
                            spacing: 8
                            Icon {
                                Layout.alignment: Qt.AlignHCenter
                                name: "inbox"
                                size: 56
                                color: Qt.alpha(Theme.text, 0.3)
                            }
                            AppText {
                                Layout.alignment: Qt.AlignHCenter
                                text: Tr.recycleBinEmpty
                                size: 15
                                color: Qt.alpha(Theme.text, 0.65)
                            }
                            AppText {
                                Layout.alignment: Qt.AlignHCenter
                                text: Tr.recycleBinRetention
                                size: 12.5
                                color: Qt.alpha(Theme.text, 0.45)
                            }
                        }

                        PullToRefreshList {
                            id: list
                            anchors.fill: parent
                            leftMargin: 16
                            rightMargin: 16
                            topMargin: 4
                            bottomMargin: 32
                            spacing: 8
                            model: tabPage.items
                            onRefreshRequested: {
                                bin.load(false);
                                list.finishRefresh();
                            }
                            header: Item {
                                width: list.width - 32
                                height: tabPage.items.length > 0 ? 44 : 0
                                visible: tabPage.items.length > 0
                                AppText {
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: Tr.op.fill(Tr.recycleBinDeletedCount, {count: String(tabPage.items.length)})
                                    size: 13
                                    color: Qt.alpha(Theme.text, 0.6)
                                }
                                AppButton {
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    kind: "text"
                                    destructive: true
                                    icon: "delete_sweep"
                                    text: Tr.recycleBinClear
                                    implicitHeight: 34
                                    horizontalPadding: 12
                                    enabled: !bin.busy
                                    onClicked: page.clearTab(tabPage.index)
                                }
                            }
                            delegate: RecycleBinItemCard {
                                required property var modelData
                                width: list.width - 32
                                item: modelData
                                busy: bin.busy
                                deletionLine: { page.now; Tr.language; return bin.deletionLine(modelData.deletedAt); }
                                onRestoreClicked: bin.restore(modelData.kind, modelData.id)
                                onDeleteClicked: page.deleteItem(modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
