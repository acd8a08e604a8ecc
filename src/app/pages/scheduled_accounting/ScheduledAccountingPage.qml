import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The recurring-bill rules of every book: each with its next due time and a switch,
// swiped to delete; a tap or the add button opens the editor. Opening the screen runs
// a pass of the engine first, so what has fallen due is announced.
AppPage {
    id: page

    title: Tr.scheduledAccounting
    routePath: "/settings/scheduled-accounting"
    readonly property alias listModel: rulesModel

    ScheduledAccountingPageModel {
        id: rulesModel
        onRefreshFinished: list.finishRefresh()
        onDeleteConfirmationRequested: {
            Dialogs.confirm(page, {
                title: Tr.scheduledAccountingDeleteTitle,
                message: Tr.scheduledAccountingDeleteDesc,
                confirmText: Tr.btnDelete,
                destructive: true
            }).then(ok => rulesModel.answerDeleteConfirmation(ok));
        }
    }

    // The editor for the rule (or a new one); only a save reloads, with the spinner.
    function openEditor(rule) {
        if (!page.stack)
            return;
        const properties = rule === undefined || rule === null ? {} : {rule: rule};
        page.stack.pushPage(Qt.resolvedUrl("ScheduledAccountingEditPage.qml"), properties).then(result => {
            if (result === true && page.StackView.view)
                rulesModel.reload();
        });
    }

    // The rule's runs that wait for confirmation; the list counts again on return.
    function openWaiting(ruleId) {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("ScheduledAccountingPendingPage.qml"), {ruleId: ruleId}).then(() => {
            if (page.StackView.view)
                rulesModel.refresh();
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: rulesModel.loading
    }

    // No rules yet: the notice, without pull to refresh.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        visible: !rulesModel.loading && rulesModel.rules.count === 0
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "event_repeat"
            size: 72
            color: Qt.alpha(Theme.text, 0.22)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.scheduledAccountingEmpty
            size: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.scheduledAccountingEmptyDesc
            size: 13
            color: Qt.alpha(Theme.text, 0.6)
            wrapMode: Text.Wrap
        }
    }

    PullToRefreshList {
        id: list
        anchors.fill: parent
        visible: !rulesModel.loading && rulesModel.rules.count > 0
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 100
        spacing: 12
        model: rulesModel.rules
        onRefreshRequested: rulesModel.refresh()
        delegate: SlidableListItem {
            id: row
            required property var ruleId
            required property string rowKey
            required property bool isExpense
            required property bool ruleEnabled
            required property string title
            required property string detail
            required property string nextDue
            required property var rule
            required property string waitingText
            objectName: rowKey
            width: list.width - 32
            actions: [
                SwipeAction {
                    icon: "delete_outline"
                    label: Tr.btnDelete
                    color: "#FF5252"
                    onTriggered: rulesModel.deleteRule(row.ruleId)
                }
            ]
            ScheduledRuleCard {
                width: row.width
                isExpense: row.isExpense
                ruleEnabled: row.ruleEnabled
                title: row.title
                detail: row.detail
                nextDue: row.nextDue
                waitingText: row.waitingText
                onClicked: page.openEditor(row.rule)
                onWaitingClicked: page.openWaiting(row.ruleId)
                onToggled: wanted => rulesModel.toggleRule(row.ruleId, wanted)
            }
        }
    }

    // The add button floats over the list and stays while loading and when empty.
    Item {
        id: addButton
        objectName: "addRuleButton"
        width: 56
        height: 56
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        z: 5
        signal clicked
        onClicked: page.openEditor(null)

        DropShadow {
            anchors.fill: fab
            anchors.margins: -margin
            cornerRadius: fab.radius
            blurRadius: 12
            offsetY: 4
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.22)
        }
        Rectangle {
            id: fab
            anchors.fill: parent
            radius: 18
            color: addArea.pressed ? Qt.darker(Theme.primary, 1.1) : Theme.primary
        }
        Icon {
            anchors.centerIn: parent
            name: "add"
            size: 28
            color: "#FFFFFF"
        }
        MouseArea {
            id: addArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: addButton.clicked()
        }
        Accessible.role: Accessible.Button
        Accessible.name: Tr.scheduledAccountingAdd
    }
}
