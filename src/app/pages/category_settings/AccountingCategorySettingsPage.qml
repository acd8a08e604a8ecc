import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The bill categories of one kind in their saved order: drag a row by its handle to
// reorder, add a category, delete a user category (with its bills, or after moving
// the ones to keep). Closes with whether anything changed during the visit.
AppPage {
    id: page

    readonly property alias settingsModel: settings

    title: Tr.accountingCategorySettings
    routePath: "/settings/category-settings"
    // Every way off the stack reports it.
    result: settings.changed

    AccountingCategorySettingsModel {
        id: settings
        onConfirmationRequested: {
            Dialogs.confirm(page, {
                title: settings.questionTitle,
                message: settings.questionMessage,
                confirmText: Tr.accountingDeleteAnyway,
                destructive: true
            }).then(ok => settings.answerConfirmation(ok));
        }
        onWarningRequested: {
            Dialogs.sheet(page, warningSheet, {categoryName: settings.warningName, billCount: settings.warningCount})
                .then(choice => settings.answerWarning(choice === undefined ? "" : choice));
        }
        onMigrateRequested: category => {
            if (!page.stack)
                return;
            page.stack.pushPage(Qt.resolvedUrl("AccountingCategoryMigratePage.qml"), {category: category})
                .then(result => {
                    if (page.StackView.view)
                        settings.migrationFinished(result === true);
                });
        }
    }

    Component {
        id: warningSheet
        CategoryDeleteWarningSheet {}
    }

    function addCategory() {
        Dialogs.input(page, {
            title: Tr.accountingAddCategory,
            hint: Tr.accountingCategoryNameHint,
            emptyError: Tr.accountingCategoryNameHint
        }).then(text => {
            if (text)
                settings.addCategory(text);
        });
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The two kinds.
        RowLayout {
            Layout.fillWidth: true
            Layout.maximumWidth: 640
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: 16
            spacing: 12
            Repeater {
                model: [{label: Tr.accountingExpense, expense: true}, {label: Tr.accountingIncome, expense: false}]
                delegate: Rectangle {
                    id: tab
                    required property var modelData
                    readonly property bool current: settings.isExpense === modelData.expense
                    objectName: modelData.expense ? "expenseTab" : "incomeTab"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 42
                    radius: 21
                    color: current ? Theme.primary : Theme.surface
                    border.width: current ? 0 : 1
                    border.color: AccountingColors.hairline
                    AppText {
                        anchors.centerIn: parent
                        text: tab.modelData.label
                        size: 15
                        font.weight: tab.current ? Font.DemiBold : Font.Normal
                        color: tab.current ? Theme.data.onPrimary : Theme.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: settings.showKind(tab.modelData.expense)
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppBusyIndicator {
                anchors.centerIn: parent
                running: settings.loading
            }

            AppScrollView {
                anchors.fill: parent
                visible: !settings.loading
                topPadding: 0
                spacing: 16
                maximumContentWidth: 640

                Item {
                    width: parent.width
                    height: categoryCard.height

                    DropShadow {
                        anchors.fill: categoryCard
                        anchors.margins: -margin
                        cornerRadius: 14
                        blurRadius: AccountingColors.surfaceShadowDarkBlur
                        offsetY: AccountingColors.surfaceShadowDarkOffsetY
                        color: AccountingColors.surfaceShadowDark
                    }

                    SoftCard {
                    id: categoryCard
                    width: parent.width
                    height: categoryList.height
                    borderRadius: 14
                    padding: 0

                    ReorderableList {
                        id: categoryList
                        objectName: "categoryList"
                        width: parent.width
                        height: count * rowHeight
                        rowHeight: 56
                        model: settings.categories
                        onMoveRequested: (from, gap) => settings.moveCategory(from, gap)
                        delegate: ReorderableRow {
                            id: row
                            required property int index
                            required property var categoryId
                            required property string name
                            required property string icon
                            required property bool deletable
                            required property bool draggable
                            rowIndex: index
                            width: categoryList.width
                            height: categoryList.rowHeight

                            Rectangle {
                                anchors.fill: parent
                                visible: row.dragged
                                color: Theme.surface
                                radius: 12
                                border.width: row.dragged ? 1 : 0
                                border.color: Qt.alpha(Theme.primary, 0.4)
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 4
                                spacing: 10

                                Item {
                                    Layout.preferredWidth: 32
                                    Layout.preferredHeight: 32
                                    IconButton {
                                        anchors.centerIn: parent
                                        visible: row.deletable
                                        objectName: "delete_" + row.categoryId
                                        name: "remove_circle"
                                        color: "#FF5252"
                                        diameter: 32
                                        iconSize: 22
                                        onClicked: settings.deleteCategory(row.categoryId)
                                    }
                                }
                                Rectangle {
                                    Layout.preferredWidth: 36
                                    Layout.preferredHeight: 36
                                    radius: 10
                                    color: AccountingColors.mutedFill
                                    Icon {
                                        anchors.centerIn: parent
                                        name: row.icon
                                        size: 20
                                        color: Qt.alpha(Theme.text, 0.8)
                                    }
                                }
                                AppText {
                                    Layout.fillWidth: true
                                    text: row.name
                                    size: 15
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                                Item {
                                    Layout.preferredWidth: 40
                                    Layout.preferredHeight: 40
                                    ReorderHandle {
                                        anchors.fill: parent
                                        visible: row.draggable
                                        objectName: "handle_" + row.categoryId
                                        row: row
                                    }
                                }
                            }

                            Rectangle {
                                visible: row.index < categoryList.count - 1 && !row.dragged
                                anchors.bottom: parent.bottom
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                height: 1
                                color: AccountingColors.hairline
                            }
                        }
                    }
                    }
                }

                AppButton {
                    objectName: "addCategoryButton"
                    width: parent.width
                    kind: "outlined"
                    text: "+" + Tr.accountingAddCategory
                    onClicked: page.addCategory()
                }
            }
        }
    }
}
