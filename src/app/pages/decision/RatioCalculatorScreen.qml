import QtQuick
import Tarnu.Ui
import Tarnu.App

// The Sharpe, the Calmar and the combined screen: the fields the ratio needs, the
// ratio (or both) judged against its threshold, and the explanation.
CalculatorFrame {
    id: page

    property int kind: RatioCalculatorModel.Sharpe
    readonly property bool showsSharpe: kind !== RatioCalculatorModel.Calmar
    readonly property bool showsCalmar: kind !== RatioCalculatorModel.Sharpe
    readonly property var results: ratios.results
    readonly property color redAccent: "#FF5252"
    readonly property color green: "#4CAF50"
    readonly property color orange: "#FF9800"
    readonly property var sharpeBlocks: [
        {kind: "chip", key: "sc_sharpeTitle"},
        {kind: "paragraph", key: "sc_sharpeDesc"},
        {kind: "tinted", key: "sc_sharpeFormula"},
        {kind: "tinted", key: "sc_sharpeNotes"}
    ]
    readonly property var calmarBlocks: [
        {kind: "chip", key: "sc_calmarTitle"},
        {kind: "paragraph", key: "sc_calmarDesc"},
        {kind: "tinted", key: "sc_calmarFormula"},
        {kind: "tinted", key: "sc_calmarNotes"}
    ]

    model: RatioCalculatorModel {
        id: ratios
        kind: page.kind
    }
    explanationTitle: Tr.scExplanationTitle
    explanationBlocks: kind === RatioCalculatorModel.Sharpe ? sharpeBlocks
                     : kind === RatioCalculatorModel.Calmar ? calmarBlocks
                     : sharpeBlocks.concat(calmarBlocks, [{kind: "chip", key: "sc_diffTitle"},
                                                          {kind: "tinted", key: "sc_diffDesc"}])
    explanationChipTextColor: kind === RatioCalculatorModel.Combined ? Theme.text : Theme.primary

    RegularExpressionValidator {
        id: decimals
        regularExpression: /^\d*\.?\d*$/
    }

    CalcField {
        width: parent.width
        label: Tr.scAnnualReturn
        hint: Tr.scAnnualReturnHint
        unit: Tr.scUnitPercent
        validator: decimals
        value: ratios.fields[RatioCalculatorModel.Return]
        onEdited: text => ratios.setField(RatioCalculatorModel.Return, text)
    }
    CalcField {
        visible: page.showsSharpe
        width: parent.width
        label: Tr.scRiskFreeRate
        hint: Tr.scRiskFreeRateHint
        unit: Tr.scUnitPercent
        validator: decimals
        value: ratios.fields[RatioCalculatorModel.RiskFree]
        onEdited: text => ratios.setField(RatioCalculatorModel.RiskFree, text)
    }
    CalcField {
        visible: page.showsSharpe
        width: parent.width
        label: Tr.scAnnualVol
        hint: Tr.scAnnualVolHint
        unit: Tr.scUnitPercent
        validator: decimals
        value: ratios.fields[RatioCalculatorModel.Volatility]
        onEdited: text => ratios.setField(RatioCalculatorModel.Volatility, text)
    }
    CalcField {
        visible: page.showsCalmar
        width: parent.width
        label: Tr.scMaxDrawdown
        hint: Tr.scMaxDrawdownHint
        unit: Tr.scUnitPercent
        validator: decimals
        value: ratios.fields[RatioCalculatorModel.Drawdown]
        onEdited: text => ratios.setField(RatioCalculatorModel.Drawdown, text)
    }

    resultContent: SoftCard {
        objectName: "resultCard"
        width: parent.width
        implicitHeight: body.implicitHeight + topPadding + bottomPadding

        Column {
            id: body
            width: parent.width
            spacing: 16

            CalcResultItem {
                visible: page.kind === RatioCalculatorModel.Sharpe
                width: parent.width
                caption: Tr.scSharpeRatio
                value: CalcFormat.fixed(page.results.sharpe, 2)
                valueColor: page.results.sharpeGood ? Theme.primary : page.redAccent
            }
            CalcResultItem {
                visible: page.kind === RatioCalculatorModel.Calmar
                width: parent.width
                caption: Tr.scCalmarRatio
                value: CalcFormat.fixed(page.results.calmar, 2)
                valueColor: page.results.calmarGood ? page.green : page.redAccent
            }
            CalcResultPair {
                visible: page.kind === RatioCalculatorModel.Combined
                width: parent.width
                CalcResultItem {
                    width: parent.width / 2
                    caption: Tr.scSharpeRatio
                    value: CalcFormat.fixed(page.results.sharpe, 2)
                    valueColor: page.results.sharpeGood ? Theme.primary : page.redAccent
                }
                CalcResultItem {
                    width: parent.width / 2
                    caption: Tr.scCalmarRatio
                    value: CalcFormat.fixed(page.results.calmar, 2)
                    valueColor: page.results.calmarGood ? Theme.primary : page.redAccent
                }
            }
            Rectangle {
                width: parent.width
                height: verdicts.implicitHeight + 24
                radius: 12
                color: Qt.alpha(Theme.text, Theme.dark ? 0.08 : 0.05)
                Column {
                    id: verdicts
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    AppText {
                        text: Tr.scInterpretation
                        size: 14
                        font.weight: Font.DemiBold
                    }
                    Repeater {
                        model: [
                            {shown: page.showsSharpe, good: !!page.results.sharpeGood,
                             text: page.results.sharpeGood ? Tr.scGoodSharpe : Tr.scBadSharpe},
                            {shown: page.showsCalmar, good: !!page.results.calmarGood,
                             text: page.results.calmarGood ? Tr.scGoodCalmar : Tr.scBadCalmar}
                        ]
                        delegate: Row {
                            required property var modelData
                            visible: modelData.shown
                            width: verdicts.width
                            spacing: 8
                            Rectangle {
                                y: 6
                                width: 8
                                height: 8
                                radius: 4
                                color: modelData.good ? page.green : page.orange
                            }
                            AppText {
                                objectName: "verdict"
                                width: parent.width - 16
                                text: modelData.text
                                size: 14
                                lineHeightFactor: 1.5
                                color: modelData.good ? page.green : page.orange
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
