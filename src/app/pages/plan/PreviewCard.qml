import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// What the inputs come to: the periods needed (with years and months for monthly
// periods) and the principal, interest and final amount.
SoftCard {
    id: card

    required property AddPlanPageModel model

    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 14

        RowLayout {
            spacing: 8
            Icon {
                name: "insights"
                size: 20
                color: Theme.primary
            }
            AppText {
                text: Tr.labelPreviewResult
                size: 16
                font.weight: Font.Bold
            }
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            text: Tr.labelExpectedDuration
            size: 13
            color: Qt.alpha(Theme.text, 0.6)
        }
        Row {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            AppText {
                id: periods
                objectName: "previewPeriods"
                text: String(card.model.periodsNeeded)
                size: 40
                font.weight: Font.Bold
                color: Theme.primaryText
            }
            Column {
                // The unit stands on the number's baseline; the subtitle hangs below it.
                y: periods.baselineOffset - unitText.baselineOffset
                AppText {
                    id: unitText
                    text: card.model.periodUnit
                    size: 16
                    font.weight: Font.DemiBold
                }
                AppText {
                    id: subtitle
                    objectName: "previewSubtitle"
                    visible: card.model.periodSubtitle.length > 0
                    text: card.model.periodSubtitle
                    size: 11.5
                    color: Qt.alpha(Theme.text, 0.5)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            PreviewStat {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: Tr.statCumulativePrincipal
                value: card.model.totalPrincipalText
                valueColor: Theme.text
            }
            Rectangle { implicitWidth: 1; implicitHeight: 44; color: Qt.alpha(Theme.shadowDark, 0.3) }
            PreviewStat {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: Tr.statCumulativeInterest
                value: card.model.totalInterestText
                // The pale accents (light teal on white) read only as darkened text.
                valueColor: Theme.accentText
            }
            Rectangle { implicitWidth: 1; implicitHeight: 44; color: Qt.alpha(Theme.shadowDark, 0.3) }
            PreviewStat {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: Tr.statFinalAmount
                value: card.model.finalAmountText
                valueColor: Theme.primaryText
            }
        }
    }

    component PreviewStat: Column {
        property string label
        property string value
        property color valueColor
        spacing: 6
        AppText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: parent.label
            size: 12
            color: Qt.alpha(Theme.text, 0.6)
            elide: Text.ElideRight
        }
        AppText {
            objectName: "previewValue"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: parent.value
            size: 16
            font.weight: Font.Bold
            color: parent.valueColor
            elide: Text.ElideRight
        }
    }
}
