import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The statistics summary: the period's total and bill count, and the difference to the
// period before with its arrow, on a diagonal three-colour gradient.
Item {
    id: card

    required property var stats
    property bool dark: false
    readonly property var colors: stats.summaryGradient(stats.isExpense, dark, Theme.primary, Theme.surface, Theme.text)
    readonly property color toneColor: stats.comparisonTone === "red" ? AccountingColors.expense
                                     : stats.comparisonTone === "green" ? AccountingColors.income
                                     : Qt.alpha(Theme.text, 0.58)

    implicitHeight: content.implicitHeight + 40

    DropShadow {
        anchors.fill: fill
        anchors.margins: -margin
        cornerRadius: 16
        blurRadius: AccountingColors.surfaceShadowDarkBlur
        offsetY: AccountingColors.surfaceShadowDarkOffsetY
        color: AccountingColors.surfaceShadowDark
    }
    StatsGradientRect {
        id: fill
        anchors.fill: parent
        radius: 16
        color0: card.colors[0]
        color1: card.colors[1]
        color2: card.colors[2]
    }

    ColumnLayout {
        id: content
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 8
        AppText {
            text: card.stats.isExpense ? Tr.accountingExpense : Tr.accountingIncome
            size: 14
            color: Qt.alpha(Theme.text, 0.7)
        }
        AppText {
            Layout.fillWidth: true
            text: "¥" + NeumorphicStyles.formatNumberFull(card.stats.total)
            size: 30
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        RowLayout {
            spacing: 12
            AppText {
                text: Tr.op.accountingTotalBills(card.stats.billCount)
                size: 13
                color: Qt.alpha(Theme.text, 0.7)
            }
            Rectangle {
                implicitWidth: comparison.implicitWidth + 20
                implicitHeight: comparison.implicitHeight + 8
                radius: height / 2
                color: Qt.alpha(Theme.surface, card.dark ? 0.55 : 0.68)
                AppText {
                    id: comparison
                    anchors.centerIn: parent
                    objectName: "comparisonText"
                    text: Tr.op.fill(Tr.accountingComparison, {
                        compare: Tr.op.text(card.stats.compareHintKey),
                        arrow: card.stats.comparisonArrow,
                        amount: NeumorphicStyles.formatNumberFull(card.stats.comparisonAmount)
                    })
                    size: 12.5
                    color: card.toneColor
                }
            }
        }
    }
}
