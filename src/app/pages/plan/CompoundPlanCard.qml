import QtQuick
import Tarnu.Ui

// One plan in the list: status, name and progress badge, the progress bar, completion
// and creation date, the four inputs and the money reached so far. A tap opens it.
SoftCard {
    id: plan

    // The row of CompoundPlanListModel.
    required property var card
    readonly property color statusColor: card.completed ? Theme.accent : Theme.primary
    signal clicked

    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    Column {
        id: column
        width: parent.width
        spacing: 12

        Row {
            width: parent.width
            spacing: 8
            Icon {
                visible: plan.card.pinned
                anchors.verticalCenter: parent.verticalCenter
                name: "push_pin"
                size: 18
                color: "#FF9100"
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: plan.card.completed ? "check_circle" : "flag_circle"
                size: 22
                color: plan.statusColor
            }
            AppText {
                objectName: "planName"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - badge.width - parent.spacing
                text: plan.card.name
                size: 16
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Rectangle {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(progressLabel.implicitWidth + 20, plan.width * 0.45)
                height: 26
                radius: 13
                color: Qt.alpha(plan.statusColor, 0.12)
                AppText {
                    id: progressLabel
                    objectName: "planProgress"
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 20)
                    text: plan.card.progressText
                    size: 12.5
                    font.weight: Font.Bold
                    color: plan.statusColor
                    elide: Text.ElideRight
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 8
            radius: 4
            color: Qt.alpha(Theme.shadowDark, 0.2)
            Rectangle {
                width: parent.width * plan.card.progress
                height: parent.height
                radius: 4
                color: plan.statusColor
            }
        }

        Item {
            width: parent.width
            height: completion.implicitHeight
            AppText {
                id: completion
                width: parent.width / 2 - 4
                text: Tr.labelCompletionRate + " " + plan.card.completionText
                size: 12.5
                color: Qt.alpha(Theme.text, 0.6)
                elide: Text.ElideRight
            }
            AppText {
                anchors.right: parent.right
                width: parent.width / 2 - 4
                horizontalAlignment: Text.AlignRight
                text: Tr.labelCreatedAtPrefix + " " + plan.card.createdText
                size: 12.5
                color: Qt.alpha(Theme.text, 0.6)
                elide: Text.ElideRight
            }
        }

        Flow {
            width: parent.width
            // 16 px between items, lines 8 px apart.
            Repeater {
                model: [
                    {label: Tr.paramTarget, value: plan.card.targetText},
                    {label: Tr.paramInitial, value: plan.card.initialText},
                    {label: plan.card.contributionLabel, value: plan.card.contributionText},
                    {label: plan.card.rateLabel, value: plan.card.rateText}
                ]
                delegate: CompoundPlanParam {
                    required property var modelData
                    rightPadding: 16
                    bottomPadding: 8
                    maximumWidth: column.width
                    label: modelData.label
                    value: modelData.value
                }
            }
        }

        PlanFigurePanel {
            width: parent.width
            figures: [
                {label: Tr.labelInvested, value: plan.card.investedText, color: Theme.text},
                {label: Tr.statCumulativeInterest, value: plan.card.earnedText, color: Theme.accentText},
                {label: Tr.labelCurrentBalance, value: plan.card.balanceText, color: Theme.primary}
            ]
        }
    }

    MouseArea {
        parent: plan
        anchors.fill: parent
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: plan.clicked()
    }
}
