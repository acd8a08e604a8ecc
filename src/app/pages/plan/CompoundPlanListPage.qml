import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// The compound-interest plans as cards with their progress and money figures. A tap
// opens a plan, a swipe pins or deletes it (to the recycle bin), the add button starts
// a new one; the list reloads when another screen changes plans.
AppPage {
    id: page

    title: Tr.compoundPlan
    routePath: "/plan/compound"

    CompoundPlanListModel {
        id: plans
        onMessage: (text, duration) => SnackBar.show(text, duration)
        Component.onCompleted: load()
    }

    function openAddPlan() {
        if (!page.stack)
            return;
        page.stack.pushPage(AppContext.screenUrl("AddPlanPage"), {}).then(function (result) {
            if (result === true)
                plans.load();
        });
    }
    function openDetail(record) {
        if (!page.stack)
            return;
        page.stack.pushPage(AppContext.screenUrl("PlanDetailPage"), {plan: record}).then(function (result) {
            if (result === true)
                plans.load();
        });
    }
    function confirmDelete(planId, name) {
        Dialogs.confirm(page, {
            title: Tr.dialogDeletePlanTitle,
            message: Tr.op.dialogDeletePlanContent(name),
            confirmText: Tr.btnDelete,
            destructive: true
        }).then(function (ok) {
            if (ok)
                plans.deletePlan(planId);
        });
    }

    AppBusyIndicator {
        objectName: "planListSpinner"
        anchors.centerIn: parent
        running: plans.loading
    }

    // No plans: the empty view, which cannot be pulled.
    Column {
        objectName: "planListEmpty"
        anchors.centerIn: parent
        width: parent.width
        visible: !plans.loading && plans.count === 0
        spacing: 10
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "outlined_flag"
            size: 72
            color: Qt.alpha(Theme.text, 0.2)
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: Tr.compoundPlanEmpty
            size: 16
            font.weight: Font.DemiBold
            color: Qt.alpha(Theme.text, 0.7)
        }
        AppText {
            x: 40
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            text: Tr.compoundPlanEmptyDesc
            size: 13
            wrapMode: Text.Wrap
            color: Qt.alpha(Theme.text, 0.5)
        }
    }

    PullToRefreshList {
        id: list
        objectName: "planList"
        anchors.fill: parent
        visible: !plans.loading && plans.count > 0
        indicatorBackground: Theme.background
        leftMargin: 20
        rightMargin: 20
        topMargin: 12
        bottomMargin: 100
        spacing: 16
        model: plans
        onRefreshRequested: {
            plans.load();
            list.finishRefresh();
        }
        delegate: SlidableListItem {
            id: row
            required property int index
            required property var model
            // A row keeps its swipe state with its plan across reloads ("plan_<id>").
            readonly property string key: model.key
            objectName: key
            width: list.width - list.leftMargin - list.rightMargin
            actions: [
                SwipeAction {
                    icon: "push_pin"
                    label: row.model.pinned ? Tr.swipeUnpin : Tr.swipePin
                    color: "#FF9100"
                    onTriggered: plans.togglePin(row.model.planId, row.model.pinned)
                },
                SwipeAction {
                    icon: "delete"
                    label: Tr.btnDelete
                    color: "#FF1744"
                    onTriggered: page.confirmDelete(row.model.planId, row.model.name)
                }
            ]
            CompoundPlanCard {
                width: row.width
                card: row.model
                onClicked: page.openDetail(row.model.record)
            }
        }
    }

    // The add button floats over the list's bottom right.
    RoundButton {
        objectName: "addPlanButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        width: 56
        height: 56
        onClicked: page.openAddPlan()
        background: Rectangle {
            radius: width / 2
            color: Theme.primary
        }
        contentItem: Icon {
            name: "add"
            size: 28
            color: "#FFFFFF"
        }
    }
}
