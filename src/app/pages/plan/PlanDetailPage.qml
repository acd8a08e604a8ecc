import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One compound plan: status and progress, its inputs, the money reached and the
// plan's totals, and the schedule whose periods the user ticks off (each tick is
// stored at once). Every way of leaving returns whether a tick was changed.
AppPage {
    id: page

    // The PlanRecord to show.
    property var plan

    title: detail.name
    routePath: "/plan/detail"
    result: detail.changed

    readonly property alias detailModel: detail

    PlanDetailModel {
        id: detail
        plan: page.plan
        onMessage: text => SnackBar.show(text)
    }

    readonly property color statusColor: detail.fullyCompleted ? Theme.accent : Theme.primary

    // The schedule fills the height the summary leaves; on a low window or at the
    // largest font it keeps room for a few rows and the page scrolls instead.
    Flickable {
        id: scroller
        objectName: "planDetailScroller"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, content.implicitHeight - table.implicitHeight + table.Layout.minimumHeight)
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        clip: true

        ColumnLayout {
            id: content
            x: 20
            width: scroller.width - 40
            height: scroller.contentHeight
            spacing: 0

            SoftCard {
                objectName: "planSummary"
                Layout.fillWidth: true
                Layout.topMargin: 12
                implicitHeight: summary.implicitHeight + topPadding + bottomPadding
                Column {
                    id: summary
                    width: parent.width
                    spacing: 18

                    Row {
                        width: parent.width
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: detail.fullyCompleted ? "check_circle" : "flag_circle"
                            size: 22
                            color: page.statusColor
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - statusBadge.width - parent.spacing
                            text: Tr.labelCreatedAtPrefix + " " + detail.createdText
                            size: 13
                            color: Qt.alpha(Theme.text, 0.6)
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            id: statusBadge
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(statusLabel.implicitWidth + 20, page.width * 0.5)
                            height: 28
                            radius: 14
                            color: Qt.alpha(page.statusColor, 0.12)
                            AppText {
                                id: statusLabel
                                objectName: "planStatus"
                                anchors.centerIn: parent
                                width: Math.min(implicitWidth, parent.width - 20)
                                text: detail.statusText
                                size: 13
                                font.weight: Font.Bold
                                color: page.statusColor
                                elide: Text.ElideRight
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            width: parent.width
                            height: 10
                            radius: 5
                            color: Qt.alpha(Theme.shadowDark, 0.2)
                            Rectangle {
                                width: parent.width * detail.progress
                                height: parent.height
                                radius: 5
                                color: page.statusColor
                            }
                        }
                        AppText {
                            objectName: "planCompletion"
                            text: Tr.labelCompletionRate + " " + detail.completionText
                            size: 13
                            color: Qt.alpha(Theme.text, 0.6)
                        }
                    }

                    Flow {
                        width: parent.width
                        Repeater {
                            model: [
                                {label: Tr.labelInitialPrincipal, value: detail.initialText},
                                {label: detail.contributionLabel, value: detail.contributionText},
                                {label: detail.rateLabel, value: detail.rateText},
                                {label: Tr.labelTargetAmount, value: detail.targetText}
                            ]
                            delegate: CompoundPlanParam {
                                required property var modelData
                                rightPadding: 18
                                bottomPadding: 10
                                maximumWidth: summary.width
                                size: 13
                                label: modelData.label
                                value: modelData.value
                            }
                        }
                    }

                    Column {
                        width: parent.width
                        spacing: 8
                        PlanFigurePanel {
                            objectName: "planReached"
                            width: parent.width
                            valueSize: 16
                            figures: [
                                {label: Tr.labelInvested, value: detail.investedText, color: Theme.text},
                                {label: Tr.statCumulativeInterest, value: detail.earnedText, color: Theme.accentText},
                                {label: Tr.labelCurrentBalance, value: detail.balanceText, color: Theme.primary}
                            ]
                        }
                        PlanFigurePanel {
                            objectName: "planTotals"
                            width: parent.width
                            valueSize: 14
                            figures: [
                                {label: Tr.labelPlanPrincipal, value: detail.totalPrincipalText,
                                 color: Qt.alpha(Theme.text, 0.7)},
                                // Told apart from what is reached by their size: a faded
                                // accent would not read on the pale themes.
                                {label: Tr.labelPlanInterest, value: detail.totalInterestText,
                                 color: Theme.accentText},
                                {label: Tr.labelTargetTotal, value: detail.finalAmountText,
                                 color: Theme.primary}
                            ]
                        }
                    }
                }
            }

            Row {
                Layout.topMargin: 20
                spacing: 8
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 4
                    height: 16
                    radius: 2
                    color: Theme.primary
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.labelExecutionDetail
                    size: 15
                    font.weight: Font.Bold
                }
            }

            PlanPeriodTable {
                id: table
                objectName: "planTable"
                Layout.topMargin: 12
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: Math.min(implicitHeight, headerHeight + 1 + rowHeight * 4 + 2 * cardPadding)
                records: detail.records
                periodLabel: detail.periodLabel
                completedPeriods: detail.completedPeriods
                onCompletedChanged: periods => detail.setCompletedPeriods(periods)
            }

            AppText {
                objectName: "planFooter"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                Layout.bottomMargin: 16
                text: detail.fullyCompleted ? Tr.footerAllPeriodsDone : Tr.footerCheckCompletedPeriods
                size: 12
                color: Qt.alpha(Theme.text, 0.35)
            }
        }
    }
}
