import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Every active training plan with its progress in the current period and its streak;
// opens a plan's calendar, creates, edits, pins and deletes plans.
AppPage {
    id: page

    title: "训练计划"
    readonly property alias listModel: training

    appBar.centerTitle: true

    TrainingPlanListPageModel {
        id: training
    }

    // Opens a screen of the family and reloads when it answers true.
    function openAndReload(file, properties) {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl(file), properties).then(result => {
            if (result === true)
                training.load();
        });
    }
    function openCreate() {
        openAndReload("TrainingPlanEditPage.qml", {});
    }
    function openEdit(plan) {
        openAndReload("TrainingPlanEditPage.qml", {plan: plan});
    }
    function openSessions(plan) {
        openAndReload("TrainingSessionPage.qml", {plan: plan});
    }
    function togglePin(planId, pinned) {
        const message = training.togglePin(planId, pinned);
        if (message.length > 0)
            SnackBar.show(message, 1000);
    }
    function confirmDelete(planId, name) {
        Dialogs.confirm(page, {
            title: Tr.dialogDeletePlanTitle,
            message: Tr.op.dialogDeletePlanContent(name),
            confirmText: "删除",
            destructive: true
        }).then(ok => {
            if (ok)
                training.deletePlan(planId);
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: training.loading
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: training.loadFailed
        text: "加载失败，请稍后重试"
        retryText: "重试"
        onRetry: training.load()
    }

    // The empty state, which cannot be pulled.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !training.loading && !training.loadFailed && training.empty
        spacing: 10
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "fitness_center"
            size: 80
            color: Qt.alpha(Theme.text, 0.2)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "还没有训练计划"
            size: 17
            font.weight: Font.Bold
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "点击右下角按钮，创建你的第一个训练计划吧～"
            size: 13.5
            color: Qt.alpha(Theme.text, 0.6)
            wrapMode: Text.Wrap
        }
    }

    PullToRefreshList {
        id: list
        anchors.fill: parent
        visible: !training.loading && !training.empty
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 100
        spacing: 16
        model: training.plans
        onRefreshRequested: {
            training.load();
            list.finishRefresh();
        }
        delegate: TrainingPlanCard {
            required property var model
            width: list.width - 32
            plan: model
            onOpenClicked: page.openSessions(model.plan)
            onPinClicked: page.togglePin(model.planId, model.pinned)
            onEditClicked: page.openEdit(model.plan)
            onDeleteClicked: page.confirmDelete(model.planId, model.name)
        }
    }

    RoundAddButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        toolTip: "新建训练计划"
        onClicked: page.openCreate()
    }
}
