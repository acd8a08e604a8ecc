import QtQuick
import Tarnu.Ui
import Tarnu.App

// The minimum-variance weights of two assets, with the return and volatility of the
// portfolio so weighted.
CalculatorFrame {
    id: page

    readonly property var results: weights.results

    title: Tr.toolMeanVariance
    routePath: "/decision/mean-variance"
    model: MeanVarianceModel { id: weights }
    gapWithoutResult: true
    explanationTitle: Tr.mvExplanationTitle
    explanationBlocks: [
        {kind: "chip", key: "mv_mptTitle"},
        {kind: "paragraph", key: "mv_mptDesc"},
        {kind: "tinted", key: "mv_mptLimit"}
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
        model: [
            {label: Tr.mvExpectedReturn + " 1", hint: Tr.mvExpectedReturn},
            {label: Tr.mvVolatility + " 1", hint: Tr.mvVolatility},
            {label: Tr.mvExpectedReturn + " 2", hint: Tr.mvExpectedReturn},
            {label: Tr.mvVolatility + " 2", hint: Tr.mvVolatility}
        ]
        delegate: CalcField {
            required property var modelData
            required property int index
            width: parent.width
            label: modelData.label
            hint: modelData.hint
            unit: Tr.mvUnitPercent
            validator: unsignedDecimals
            inputMethodHints: Qt.ImhDigitsOnly
            value: weights.fields[index]
            onEdited: text => weights.setField(index, text)
        }
    }
    CalcField {
        width: parent.width
        label: Tr.mvCorrelation
        hint: "(-1 ~ 1)"
        validator: signedDecimals
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        value: weights.fields[4]
        onEdited: text => weights.setField(4, text)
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
                text: Tr.mvMvWeights
                size: 16
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            CalcResultLine {
                width: parent.width
                label: "资产 1"
                value: CalcFormat.percent(page.results.weight1, 1)
            }
            CalcResultLine {
                width: parent.width
                label: "资产 2"
                value: CalcFormat.percent(page.results.weight2, 1)
            }
            AppText {
                width: parent.width
                topPadding: 8
                text: Tr.mvPortfolioReturn
                size: 16
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            CalcResultLine {
                width: parent.width
                label: Tr.mvPortfolioReturn
                value: CalcFormat.percent(page.results.portfolioReturn, 1)
            }
            CalcResultLine {
                width: parent.width
                label: Tr.mvPortfolioVol
                value: CalcFormat.percent(page.results.portfolioVolatility, 1)
            }
        }
    }
}
