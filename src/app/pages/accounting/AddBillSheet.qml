import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Adds one bill to a book: expense or income, amount, note and category. Finishes with
// true once the bill is stored; closing it otherwise stores nothing.
BottomSheet {
    id: sheet

    property int bookId: 0
    readonly property alias sheetModel: bill
    readonly property alias amountField: amountField
    readonly property alias noteField: noteField
    readonly property alias categoryGrid: categoryGrid

    sheetHeight: parent ? parent.height * 0.85 : 600
    maximumHeightRatio: 0.85
    maximumWidth: 720

    AddBillSheetModel {
        id: bill
        bookId: sheet.bookId
        onMessage: key => SnackBar.show(Tr.op.text(key))
        onSaved: sheet.finish(true)
    }

    onOpened: amountField.forceActiveFocus()

    contentItem: Item {
        ColumnLayout {
            anchors.fill: parent
            spacing: 14

            RowLayout {
                Layout.fillWidth: true
                AppText {
                    Layout.fillWidth: true
                    text: Tr.accountingAddBill
                    size: 20
                    font.weight: Font.DemiBold
                }
                IconButton {
                    name: "close"
                    toolTip: Tr.cancel
                    onClicked: sheet.close()
                }
            }

            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 12
                Repeater {
                    model: [
                        {expense: true, text: Tr.accountingExpense, tint: AccountingColors.expense},
                        {expense: false, text: Tr.accountingIncome, tint: AccountingColors.income}
                    ]
                    delegate: Rectangle {
                        id: kind
                        required property var modelData
                        readonly property bool current: bill.isExpense === modelData.expense
                        width: 120
                        height: 38
                        radius: 19
                        color: current ? modelData.tint : AccountingColors.mutedFill
                        AppText {
                            anchors.centerIn: parent
                            text: kind.modelData.text
                            size: 14.5
                            font.weight: kind.current ? Font.DemiBold : Font.Normal
                            color: kind.current ? "#FFFFFF" : Theme.text
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: bill.switchType(kind.modelData.expense)
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                AppTextField {
                    id: amountField
                    Layout.fillWidth: true
                    leftPadding: 14 + prefix.implicitWidth
                    placeholderText: Tr.accountingAmountHint
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    hasError: bill.tooLarge
                    onTextChanged: bill.amountText = text
                    onAccepted: bill.submit(noteField.text)
                    AppText {
                        id: prefix
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        text: "¥ "
                        size: 15
                    }
                }
                AppText {
                    visible: bill.tooLarge
                    Layout.leftMargin: 14
                    text: Tr.accountingAmountTooLarge
                    size: 12
                    color: amountField.errorColor
                }
            }

            AppTextField {
                id: noteField
                Layout.fillWidth: true
                placeholderText: Tr.accountingNoteHint
                onAccepted: bill.submit(noteField.text)
            }

            AppText {
                text: Tr.accountingCategory
                size: 13
                color: Qt.alpha(Theme.text, 0.6)
            }

            // Tiles keep their proportions but never grow past what lets three rows show
            // (nor past a comfortable size on a wide window); the grid stays centred.
            Item {
                id: gridSlot
                Layout.fillWidth: true
                Layout.fillHeight: true

                GridView {
                    id: categoryGrid
                    objectName: "categoryGrid"
                    readonly property int columns: 5
                    readonly property real gap: 16
                    readonly property real tileWidth: Math.max(
                        24, Math.min((gridSlot.width + gap) / columns - gap, (gridSlot.height / 3 - gap) * 0.72, 96))
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    // Each cell carries its gap at the right, the last one past the slot.
                    x: (gridSlot.width + gap - width) / 2
                    width: columns * cellWidth
                    clip: true
                    model: bill.categories
                    cellWidth: tileWidth + gap
                    cellHeight: tileWidth / 0.72 + gap
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: cell
                        required property var model
                        required property int index
                        readonly property bool selected: index === bill.selectedIndex
                        width: categoryGrid.cellWidth
                        height: categoryGrid.cellHeight
                        Rectangle {
                            width: parent.width - categoryGrid.gap
                            height: parent.height - categoryGrid.gap
                            radius: 14
                            color: cell.selected ? AccountingColors.selectedFill : AccountingColors.mutedFill
                            border.width: cell.selected ? 2 : 0
                            border.color: Theme.primary
                            Column {
                                anchors.centerIn: parent
                                width: parent.width - 8
                                spacing: 6
                                Icon {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    name: cell.model.icon
                                    size: 26
                                    color: cell.selected ? Theme.primary : Qt.alpha(Theme.text, 0.55)
                                }
                                AppText {
                                    width: parent.width
                                    horizontalAlignment: Text.AlignHCenter
                                    text: Tr.op.categoryName(cell.model.name)
                                    size: 12
                                    // Small tiles (a low window) shrink a long name before cutting it.
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 9
                                    font.weight: cell.selected ? Font.DemiBold : Font.Normal
                                    color: cell.selected ? Theme.primary : Theme.text
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: bill.selectCategory(cell.index)
                            }
                        }
                    }
                }
            }

            AppButton {
                Layout.fillWidth: true
                implicitHeight: 46
                text: Tr.confirm
                enabled: !bill.saving
                onClicked: bill.submit(noteField.text)
            }
        }

        // The window's messages lie under the sheet: show them here, above it.
        SnackBarHost {
            x: -sheet.leftPadding
            y: -sheet.topPadding
            width: sheet.width
            height: sheet.height
            bottomMargin: 84
        }
    }
}
