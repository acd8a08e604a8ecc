import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The bills of one day on the book screen: the day (today, yesterday or its date) with
// its weekday and sums, a hairline, then one row per bill, newest first.
AccountingCard {
    id: card

    property string labelKind: "date"
    property string dateText
    property int weekday: 1
    property real expense: 0
    property real income: 0
    property var bills: []
    signal deleteClicked(var billId)

    radius: 16
    padding: 16
    height: column.implicitHeight + 2 * padding

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppText {
                text: card.labelKind === "today" ? Tr.accountingToday
                    : card.labelKind === "yesterday" ? Tr.accountingYesterday : card.dateText
                size: 15
                font.weight: Font.DemiBold
            }
            AppText {
                text: Tr.op.weekdayName(card.weekday)
                size: 12.5
                color: Qt.alpha(Theme.text, 0.5)
            }
            Item { Layout.fillWidth: true }
            AppText {
                visible: card.expense > 0
                text: Tr.accountingExpense + " ¥" + NeumorphicStyles.formatNumber(card.expense)
                size: 12.5
                color: AccountingColors.expense
            }
            AppText {
                visible: card.income > 0
                Layout.leftMargin: card.expense > 0 ? 4 : 0
                text: Tr.accountingIncome + " ¥" + NeumorphicStyles.formatNumber(card.income)
                size: 12.5
                color: AccountingColors.income
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AccountingColors.hairline
        }

        Repeater {
            model: card.bills
            delegate: RowLayout {
                id: row
                required property var modelData
                readonly property color tint: modelData.isExpense ? AccountingColors.expense : AccountingColors.income
                readonly property string shownName: Tr.op.categoryName(modelData.categoryName)
                Layout.fillWidth: true
                spacing: 12

                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 12
                    color: Qt.alpha(row.tint, 0.10)
                    Icon {
                        anchors.centerIn: parent
                        name: row.modelData.icon
                        size: 22
                        color: row.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    AppText {
                        Layout.fillWidth: true
                        text: row.shownName
                        size: 14.5
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: row.modelData.note.length > 0 ? row.modelData.note : row.shownName
                        size: 12
                        color: Qt.alpha(Theme.text, 0.5)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                ColumnLayout {
                    spacing: 2
                    AppText {
                        Layout.alignment: Qt.AlignRight
                        text: (row.modelData.isExpense ? "-" : "+") + NeumorphicStyles.formatNumber(row.modelData.amount)
                        size: 15
                        font.weight: Font.DemiBold
                        color: row.tint
                    }
                    AppText {
                        Layout.alignment: Qt.AlignRight
                        text: row.modelData.time
                        size: 11.5
                        color: Qt.alpha(Theme.text, 0.45)
                    }
                }
                IconButton {
                    diameter: 30
                    iconSize: 18
                    name: "more_vert"
                    toolTip: Tr.accountingDelete
                    onClicked: card.deleteClicked(row.modelData.id)
                }
            }
        }
    }
}
