import QtQuick
import Tarnu.Ui
import Tarnu.App

// The Kelly fraction of a simple bet from its odds and the win and loss probabilities,
// with full, half and quarter Kelly stakes.
CalculatorFrame {
    id: page

    readonly property color redAccent: "#FF5252"
    readonly property var results: kelly.results
    readonly property real fraction: kelly.results.fraction !== undefined ? kelly.results.fraction : 0
    readonly property real stake: fraction > 0 ? fraction : 0

    title: Tr.kellyCalculatorTitle
    routePath: "/decision/kelly"
    model: KellyCalculatorModel { id: kelly }
    calculateText: Tr.kellyBtnCalculate
    resetText: Tr.kellyBtnReset
    explanationTitle: Tr.kellyExplanation
    explanationBlocks: [
        {kind: "paragraph", key: "kellyIntro"},
        {kind: "tinted", key: "kellyFormulaText"},
        {kind: "tinted", key: "kellyFormulaMeaning"}
    ]

    RegularExpressionValidator {
        id: decimals
        regularExpression: /^\d*\.?\d*$/
    }

    CalcField {
        objectName: "oddsField"
        width: parent.width
        label: Tr.kellyOddsB
        hint: Tr.kellyOddsBHint
        unit: ":1"
        validator: decimals
        value: kelly.fields[KellyCalculatorModel.Odds]
        onEdited: text => kelly.setField(KellyCalculatorModel.Odds, text)
    }
    CalcField {
        objectName: "winField"
        width: parent.width
        label: Tr.kellyWinProbP
        hint: Tr.kellyWinProbPHint
        unit: Tr.kellyUnitPercent
        validator: decimals
        value: kelly.fields[KellyCalculatorModel.Win]
        onEdited: text => kelly.setField(KellyCalculatorModel.Win, text)
        onFocused: kelly.fieldFocused(KellyCalculatorModel.Win)
    }
    CalcField {
        objectName: "lossField"
        width: parent.width
        label: Tr.kellyLoseProbQ
        hint: Tr.kellyLoseProbQHint
        unit: Tr.kellyUnitPercent
        validator: decimals
        value: kelly.fields[KellyCalculatorModel.Loss]
        onEdited: text => kelly.setField(KellyCalculatorModel.Loss, text)
        onFocused: kelly.fieldFocused(KellyCalculatorModel.Loss)
    }

    resultContent: [
        SoftCard {
            objectName: "resultCard"
            width: parent.width
            implicitHeight: resultBody.implicitHeight + topPadding + bottomPadding
            Column {
                id: resultBody
                width: parent.width
                spacing: 16
                CalcResultPair {
                    width: parent.width
                    CalcResultItem {
                        width: parent.width / 2
                        caption: Tr.kellyFraction
                        value: CalcFormat.percent(page.results.fraction, 2)
                        valueColor: page.fraction <= 0 ? page.redAccent : Theme.primary
                    }
                    CalcResultItem {
                        width: parent.width / 2
                        caption: Tr.kellyOddsB
                        value: CalcFormat.fixed(page.results.odds, 2) + " : 1"
                        bold: false
                    }
                }
                Rectangle {
                    objectName: "negativeWarning"
                    visible: page.fraction <= 0
                    width: parent.width
                    height: warningText.implicitHeight + 24
                    radius: 12
                    color: Qt.alpha(page.redAccent, 0.1)
                    border.width: 1
                    border.color: Qt.alpha(page.redAccent, 0.3)
                    AppText {
                        id: warningText
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: "⚠ 期望值为负，理论上不应下注。请重新评估你的策略。"
                        size: 14
                        lineHeightFactor: 1.5
                        color: page.redAccent
                        wrapMode: Text.Wrap
                    }
                }
            }
        },
        SoftCard {
            objectName: "positionCard"
            width: parent.width
            implicitHeight: positionBody.implicitHeight + topPadding + bottomPadding
            Column {
                id: positionBody
                width: parent.width
                spacing: 16
                AppText {
                    width: parent.width
                    text: Tr.kellySuggestedPosition
                    size: 17
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: [
                        {label: Tr.kellyFullKelly, share: page.stake, color: "#FF6E40"},
                        {label: Tr.kellyHalfKelly, share: page.stake / 2, color: Theme.primary},
                        {label: Tr.kellyQuarterKelly, share: page.stake / 4, color: "#009688"}
                    ]
                    delegate: Column {
                        required property var modelData
                        width: positionBody.width
                        spacing: 8
                        Item {
                            width: parent.width
                            height: Math.max(rowLabel.implicitHeight, rowValue.implicitHeight)
                            AppText {
                                id: rowLabel
                                width: parent.width - rowValue.width - 12
                                text: modelData.label
                                size: 14.5
                                elide: Text.ElideRight
                            }
                            AppText {
                                id: rowValue
                                objectName: "positionValue"
                                anchors.right: parent.right
                                text: CalcFormat.percent(modelData.share, 2)
                                size: 15
                                font.weight: Font.Bold
                                color: modelData.color
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 8
                            radius: 4
                            color: Qt.alpha(Theme.text, 0.08)
                            Rectangle {
                                objectName: "positionBar"
                                width: parent.width * Math.max(0, Math.min(1, modelData.share))
                                height: parent.height
                                radius: 4
                                color: modelData.color
                            }
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: noteText.implicitHeight + 24
                    radius: 12
                    color: Qt.alpha(Theme.primary, 0.1)
                    AppText {
                        id: noteText
                        x: 12
                        y: 12
                        width: parent.width - 24
                        text: Tr.kellyWarning
                        size: 13.5
                        lineHeightFactor: 1.5
                        color: Qt.alpha(Theme.text, 0.8)
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    ]
}
