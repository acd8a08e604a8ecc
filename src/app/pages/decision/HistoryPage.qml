import QtQuick
import Tarnu.Ui
import Tarnu.App

// The saved runs of the compound-interest calculator, newest first: open one in
// detail, turn it into a plan, delete it, or clear them all.
AppPage {
    id: page

    readonly property alias historyModel: history
    readonly property color redAccent: "#FF5252"
    // Stored records, listed or not: clearing removes the unreadable ones too.
    readonly property int storedCount: history.count + history.unreadableCount

    title: Tr.historyTitle
    routePath: "/decision/history"
    appBarColor: Theme.surface

    HistoryListModel {
        id: history
        onLoaded: list.finishRefresh()
        onCleared: SnackBar.show(Tr.historyClearedToast)
        onWriteFailed: key => SnackBar.show(Tr.op.text(key))
    }
    Component.onCompleted: history.load()

    function openDetail(row) {
        if (page.stack)
            page.stack.pushPage(Qt.resolvedUrl("HistoryDetailPage.qml"),
                                Object.assign({routePath: "/decision/history/detail"}, history.detailOf(row)));
    }
    function convertToPlan(row) {
        const url = AppContext.screenUrl("AddPlanPage");
        if (page.stack && url.length > 0)
            page.stack.pushPage(url, history.planSeed(row));
    }
    function clearAll() {
        Dialogs.confirm(page, {title: Tr.clearHistoryDialogTitle, message: Tr.op.clearHistoryDialogContent(page.storedCount),
                               confirmText: Tr.confirmClear, destructive: true}).then(ok => {
            if (ok)
                history.clearAll();
        });
    }

    appBarActions: [
        IconButton {
            objectName: "clearHistoryButton"
            visible: page.storedCount > 0
            name: "delete_sweep"
            color: page.redAccent
            toolTip: Tr.clearHistory
            onClicked: page.clearAll()
        }
    ]

    AppBusyIndicator {
        anchors.centerIn: parent
        running: history.loading
    }
    AppErrorState {
        objectName: "historyError"
        anchors.centerIn: parent
        visible: !history.loading && history.error
        onRetry: history.load()
    }
    AppText {
        id: unreadableNotice
        objectName: "historyUnreadable"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        visible: !history.loading && !history.error && history.unreadableCount > 0
        text: Tr.op.historyUnreadableRows(history.unreadableCount)
        horizontalAlignment: Text.AlignHCenter
        size: 13
        color: page.redAccent
        wrapMode: Text.Wrap
    }
    Column {
        objectName: "historyEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !history.loading && !history.error && history.count === 0
        spacing: 12
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "history"
            size: 72
            color: Qt.alpha(Theme.text, 0.25)
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.historyEmpty
            size: 16
            color: Qt.alpha(Theme.text, 0.6)
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: Tr.historyEmptyDesc
            size: 13
            color: Qt.alpha(Theme.text, 0.4)
            wrapMode: Text.Wrap
        }
    }

    PullToRefreshList {
        id: list
        objectName: "historyList"
        anchors.top: unreadableNotice.visible ? unreadableNotice.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !history.loading && !history.error && history.count > 0
        model: history
        topMargin: 12
        bottomMargin: 40
        spacing: 12
        onRefreshRequested: history.load()

        delegate: Item {
            id: entry
            required property int index
            required property var timestamp
            required property string dateText
            required property var periodsNeeded
            required property bool rateIsMonthly
            required property bool contributionIsMonthly
            required property bool targetIsWan
            required property string initialText
            required property string contributionText
            required property string rateText
            required property string targetText
            required property string principalText
            required property string interestText
            required property string finalText
            readonly property string periodUnit: rateIsMonthly ? Tr.unitMonths : Tr.unitYears

            width: ListView.view.width
            height: slidable.height

            SlidableListItem {
                id: slidable
                objectName: "historyCard"
                x: Math.max(16, (parent.width - 760) / 2)
                width: Math.min(parent.width - 32, 760)
                actions: [
                    SwipeAction {
                        icon: "playlist_add"
                        label: Tr.swipeConvertToPlan
                        color: Theme.primary
                        onTriggered: page.convertToPlan(entry.index)
                    },
                    SwipeAction {
                        icon: "delete"
                        label: Tr.swipeDelete
                        color: page.redAccent
                        onTriggered: history.deleteRecord(entry.timestamp)
                    }
                ]

                SoftCard {
                    width: slidable.width
                    implicitHeight: cardColumn.implicitHeight + topPadding + bottomPadding
                    padding: 16

                    Column {
                        id: cardColumn
                        width: parent.width
                        spacing: 12

                        Item {
                            width: parent.width
                            height: Math.max(dateLabel.implicitHeight, periodsLabel.implicitHeight)
                            AppText {
                                id: dateLabel
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - periodsLabel.width - 12)
                                text: entry.dateText
                                size: 12.5
                                color: Qt.alpha(Theme.text, 0.5)
                                elide: Text.ElideRight
                            }
                            AppText {
                                id: periodsLabel
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width * 0.5)
                                text: entry.periodsNeeded + entry.periodUnit
                                size: 16
                                font.weight: Font.Bold
                                color: Theme.primary
                                elide: Text.ElideRight
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: [
                                    {label: Tr.paramInitial, value: entry.initialText},
                                    {label: entry.contributionIsMonthly ? Tr.paramMonthlyContribution
                                                                        : Tr.paramYearlyContribution,
                                     value: entry.contributionText},
                                    {label: entry.rateIsMonthly ? Tr.paramMonthlyRate : Tr.paramYearlyRate,
                                     value: entry.rateText},
                                    {label: Tr.paramTarget,
                                     value: entry.targetText + (entry.targetIsWan ? Tr.unitWanShort : "")}
                                ]
                                delegate: HistoryParam {
                                    required property var modelData
                                    width: (cardColumn.width - 8) / 2
                                    label: modelData.label
                                    value: modelData.value
                                }
                            }
                        }
                        SoftCard {
                            width: parent.width
                            isInset: true
                            borderRadius: 12
                            padding: 10
                            implicitHeight: statsRow.implicitHeight + topPadding + bottomPadding
                            Row {
                                id: statsRow
                                width: parent.width
                                HistoryStat {
                                    width: parent.width / 3
                                    label: Tr.statPrincipalShort
                                    value: entry.principalText
                                }
                                HistoryStat {
                                    width: parent.width / 3
                                    label: Tr.statInterestShort
                                    value: entry.interestText
                                    valueColor: Theme.accentText
                                }
                                HistoryStat {
                                    width: parent.width / 3
                                    label: Tr.statTotalShort
                                    value: entry.finalText
                                    valueColor: Theme.primary
                                }
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.openDetail(entry.index)
                    }
                }
            }
        }
    }
}
