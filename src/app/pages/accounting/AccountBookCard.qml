import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One account book in the books grid: name and description, today's income and
// expense, the date of the last change, and a menu to rename or delete it.
SoftCard {
    id: card

    property string name
    property string description
    property real todayIncome: 0
    property real todayExpense: 0
    property string updatedText
    signal openClicked
    signal renameClicked
    signal deleteClicked

    padding: 16

    MouseArea {
        anchors.fill: parent
        anchors.margins: -card.padding
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openClicked()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignTop
                implicitWidth: 36
                implicitHeight: 36
                radius: 10
                color: Qt.alpha(Theme.primary, 0.12)
                Icon {
                    anchors.centerIn: parent
                    name: "account_balance_wallet"
                    size: 20
                    color: Theme.primary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    Layout.fillWidth: true
                    text: card.name
                    size: 15
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    Layout.fillWidth: true
                    visible: card.description.length > 0
                    text: card.description
                    size: 12
                    color: Qt.alpha(Theme.text, 0.5)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            IconButton {
                id: more
                Layout.alignment: Qt.AlignTop
                diameter: 32
                iconSize: 20
                name: "more_vert"
                toolTip: Tr.accountingEditName
                onClicked: menu.open()

                Popup {
                    id: menu
                    y: more.height
                    x: more.width - width
                    padding: 6
                    modal: false
                    // With the focus, Escape reaches it and closes it.
                    focus: true
                    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
                    background: Item {
                        DropShadow {
                            anchors.fill: menuCard
                            anchors.margins: -margin
                            cornerRadius: 12
                            blurRadius: 14
                            offsetY: 4
                            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.16)
                        }
                        Rectangle {
                            id: menuCard
                            anchors.fill: parent
                            radius: 12
                            color: Theme.surface
                        }
                    }
                    contentItem: Column {
                        Repeater {
                            model: [
                                {value: "rename", icon: "edit", text: Tr.accountingEditName, tint: Theme.text},
                                {value: "delete", icon: "delete", text: Tr.accountingDelete, tint: "#F44336"}
                            ]
                            delegate: Rectangle {
                                id: entry
                                required property var modelData
                                width: Math.max(150, entryRow.implicitWidth + 28)
                                height: 42
                                radius: 8
                                color: entryArea.containsMouse ? Qt.alpha(Theme.text, 0.06) : "transparent"
                                Row {
                                    id: entryRow
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: 14
                                    spacing: 10
                                    Icon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: entry.modelData.icon
                                        size: 20
                                        color: entry.modelData.tint
                                    }
                                    AppText {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: entry.modelData.text
                                        size: 14
                                        color: entry.modelData.tint
                                    }
                                }
                                MouseArea {
                                    id: entryArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: {
                                        menu.close();
                                        if (entry.modelData.value === "rename")
                                            card.renameClicked();
                                        else
                                            card.deleteClicked();
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        AmountLine {
            Layout.fillWidth: true
            label: Tr.accountingTodayIncome
            amount: "+" + NeumorphicStyles.formatNumber(card.todayIncome)
            tint: AccountingColors.income
        }
        AmountLine {
            Layout.fillWidth: true
            label: Tr.accountingTodayExpense
            amount: "-" + NeumorphicStyles.formatNumber(card.todayExpense)
            tint: AccountingColors.expense
        }

        Item { Layout.fillHeight: true }

        AppText {
            Layout.fillWidth: true
            text: card.updatedText
            size: 11.5
            color: Qt.alpha(Theme.text, 0.45)
            elide: Text.ElideRight
        }
    }

    component AmountLine: RowLayout {
        id: line
        property string label
        property string amount
        property color tint
        spacing: 8
        AppText {
            text: line.label
            size: 12
            color: Qt.alpha(Theme.text, 0.55)
        }
        AppText {
            // Shrinks rather than wraps when the amount is long.
            Layout.fillWidth: true
            Layout.preferredHeight: Math.ceil(16 * DisplayPrefsScope.textScale * 1.4)
            text: line.amount
            size: 16
            font.weight: Font.DemiBold
            color: line.tint
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
        }
    }
}
