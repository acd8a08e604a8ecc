import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One savings plan: its progress and its deposits and withdrawals, entered in a sheet.
// Closes with whether anything was stored here.
AppPage {
    id: page

    property int planId: 0
    readonly property alias detail: detail

    title: detail.available ? detail.name : Tr.savingsPlan
    routePath: "/plan/savings/detail"
    result: detail.changed

    SavingsPlanDetailPageModel {
        id: detail
        planId: page.planId
        onMessage: text => SnackBar.show(text)
    }

    Component {
        id: entrySheet
        SavingsEntrySheet {}
    }

    function editPlan() {
        if (!detail.available || !page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("SavingsPlanEditPage.qml"), {plan: detail.plan}).then(result => {
            if (result === true)
                detail.planEdited();
        });
    }
    // A new deposit or withdrawal, or `entry` (a SavingsPlanEntry) to edit.
    function openEntryEditor(withdrawal, entry) {
        return Dialogs.sheet(page, entrySheet, {planId: page.planId, startWithdrawal: withdrawal, entry: entry || null})
            .then(result => {
                if (result)
                    detail.saveEntry(result);
            });
    }
    function deleteEntry(entryId) {
        Dialogs.confirm(page, {
            title: Tr.savingsDeleteEntry,
            message: Tr.savingsDeleteEntryDesc,
            confirmText: Tr.btnDelete,
            destructive: true
        }).then(ok => {
            if (ok)
                detail.deleteEntry(entryId);
        });
    }

    appBarActions: [
        IconButton {
            name: "edit"
            toolTip: Tr.editSavingsPlan
            enabled: detail.available
            onClicked: page.editPlan()
        }
    ]

    AppBusyIndicator {
        anchors.centerIn: parent
        running: detail.loading
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: detail.loadFailed
        onRetry: detail.load(true)
    }

    AppText {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        horizontalAlignment: Text.AlignHCenter
        visible: !detail.loading && !detail.loadFailed && !detail.available
        text: Tr.savingsPlanUnavailable
        size: 15
        color: Qt.alpha(Theme.text, 0.6)
        wrapMode: Text.Wrap
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !detail.loading && detail.available
        spacing: 0

        PullToRefreshList {
            id: list
            Layout.fillWidth: true
            Layout.fillHeight: true
            leftMargin: 16
            rightMargin: 16
            topMargin: 12
            bottomMargin: 16
            spacing: 10
            model: detail.entries
            onRefreshRequested: {
                detail.load(false);
                list.finishRefresh();
            }
            header: Column {
                width: list.width - 32
                spacing: 14
                bottomPadding: 10

                SoftCard {
                    width: parent.width
                    padding: 18
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Icon {
                                name: "savings"
                                size: 22
                                color: Theme.accent
                            }
                            AppText {
                                Layout.fillWidth: true
                                text: Tr.savingsProgress
                                size: 16
                                font.weight: Font.Bold
                            }
                            AppText {
                                text: detail.progressText
                                size: 15
                                font.weight: Font.DemiBold
                                color: Theme.primary
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 10
                            radius: 5
                            color: Qt.alpha(Theme.shadowDark, 0.2)
                            Rectangle {
                                width: parent.width * detail.progress
                                height: parent.height
                                radius: 5
                                visible: width > 0
                                color: detail.reached ? Theme.accent : Theme.primary
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 0
                            SavingsStat {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: Tr.savingsCurrent
                                value: detail.currentText
                                color: Theme.primary
                            }
                            SavingsStat {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: Tr.savingsTarget
                                value: detail.targetText
                                color: Theme.text
                            }
                            SavingsStat {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                label: Tr.savingsRemaining
                                value: detail.remainingText
                                color: Theme.accent
                            }
                        }
                    }
                }

                Row {
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 4
                        height: 18
                        radius: 2
                        color: Theme.primary
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.savingsRecords
                        size: 16
                        font.weight: Font.Bold
                    }
                }

                SoftCard {
                    width: parent.width
                    visible: !detail.hasEntries
                    padding: 28
                    ColumnLayout {
                        width: parent.width
                        spacing: 8
                        Icon {
                            Layout.alignment: Qt.AlignHCenter
                            name: "receipt_long"
                            size: 48
                            color: Qt.alpha(Theme.text, 0.2)
                        }
                        AppText {
                            Layout.alignment: Qt.AlignHCenter
                            text: Tr.savingsNoRecords
                            size: 14
                            color: Qt.alpha(Theme.text, 0.55)
                        }
                    }
                }
            }
            delegate: SavingsEntryCard {
                required property var model
                width: list.width - 32
                withdrawal: model.withdrawal
                amountText: model.amountText
                subtitle: model.subtitle
                onEditClicked: page.openEntryEditor(model.withdrawal, model.entry)
                onDeleteClicked: page.deleteEntry(model.entryId)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 16
            spacing: 12
            AppButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 46
                kind: "filled"
                icon: "add"
                text: Tr.savingsDeposit
                onClicked: page.openEntryEditor(false, null)
            }
            AppButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: 46
                kind: "outlined"
                icon: "remove"
                text: Tr.savingsWithdrawal
                onClicked: page.openEntryEditor(true, null)
            }
        }
    }
}
