import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Every bill of the category being deleted, newest day first: tick the ones to keep,
// then pick the category that receives them. Closes with true once the bills were
// moved and the category deleted.
AppPage {
    id: page

    // The category being deleted (a BillCategory).
    property var category
    readonly property alias billsModel: bills

    title: Tr.accountingMigrateSelect
    routePath: "/settings/category-migrate"

    AccountingCategoryMigrateModel {
        id: bills
        category: page.category
    }

    function next() {
        if (bills.selectedCount === 0 || !page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("AccountingCategorySelectTargetPage.qml"), {
            fromCategory: page.category,
            selectedBillIds: bills.selectedIds()
        }).then(result => {
            if (result === true && page.StackView.view)
                page.close(true);
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: bills.loading
    }

    AppText {
        anchors.centerIn: parent
        visible: !bills.loading && bills.count === 0
        text: Tr.accountingNoDataToMigrate
        size: 15
        color: Qt.alpha(Theme.text, 0.5)
    }

    ListView {
        id: list
        objectName: "billList"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomBar.top
        visible: !bills.loading && bills.count > 0
        clip: true
        leftMargin: 16
        rightMargin: 16
        topMargin: 8
        bottomMargin: 16
        spacing: 8
        model: bills
        section.property: "day"
        section.delegate: Item {
            id: header
            required property string section
            width: list.width - 32
            height: 40
            AppText {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: bills.dayLabel(header.section)
                size: 13
                font.weight: Font.Medium
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                AppText {
                    visible: text.length > 0
                    text: bills.dayExpenseText(header.section)
                    size: 12
                    color: AccountingColors.expense
                }
                AppText {
                    visible: text.length > 0
                    text: bills.dayIncomeText(header.section)
                    size: 12
                    color: "#22C55E"
                }
            }
        }
        delegate: Rectangle {
            id: row
            required property var billId
            required property string name
            required property string amountText
            required property bool isExpense
            required property bool selected
            width: list.width - 32
            height: 52
            radius: 12
            color: Theme.surface
            border.width: selected ? 1.2 : 1
            border.color: selected ? Theme.primary : AccountingColors.hairline

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 12
                CategoryTickBox {
                    checked: row.selected
                    onClicked: bills.toggle(row.billId)
                }
                AppText {
                    Layout.fillWidth: true
                    text: row.name
                    size: 14
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    text: row.amountText
                    size: 14
                    font.weight: Font.Medium
                    color: row.isExpense ? AccountingColors.expense : "#22C55E"
                }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                cursorShape: Qt.PointingHandCursor
                onClicked: bills.toggle(row.billId)
            }
        }
    }

    // Select all and the next step.
    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? 64 : 0
        visible: !bills.loading && bills.count > 0
        color: Theme.surface
        Rectangle {
            width: parent.width
            height: 1
            color: AccountingColors.hairline
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 10
            CategoryTickBox {
                objectName: "selectAll"
                checked: bills.allSelected
                onClicked: bills.setAllSelected(!bills.allSelected)
            }
            AppText {
                Layout.fillWidth: true
                text: Tr.accountingSelectAll
                size: 13
            }
            // Primary with a selection; the muted fill and a faint label without one.
            Rectangle {
                id: nextButton
                objectName: "nextButton"
                readonly property string text: bills.selectedCount > 0
                                               ? Tr.accountingNextStep + "(" + bills.selectedCount + ")"
                                               : Tr.accountingNextStep
                enabled: bills.selectedCount > 0
                Layout.preferredHeight: 38
                Layout.preferredWidth: nextLabel.implicitWidth + 40
                radius: height / 2
                color: enabled ? (nextArea.pressed ? Qt.darker(Theme.primary, 1.1) : Theme.primary)
                               : AccountingColors.mutedFill
                Accessible.role: Accessible.Button
                Accessible.name: text
                AppText {
                    id: nextLabel
                    anchors.centerIn: parent
                    text: nextButton.text
                    size: 14.5
                    font.weight: Font.DemiBold
                    color: nextButton.enabled ? Theme.data.onPrimary : Qt.alpha(Theme.text, 0.38)
                }
                MouseArea {
                    id: nextArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.next()
                }
            }
        }
    }
}
