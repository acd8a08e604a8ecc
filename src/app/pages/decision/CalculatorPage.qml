import QtQuick
import Tarnu.Ui
import Tarnu.App

// How many periods an investment needs to reach its target: the shared parameter form,
// the result with its totals and, on demand, the table of every period. Each result is
// saved to the history, which the app bar opens.
AppPage {
    id: page

    readonly property alias calculator: calc
    readonly property alias form: paramsForm
    readonly property alias scrollView: scroll
    readonly property color redAccent: "#FF5252"
    readonly property string periodUnit: calc.monthly ? Tr.unitMonths : Tr.unitYears
    readonly property string periodSubtitle: {
        if (!calc.hasResult || !calc.monthly)
            return "";
        const years = Math.floor(calc.periodsNeeded / 12);
        const months = calc.periodsNeeded % 12;
        if (years > 0 && months > 0)
            return Tr.op.subtitleYearsMonths(years, months);
        return years > 0 ? Tr.op.subtitleYearsOnly(years) : "";
    }

    title: Tr.calcTitle
    routePath: "/decision/calculator"
    appBarColor: Theme.background

    function openHistory() {
        if (page.stack)
            page.stack.pushPage(Qt.resolvedUrl("HistoryPage.qml"), {});
    }
    function calculate() {
        calc.calculate(paramsForm.getParams(), paramsForm.validate());
    }
    function reset() {
        paramsForm.reset();
        calc.reset();
    }

    appBarActions: [
        IconButton {
            objectName: "historyButton"
            name: "history"
            toolTip: Tr.navHistory
            onClicked: page.openHistory()
        }
    ]

    CompoundCalculatorModel {
        id: calc
        onRefused: key => SnackBar.show(Tr.op.text(key))
        onSaveFailed: SnackBar.show(Tr.historySaveFailed)
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        topPadding: 16
        bottomPadding: 40
        spacing: 16
        maximumContentWidth: 760

        InvestmentParamsForm {
            id: paramsForm
            objectName: "paramsForm"
            width: parent.width
            title: Tr.formTitleInvestment
            onSubmitted: page.calculate()
        }

        Row {
            width: parent.width
            height: 52
            spacing: 12
            Rectangle {
                objectName: "calculateButton"
                width: parent.width - 52 - 12
                height: 52
                radius: 14
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Theme.primaryLight }
                    GradientStop { position: 0.5; color: Theme.primary }
                    GradientStop { position: 1; color: Theme.primaryDark }
                }
                Accessible.role: Accessible.Button
                Accessible.name: Tr.btnStartCalculate
                // The dark themes' primaries are light: a shade keeps the white label readable.
                Rectangle {
                    anchors.fill: parent
                    radius: parent.radius
                    color: Qt.rgba(0, 0, 0, Theme.dark ? 0.28 : 0)
                }
                AppText {
                    anchors.centerIn: parent
                    text: Tr.btnStartCalculate
                    size: 16
                    font.weight: Font.DemiBold
                    color: "#FFFFFF"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.calculate()
                }
            }
            SoftCard {
                objectName: "resetButton"
                width: 52
                height: 52
                borderRadius: 14
                padding: 0
                Accessible.role: Accessible.Button
                Icon {
                    anchors.centerIn: parent
                    name: "refresh"
                    color: Theme.primary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.reset()
                }
            }
        }

        SoftCard {
            objectName: "resultCard"
            width: parent.width
            implicitHeight: resultColumn.implicitHeight + topPadding + bottomPadding
            Column {
                id: resultColumn
                width: parent.width
                spacing: 16
                AppText {
                    text: Tr.labelExpectedDuration
                    size: 14
                    color: Qt.alpha(Theme.text, 0.6)
                }
                Row {
                    spacing: 10
                    AppText {
                        id: figure
                        objectName: "periodsFigure"
                        text: calc.hasResult ? String(calc.periodsNeeded) : "--"
                        size: 44
                        font.weight: calc.hasResult ? Font.Bold : Font.Normal
                        color: calc.hasResult ? Theme.primary : Qt.alpha(Theme.text, 0.35)
                    }
                    Column {
                        visible: calc.hasResult
                        anchors.bottom: figure.bottom
                        anchors.bottomMargin: 8
                        AppText {
                            objectName: "periodUnit"
                            text: page.periodUnit
                            size: 15
                            font.weight: Font.Medium
                        }
                        AppText {
                            objectName: "periodSubtitle"
                            visible: text.length > 0
                            text: page.periodSubtitle
                            size: 12.5
                            color: Qt.alpha(Theme.text, 0.55)
                        }
                    }
                }
                Row {
                    width: parent.width
                    Repeater {
                        model: [
                            {label: Tr.statCumulativePrincipal, value: calc.totalPrincipal, color: Theme.text},
                            {label: Tr.statCumulativeInterest, value: calc.totalInterest, color: Theme.accentText},
                            {label: Tr.statFinalAmount, value: calc.finalAmount, color: Theme.primary}
                        ]
                        delegate: Item {
                            required property var modelData
                            required property int index
                            width: resultColumn.width / 3
                            height: statColumn.implicitHeight
                            Rectangle {
                                visible: index > 0
                                width: 1
                                height: parent.height
                                color: Qt.alpha(Theme.shadowDark, 0.3)
                            }
                            Column {
                                id: statColumn
                                x: 8
                                width: parent.width - 16
                                spacing: 6
                                AppText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.label
                                    size: 12.5
                                    color: Qt.alpha(Theme.text, 0.55)
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                AppText {
                                    objectName: "statValue"
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: calc.hasResult ? NeumorphicStyles.formatNumber(modelData.value) : "--"
                                    size: 16
                                    font.weight: Font.Bold
                                    color: modelData.color
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
            }
        }

        SoftCard {
            id: details
            objectName: "detailsCard"
            width: parent.width
            visible: calc.hasResult && calc.periodCount > 0
            padding: 0
            height: header.height + (calc.tableOpen ? table.height + 1 : 0)
            clip: true
            Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

            Item {
                id: header
                width: parent.width
                height: 56
                AppText {
                    objectName: "detailsTitle"
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.right: arrow.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: calc.monthly ? Tr.labelMonthlyTable : Tr.labelYearlyTable
                    size: 15
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                Icon {
                    id: arrow
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    color: Theme.primary
                    rotation: calc.tableOpen ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 300 } }
                }
                MouseArea {
                    objectName: "detailsToggle"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: calc.tableOpen = !calc.tableOpen
                }
            }
            Rectangle {
                y: header.height
                width: parent.width
                height: 1
                color: Qt.alpha(Theme.shadowDark, 0.3)
                opacity: table.opacity
            }
            PeriodTable {
                id: table
                objectName: "calculatorTable"
                y: header.height + 1
                width: parent.width
                height: 386
                records: calc.periodRecords
                periodLabel: calc.monthly ? Tr.unitMonth : Tr.unitYear
                showSigns: true
                showCard: false
                visible: opacity > 0
                opacity: calc.tableOpen ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
            }
        }
    }
}
