import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The trend card: the period's total and average above the line chart of its values.
Item {
    id: card

    required property var stats
    property color lineColor: AccountingColors.expense

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 8
        spacing: 0
        AppText {
            Layout.fillWidth: true
            text: (card.stats.isExpense ? Tr.accountingTotalExpense : Tr.accountingTotalIncome)
                  + NeumorphicStyles.formatNumberFull(card.stats.total)
            size: 12
            font.weight: Font.DemiBold
            color: Qt.alpha(Theme.text, 0.8)
            elide: Text.ElideRight
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 2
            text: Tr.accountingAverage + NeumorphicStyles.formatNumberFull(card.stats.average)
            size: 11
            color: Qt.alpha(Theme.text, 0.5)
            elide: Text.ElideRight
        }
        // The chart takes the rest of the card's cell, at least 150 px.
        StatsLineChart {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 150
            Layout.topMargin: 8
            labels: card.stats.labels
            values: card.stats.values
            lineColor: card.lineColor
            labelColor: Qt.alpha(Theme.text, 0.55)
            gridColor: AccountingColors.hairline
            dotFillColor: Theme.surface
            hollowDotColor: Qt.alpha(Theme.text, 0.38)
        }
    }
}
