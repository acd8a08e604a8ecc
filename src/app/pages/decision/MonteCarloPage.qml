import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// The spread of outcomes of a sum invested for some years: five percentiles and the
// mean of simulated paths. The simulation runs off the UI thread with a progress bar;
// leaving the screen cancels it.
CalculatorFrame {
    id: page

    readonly property var results: simulation.results

    title: Tr.toolMonteCarlo
    routePath: "/decision/monte-carlo"
    model: MonteCarloModel { id: simulation }
    showResults: simulation.hasResult || simulation.running
    explanationTitle: Tr.mcExplanationTitle
    explanationBlocks: [
        {kind: "paragraph", key: "mc_desc"},
        {kind: "chip", key: "mcKeyConclusions"},
        {kind: "tinted", key: "mc_outputs"},
        {kind: "chip", key: "mcPracticalScenario"},
        {kind: "tinted", key: "mc_scenario"}
    ]

    function amount(value) {
        return CalcFormat.fixed(value, 0) + Tr.mcUnitYuan;
    }

    RegularExpressionValidator {
        id: decimals
        regularExpression: /^\d*\.?\d*$/
    }

    Repeater {
        model: [
            {label: Tr.mcInitialCapital, hint: Tr.mcInitialCapitalHint, unit: Tr.mcUnitYuan, decimal: true},
            {label: Tr.mcExpectedReturn, hint: Tr.mcExpectedReturnHint, unit: Tr.mvUnitPercent, decimal: true},
            {label: Tr.mcVolatility, hint: Tr.mcVolatilityHint, unit: Tr.mvUnitPercent, decimal: true},
            {label: Tr.mcYears, hint: Tr.mcYearsHint, unit: "", decimal: false},
            {label: Tr.mcSimulations, hint: Tr.mcSimulationsHint, unit: "", decimal: false}
        ]
        delegate: CalcField {
            required property var modelData
            required property int index
            width: parent.width
            label: modelData.label
            hint: modelData.hint
            unit: modelData.unit
            validator: decimals
            inputMethodHints: modelData.decimal ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly
            value: simulation.fields[index]
            onEdited: text => simulation.setField(index, text)
        }
    }

    resultContent: [
        // Under the buttons while a run is going; the earlier result stays below it.
        Item {
            objectName: "progressRow"
            visible: simulation.running
            width: parent.width
            height: 24
            ProgressBar {
                id: progressBar
                anchors.left: parent.left
                anchors.right: percentText.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                from: 0
                to: 1
                value: simulation.progress
                background: Rectangle {
                    implicitHeight: 8
                    radius: 4
                    color: Qt.alpha(Theme.text, 0.1)
                }
                contentItem: Item {
                    implicitHeight: 8
                    Rectangle {
                        width: progressBar.visualPosition * parent.width
                        height: parent.height
                        radius: 4
                        color: Theme.primary
                    }
                }
            }
            AppText {
                id: percentText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: CalcFormat.percent(simulation.progress, 0)
                size: 13
                color: Qt.alpha(Theme.text, 0.6)
            }
        },
        SoftCard {
            objectName: "resultCard"
            visible: simulation.hasResult
            width: parent.width
            implicitHeight: body.implicitHeight + topPadding + bottomPadding
            Column {
                id: body
                width: parent.width
                Repeater {
                    model: [
                        {label: Tr.mcPct5, value: page.results.p5},
                        {label: Tr.mcPct25, value: page.results.p25},
                        {label: Tr.mcMedian, value: page.results.median, highlight: true},
                        {label: Tr.mcAvg, value: page.results.mean},
                        {label: Tr.mcPct75, value: page.results.p75},
                        {label: Tr.mcPct95, value: page.results.p95}
                    ]
                    delegate: Column {
                        required property var modelData
                        required property int index
                        width: body.width
                        CalcResultLine {
                            width: parent.width
                            label: modelData.label
                            value: page.amount(modelData.value)
                            highlight: !!modelData.highlight
                            valueColor: modelData.highlight ? Theme.primary : Theme.text
                        }
                        Rectangle {
                            visible: index < 5
                            width: parent.width
                            height: 0.5
                            color: Qt.alpha(Theme.shadowDark, 0.5)
                        }
                    }
                }
            }
        }
    ]
}
