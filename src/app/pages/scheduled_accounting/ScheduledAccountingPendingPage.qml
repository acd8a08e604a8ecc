import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The runs of one recurring bill that wait for confirmation (opened from the rule's notice
// or its card): the rule with how many wait and confirm all, then each run with its date
// and its own confirm. The list follows confirmations made elsewhere.
AppPage {
    id: page

    property alias ruleId: pendingModel.ruleId
    readonly property alias pageModel: pendingModel

    title: Tr.scheduledAccountingPendingTitle
    routePath: "/settings/scheduled-accounting/pending"

    ScheduledAccountingPendingPageModel {
        id: pendingModel
        onMessage: text => SnackBar.show(text)
    }

    // Nothing waits: the notice.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        visible: pendingModel.runs.count === 0
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "task_alt"
            size: 72
            color: Qt.alpha(Theme.text, 0.22)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.scheduledAccountingPendingEmpty
            size: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "pendingRunList"
        anchors.fill: parent
        visible: pendingModel.runs.count > 0
        clip: true
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 24
        spacing: 8
        model: pendingModel.runs
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        header: Item {
            width: list.width - 32
            height: summary.height + 12

            SoftCard {
                id: summary
                objectName: "pendingSummary"
                width: parent.width
                borderRadius: 16
                padding: 14
                readonly property color tint: pendingModel.isExpense ? "#FF5252" : "#4CAF50"

                GridLayout {
                    width: parent.width
                    // Side by side while the button fits beside the texts, else below them.
                    columns: width >= 480 ? 3 : 2
                    columnSpacing: 12
                    rowSpacing: 10

                    Rectangle {
                        Layout.preferredWidth: 42
                        Layout.preferredHeight: 42
                        Layout.alignment: Qt.AlignTop
                        radius: 12
                        color: Qt.alpha(summary.tint, 0.14)
                        Icon {
                            anchors.centerIn: parent
                            name: pendingModel.isExpense ? "arrow_upward" : "arrow_downward"
                            size: 22
                            color: summary.tint
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        AppText {
                            Layout.fillWidth: true
                            text: pendingModel.ruleTitle
                            size: 15
                            font.weight: Font.Bold
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            Layout.fillWidth: true
                            text: pendingModel.ruleDetail
                            size: 13
                            color: Qt.alpha(Theme.text, 0.7)
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            objectName: "pendingCount"
                            Layout.fillWidth: true
                            text: pendingModel.countText
                            size: 13
                            font.weight: Font.DemiBold
                            color: Theme.readableOn(Theme.primary, Theme.surface)
                            wrapMode: Text.Wrap
                        }
                    }
                    AppButton {
                        objectName: "confirmAllButton"
                        Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                        Layout.columnSpan: parent.columns === 3 ? 1 : 2
                        text: Tr.scheduledAccountingConfirmAll
                        icon: "done_all"
                        enabled: !pendingModel.busy
                        onClicked: pendingModel.confirmAll()
                    }
                }
            }
        }

        delegate: SoftCard {
            id: row
            required property var dueAt
            required property string rowKey
            required property string dueText
            objectName: rowKey
            width: list.width - 32
            borderRadius: 14
            padding: 12

            RowLayout {
                width: parent.width
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignVCenter
                    name: "event"
                    size: 20
                    color: Qt.alpha(Theme.text, 0.55)
                }
                AppText {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: row.dueText
                    size: 14
                    wrapMode: Text.Wrap
                }
                AppButton {
                    Layout.alignment: Qt.AlignVCenter
                    kind: "tonal"
                    text: Tr.confirm
                    horizontalPadding: 16
                    implicitHeight: 34
                    enabled: !pendingModel.busy
                    onClicked: pendingModel.confirm(row.dueAt)
                }
            }
        }
    }
}
