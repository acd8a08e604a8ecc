import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Every savings plan with its progress; opens a plan, creates one, and pins or
// deletes a plan by swiping its card.
AppPage {
    id: page

    title: Tr.savingsPlan
    routePath: "/plan/savings"
    readonly property alias listModel: savings

    SavingsPlanListPageModel {
        id: savings
        onLoadFinished: list.finishRefresh()
    }

    function openDetail(planId) {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("SavingsPlanDetailPage.qml"), {planId: planId}).then(result => {
            if (result === true)
                savings.load(true);
        });
    }
    function openEditor() {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("SavingsPlanEditPage.qml"), {}).then(result => {
            if (result === true)
                savings.load(true);
        });
    }
    function confirmDelete(planId, name) {
        Dialogs.confirm(page, {
            title: Tr.dialogDeletePlanTitle,
            message: Tr.op.dialogDeletePlanContent(name),
            confirmText: Tr.btnDelete,
            destructive: true
        }).then(ok => {
            if (ok)
                savings.deletePlan(planId);
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: savings.loading
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: savings.loadFailed
        onRetry: savings.load(true)
    }

    // The empty state, which cannot be pulled.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !savings.loading && !savings.loadFailed && savings.empty
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "savings"
            size: 76
            color: Qt.alpha(Theme.text, 0.2)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.savingsPlanEmpty
            size: 17
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.savingsPlanEmptyDesc
            size: 13.5
            color: Qt.alpha(Theme.text, 0.6)
            wrapMode: Text.Wrap
        }
    }

    PullToRefreshList {
        id: list
        anchors.fill: parent
        visible: !savings.loading && !savings.empty
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 100
        spacing: 14
        model: savings.plans
        onRefreshRequested: savings.load(false)
        delegate: SavingsPlanCard {
            id: card
            required property var model
            width: list.width - 32
            plan: model
            onOpenClicked: page.openDetail(model.planId)
            onPinClicked: savings.togglePin(model.planId)
            onDeleteClicked: page.confirmDelete(model.planId, model.name)
        }
    }

    RoundAddButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        toolTip: Tr.addSavingsPlan
        onClicked: page.openEditor()
    }
}
