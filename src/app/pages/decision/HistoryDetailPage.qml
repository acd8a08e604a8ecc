import QtQuick
import Tarnu.Ui
import Tarnu.App

// One saved run: its date, parameters and totals, and its period table. It shows the
// record it was opened with and reads nothing.
AppPage {
    id: page

    property var record
    property string dateText
    property var periodRecords: []
    property int periodCount: 0
    readonly property bool monthly: !!record && record.rateIsMonthly
    readonly property string periodUnit: monthly ? Tr.unitMonths : Tr.unitYears

    title: Tr.historyDetailTitle
    appBarColor: Theme.surface

    Column {
        id: top
        x: Math.max(16, (parent.width - 760) / 2)
        y: 16
        width: Math.min(parent.width - 32, 760)
        spacing: 16

        SoftCard {
            width: parent.width
            implicitHeight: summary.implicitHeight + topPadding + bottomPadding
            padding: 16
            Column {
                id: summary
                width: parent.width
                spacing: 12
                Item {
                    width: parent.width
                    height: Math.max(dateRow.height, pill.height)
                    Row {
                        id: dateRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "schedule"
                            size: 16
                            color: Qt.alpha(Theme.text, 0.5)
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.dateText
                            size: 13
                            color: Qt.alpha(Theme.text, 0.6)
                        }
                    }
                    Rectangle {
                        id: pill
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(pillText.implicitWidth + 20, parent.width - dateRow.width - 12)
                        height: pillText.implicitHeight + 8
                        radius: height / 2
                        color: Qt.alpha(Theme.primary, 0.14)
                        AppText {
                            id: pillText
                            objectName: "periodsReached"
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 20)
                            text: page.record ? Tr.op.labelTotalPeriodsReached(page.record.periodsNeeded, page.periodUnit) : ""
                            size: 13
                            font.weight: Font.DemiBold
                            color: Theme.primary
                            elide: Text.ElideRight
                        }
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: page.record ? [
                            {label: Tr.labelInitialPrincipal, value: NeumorphicStyles.formatNumber(page.record.initialAmount)},
                            {label: page.record.contributionIsMonthly ? Tr.paramMonthlyContribution : Tr.paramYearlyContribution,
                             value: NeumorphicStyles.formatNumber(page.record.contribution)},
                            {label: page.monthly ? Tr.paramMonthlyRate : Tr.paramYearlyRate,
                             value: NeumorphicStyles.fixed2(page.record.rate) + "%"},
                            {label: Tr.labelTargetAmount,
                             value: page.record.targetIsWan ? CalcFormat.fixed(page.record.targetAmount, 0) + Tr.unitWanShort
                                                            : NeumorphicStyles.formatNumber(page.record.targetAmount)}
                        ] : []
                        delegate: HistoryParam {
                            required property var modelData
                            width: (summary.width - 8) / 2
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
                    implicitHeight: stats.implicitHeight + topPadding + bottomPadding
                    Row {
                        id: stats
                        width: parent.width
                        HistoryStat {
                            width: parent.width / 3
                            label: Tr.statCumulativePrincipal
                            value: page.record ? NeumorphicStyles.formatNumber(page.record.totalPrincipal) : "--"
                        }
                        HistoryStat {
                            width: parent.width / 3
                            label: Tr.statCumulativeInterest
                            value: page.record ? NeumorphicStyles.formatNumber(page.record.totalInterest) : "--"
                            valueColor: Theme.accentText
                        }
                        HistoryStat {
                            width: parent.width / 3
                            label: Tr.statFinalAmount
                            value: page.record ? NeumorphicStyles.formatNumber(page.record.finalAmount) : "--"
                            valueColor: Theme.primary
                        }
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
                objectName: "tableHeading"
                anchors.verticalCenter: parent.verticalCenter
                text: Tr.op.labelDetailTableWithCount(page.periodCount, page.periodUnit)
                size: 15
                font.weight: Font.Bold
            }
        }
    }
    PeriodTable {
        id: table
        objectName: "detailTable"
        x: top.x
        y: top.y + top.height + 12
        width: top.width
        height: Math.max(120, parent.height - y - footer.height - 24)
        records: page.periodRecords
        periodLabel: page.monthly ? Tr.unitMonth : Tr.unitYear
        showSigns: false
        showCard: true
    }
    AppText {
        id: footer
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        text: Tr.footerGoalReached
        size: 12.5
        color: Qt.alpha(Theme.text, 0.45)
    }
}
