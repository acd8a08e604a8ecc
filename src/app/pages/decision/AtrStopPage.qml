import QtQuick
import Tarnu.Ui
import Tarnu.App

// A stop-loss price a chosen multiple of the ATR away from the entry: below it for a
// long position, above it for a short one.
CalculatorFrame {
    id: page

    readonly property var results: atr.results
    readonly property color redAccent: "#FF5252"
    // The summary's entry is read from the field whenever the card redraws: after a
    // calculation, a direction switch, or a theme or language change.
    readonly property real shownEntry: {
        atr.results;
        atr.isLong;
        Tr.language;
        Theme.dark;
        return atr.shownEntry();
    }

    title: Tr.toolAtrStop
    routePath: "/decision/atr-stop"
    model: AtrStopModel { id: atr }
    explanationTitle: Tr.atrExplanationTitle
    explanationBlocks: [
        {kind: "paragraph", key: "atr_desc"},
        {kind: "chip", key: "atr_formulaTitle"},
        {kind: "tinted", key: "atr_trFormula"},
        {kind: "tinted", key: "atr_atrFormula"},
        {kind: "chip", key: "atr_stopFormulaTitle"},
        {kind: "tinted", key: "atr_stopFormula"},
        {kind: "tinted", key: "atr_example"},
        {kind: "accent", key: "atr_advantages", headingKey: "atrAdvantage", dot: true, color: "#009688",
         textColor: Theme.dark ? "#4DB6AC" : "#00796B"}
    ]

    RegularExpressionValidator {
        id: decimals
        regularExpression: /^\d*\.?\d*$/
    }

    Repeater {
        model: [
            {label: Tr.atrAtrValue, hint: Tr.atrAtrValueHint, unit: ""},
            {label: Tr.atrMultiplier, hint: Tr.atrMultiplierHint, unit: "x"},
            {label: Tr.atrEntryPrice, hint: Tr.atrEntryPriceHint, unit: Tr.frUnitYuan}
        ]
        delegate: CalcField {
            required property var modelData
            required property int index
            width: parent.width
            label: modelData.label
            hint: modelData.hint
            unit: modelData.unit
            validator: decimals
            value: atr.fields[index]
            onEdited: text => atr.setField(index, text)
        }
    }
    Column {
        width: parent.width
        spacing: 8
        AppText {
            text: Tr.atrDirection
            size: 14
            font.weight: Font.Medium
            color: Qt.alpha(Theme.text, 0.8)
        }
        Row {
            width: parent.width
            spacing: 12
            Repeater {
                model: [{text: Tr.atrLong, long: true}, {text: Tr.atrShort, long: false}]
                delegate: Item {
                    id: choice
                    required property var modelData
                    readonly property bool selected: atr.isLong === modelData.long
                    objectName: modelData.long ? "longButton" : "shortButton"
                    width: (parent.width - 12) / 2
                    height: 44
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        visible: choice.selected
                        color: Theme.primary
                        // A shade on the dark themes' light primary keeps the white text readable.
                        Rectangle {
                            anchors.fill: parent
                            radius: 12
                            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.28 : 0)
                        }
                    }
                    SoftCard {
                        anchors.fill: parent
                        visible: !choice.selected
                        borderRadius: 12
                        padding: 0
                        Rectangle {
                            // Outlined, so the raised button reads on the card in every theme.
                            width: parent.width
                            height: parent.height
                            radius: 12
                            color: "transparent"
                            border.width: 1
                            border.color: Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.6)
                        }
                    }
                    AppText {
                        anchors.centerIn: parent
                        text: choice.modelData.text
                        size: 15
                        font.weight: Font.DemiBold
                        color: choice.selected ? "#FFFFFF" : Qt.alpha(Theme.text, 0.55)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: atr.isLong = choice.modelData.long
                    }
                }
            }
        }
    }

    resultContent: SoftCard {
        objectName: "resultCard"
        width: parent.width
        implicitHeight: body.implicitHeight + topPadding + bottomPadding
        Column {
            id: body
            width: parent.width
            spacing: 12
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: Tr.atrStopPrice
                size: 14
                color: Qt.alpha(Theme.text, 0.6)
            }
            AppText {
                objectName: "resultValue"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: CalcFormat.fixed(page.results.stopPrice, 2) + Tr.frUnitYuan
                size: 32
                font.weight: Font.Bold
                color: atr.isLong ? page.redAccent : Theme.primary
                wrapMode: Text.WrapAnywhere
            }
            CalcResultItem {
                width: parent.width
                caption: Tr.atrRiskPerShare
                value: CalcFormat.fixed(page.results.riskPerShare, 2) + Tr.frUnitYuan
                valueSize: 20
            }
            Rectangle {
                width: parent.width
                height: summary.implicitHeight + 24
                radius: 12
                color: Qt.alpha(Theme.text, Theme.dark ? 0.08 : 0.05)
                AppText {
                    id: summary
                    objectName: "resultValue"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.op.fill(Tr.atrStopSummary, {
                        side: atr.isLong ? Tr.atrLong : Tr.atrShort,
                        entry: CalcFormat.fixed(page.shownEntry, 2),
                        stop: CalcFormat.fixed(page.results.stopPrice, 2)
                    })
                    size: 14.5
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
