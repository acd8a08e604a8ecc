import QtQuick
import Tarnu.Ui
import Tarnu.App

// The long position whose stop costs a fixed share of the capital: shares, position
// value, the amount at risk and the share the rounded-down position really risks.
CalculatorFrame {
    id: page

    readonly property var results: sizing.results

    title: Tr.frTitle
    routePath: "/decision/fixed-risk"
    model: FixedRiskModel { id: sizing }
    explanationTitle: Tr.frExplanationTitle
    explanationBlocks: [
        {kind: "paragraph", key: "fr_explanationDesc"},
        {kind: "chip", key: "fr_formulaTitle", fullWidth: true},
        {kind: "tinted", key: "fr_formula1"},
        {kind: "tinted", key: "fr_formula2"},
        {kind: "tinted", key: "fr_formula3"},
        {kind: "tinted", key: "fr_example"},
        {kind: "pair", left: {key: "fr_pros", fill: "#69F0AE"}, right: {key: "fr_cons", fill: "#FF9800"}}
    ]

    RegularExpressionValidator {
        id: decimals
        regularExpression: /^\d*\.?\d*$/
    }

    Repeater {
        model: [
            {label: Tr.frTotalCapital, hint: Tr.frTotalCapitalHint, unit: Tr.frUnitYuan},
            {label: Tr.frEntryPrice, hint: Tr.frEntryPriceHint, unit: Tr.frUnitYuan},
            {label: Tr.frStopLoss, hint: Tr.frStopLossHint, unit: Tr.frUnitYuan},
            {label: Tr.frRiskPercent, hint: Tr.frRiskPercentHint, unit: Tr.scUnitPercent}
        ]
        delegate: CalcField {
            required property var modelData
            required property int index
            width: parent.width
            label: modelData.label
            hint: modelData.hint
            unit: modelData.unit
            validator: decimals
            value: sizing.fields[index]
            onEdited: text => sizing.setField(index, text)
        }
    }

    resultContent: SoftCard {
        objectName: "resultCard"
        width: parent.width
        implicitHeight: body.implicitHeight + topPadding + bottomPadding
        Column {
            id: body
            width: parent.width
            spacing: 16
            AppText {
                width: parent.width
                text: Tr.frResultTitle
                size: 17
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            CalcResultPair {
                width: parent.width
                CalcResultItem {
                    width: parent.width / 2
                    caption: Tr.frPositionSize
                    value: (page.results.sharesText || "--") + " " + Tr.frUnitShares
                    valueSize: 20
                }
                CalcResultItem {
                    width: parent.width / 2
                    caption: Tr.frPositionValue
                    value: CalcFormat.fixed(page.results.positionValue, 2) + " " + Tr.frUnitYuan
                    valueSize: 20
                }
            }
            CalcResultPair {
                width: parent.width
                CalcResultItem {
                    width: parent.width / 2
                    caption: Tr.frRiskAmount
                    value: CalcFormat.fixed(page.results.riskAmount, 2) + " " + Tr.frUnitYuan
                    valueSize: 20
                }
                CalcResultItem {
                    width: parent.width / 2
                    caption: "实际风险占比"
                    value: CalcFormat.fixed(page.results.actualRiskPct, 2) + "%"
                    valueSize: 20
                }
            }
        }
    }
}
