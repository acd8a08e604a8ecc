import QtQuick
import Tarnu.Ui
import Tarnu.App

// The weights at which two assets carry equal shares of the portfolio's risk.
CalculatorFrame {
    id: page

    readonly property var results: parity.results

    title: Tr.riskParityTitle
    routePath: "/decision/risk-parity"
    model: RiskParityModel { id: parity }
    gapWithoutResult: true
    explanationTitle: Tr.rpExplanationTitle
    explanationBlocks: [
        {kind: "paragraph", key: "rp_desc"},
        {kind: "chip", key: "rpWorkingPrinciple", fullWidth: true},
        {kind: "paragraph", key: "rpPrincipleDesc"},
        {kind: "tinted", key: "rp_formula"},
        {kind: "accent", key: "rp_advantage", color: "#009688", textColor: Theme.dark ? "#4DB6AC" : "#00695C"},
        {kind: "tinted", key: "rp_compare"}
    ]

    RegularExpressionValidator {
        id: unsignedDecimals
        regularExpression: /^\d*\.?\d*$/
    }
    RegularExpressionValidator {
        id: signedDecimals
        regularExpression: /^-?\d*\.?\d*$/
    }

    Repeater {
        model: [Tr.mvVolatility + " 1", Tr.mvVolatility + " 2"]
        delegate: CalcField {
            required property string modelData
            required property int index
            width: parent.width
            label: modelData
            hint: Tr.mvVolatility
            unit: Tr.mvUnitPercent
            validator: unsignedDecimals
            inputMethodHints: Qt.ImhDigitsOnly
            value: parity.fields[index]
            onEdited: text => parity.setField(index, text)
        }
    }
    CalcField {
        width: parent.width
        label: Tr.mvCorrelation
        hint: "(-1 ~ 1)"
        validator: signedDecimals
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        value: parity.fields[2]
        onEdited: text => parity.setField(2, text)
    }

    resultContent: SoftCard {
        objectName: "resultCard"
        width: parent.width
        implicitHeight: body.implicitHeight + topPadding + bottomPadding
        Column {
            id: body
            width: parent.width
            spacing: 4
            AppText {
                width: parent.width
                text: Tr.mvRpWeights
                size: 16
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            CalcResultLine {
                width: parent.width
                label: Tr.rpAsset1
                value: CalcFormat.percent(page.results.weight1, 1)
            }
            CalcResultLine {
                width: parent.width
                label: Tr.rpAsset2
                value: CalcFormat.percent(page.results.weight2, 1)
            }
            AppText {
                width: parent.width
                topPadding: 8
                text: Tr.rpRiskContribution
                size: 14.5
                font.weight: Font.DemiBold
                color: Qt.alpha(Theme.text, 0.8)
                wrapMode: Text.Wrap
            }
            CalcResultLine {
                width: parent.width
                label: Tr.rpAsset1
                value: CalcFormat.percent(page.results.riskContribution1 / 100, 1)
            }
            CalcResultLine {
                width: parent.width
                label: Tr.rpAsset2
                value: CalcFormat.percent(page.results.riskContribution2 / 100, 1)
            }
        }
    }
}
