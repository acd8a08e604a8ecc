import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One account book: the period's totals, then its bills as one card per day, newest
// day first. Add a bill, delete one, change the period (a month or a range of days)
// and open the statistics.
AppPage {
    id: page

    property int bookId: 0
    property string bookName
    readonly property alias detailModel: detail
    readonly property alias list: list

    title: bookName

    AccountBookDetailModel {
        id: detail
        bookId: page.bookId
    }

    Component {
        id: pickerComponent
        MonthPickerDialog {}
    }
    Component {
        id: sheetComponent
        AddBillSheet {}
    }

    function showMonthPicker() {
        const picker = pickerComponent.createObject(page, {
            destroyOnClose: true,
            year: detail.year,
            month: detail.month,
            customRange: detail.customRange,
            rangeStartMs: detail.rangeStartMs,
            rangeEndMs: detail.rangeEndMs
        });
        picker.monthChosen.connect((year, month) => detail.showMonth(year, month));
        picker.rangeChosen.connect((startMs, endMs) => detail.showRange(startMs, endMs));
        picker.open();
        return picker;
    }
    function addBill() {
        return Dialogs.sheet(page, sheetComponent, {bookId: page.bookId}).then(saved => {
            if (saved === true)
                detail.load();
        });
    }
    function deleteBill(billId) {
        Dialogs.confirm(page, {title: Tr.accountingDelete, message: Tr.accountingDeleteBillConfirm}).then(ok => {
            if (ok)
                detail.deleteBill(billId);
        });
    }
    function openStats() {
        if (!page.stack)
            return;
        const url = AppContext.screenUrl("AccountingStatsPage");
        if (url.length > 0)
            page.stack.pushPage(url, {accountBookId: page.bookId, accountBookName: page.bookName});
        else
            page.stack.pushPage(Qt.resolvedUrl("PlaceholderPage.qml"), {title: Tr.accountingAnalysis});
    }

    AccountingStateView {
        anchors.fill: parent
        loading: detail.loading
        failed: detail.failed
        onRetryClicked: detail.load()
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !detail.loading && !detail.failed
        topMargin: 16
        bottomMargin: 104
        leftMargin: 16
        rightMargin: 16
        spacing: 16
        clip: true
        model: detail.days
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: list.width - list.leftMargin - list.rightMargin
            spacing: 16
            bottomPadding: 16

            AccountingCard {
                id: summary
                width: parent.width
                height: summaryColumn.implicitHeight + 2 * padding
                padding: 18

                ColumnLayout {
                    id: summaryColumn
                    width: parent.width
                    spacing: 14

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        AppText {
                            Layout.maximumWidth: summaryColumn.width - arrow.width - analysis.width - 24
                            text: detail.title
                            size: detail.customRange ? 17 : 19
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        IconButton {
                            id: arrow
                            diameter: 30
                            iconSize: 22
                            name: "keyboard_arrow_down"
                            toolTip: Tr.accountingSelectTime
                            onClicked: page.showMonthPicker()
                        }
                        Item { Layout.fillWidth: true }
                        AppButton {
                            id: analysis
                            implicitHeight: 32
                            horizontalPadding: 14
                            fontSize: 13
                            text: Tr.accountingAnalysis
                            onClicked: page.openStats()
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 12
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 4
                            AppText {
                                text: Tr.accountingExpense
                                size: 12.5
                                color: Qt.alpha(Theme.text, 0.55)
                            }
                            AppText {
                                Layout.fillWidth: true
                                text: "¥" + NeumorphicStyles.formatNumber(detail.expenseTotal)
                                size: 22
                                font.weight: Font.DemiBold
                                elide: Text.ElideRight
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 4
                            AppText {
                                Layout.alignment: Qt.AlignRight
                                text: Tr.accountingIncome
                                size: 12.5
                                color: Qt.alpha(Theme.text, 0.55)
                            }
                            AppText {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignRight
                                text: "¥" + NeumorphicStyles.formatNumber(detail.incomeTotal)
                                size: 22
                                font.weight: Font.DemiBold
                                elide: Text.ElideLeft
                            }
                        }
                    }
                }
            }

            AccountingStateView {
                width: parent.width
                height: 240
                empty: detail.empty
                emptyIcon: "receipt_long"
                emptyTitle: Tr.accountingBillEmpty
                emptyDescription: Tr.accountingBillEmptyDesc
            }
        }

        delegate: BillDayCard {
            required property var model
            width: list.width - list.leftMargin - list.rightMargin
            labelKind: model.labelKind
            dateText: model.dateText
            weekday: model.weekday
            expense: model.expense
            income: model.income
            bills: model.bills
            onDeleteClicked: billId => page.deleteBill(billId)
        }
    }

    AccountingAddButton {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        toolTip: Tr.accountingAddBill
        onClicked: page.addBill()
    }
}
