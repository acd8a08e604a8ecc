import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Creates a recurring-bill rule, or changes `rule`: book, kind, category, amount, note,
// repeat mode with its weekdays or one-off date, and the time of day. Closes with true
// once the rule is stored.
AppPage {
    id: page

    // The rule to change (a ScheduledBillRule), or nothing for a new rule.
    property var rule
    readonly property alias editModel: form

    title: form.editing ? Tr.scheduledAccountingEdit : Tr.scheduledAccountingAdd
    routePath: "/settings/scheduled-accounting/edit"

    ScheduledAccountingEditModel {
        id: form
        rule: page.rule
        onMessage: text => SnackBar.show(text)
        onSaved: notice => {
            // Shown once the list is back: a message belongs to the screen in front.
            page.close(true);
            SnackBar.show(notice);
        }
        onNotificationExplanationRequested: explanation.open()
    }

    NotificationPermissionDialog {
        id: explanation
        onAnswered: value => form.answerNotificationExplanation(value)
    }

    function pickTime() {
        Dialogs.pickTime(page, {hour: form.hour, minute: form.minute, confirmText: Tr.save}).then(answer => {
            if (answer)
                form.setTime(answer.hour, answer.minute);
        });
    }
    function pickOnceDate() {
        Dialogs.pickDate(page, form.datePickerRange()).then(answer => {
            if (answer)
                form.setOnceDate(answer.iso);
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: form.loading
    }

    // No book to book into: the notice, and Save stays disabled.
    ColumnLayout {
        objectName: "noBooksNotice"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 120
        width: Math.min(parent.width - 64, 420)
        visible: !form.loading && !form.hasBooks
        spacing: 14
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "account_balance_wallet"
            size: 64
            color: Qt.alpha(Theme.text, 0.3)
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: Tr.scheduledAccountingNoBooks
            size: 15
            color: Qt.alpha(Theme.text, 0.7)
            wrapMode: Text.Wrap
        }
    }

    AppScrollView {
        id: scroll
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: saveBar.top
        visible: !form.loading && form.hasBooks
        spacing: 16
        topPadding: 16
        bottomPadding: 24
        maximumContentWidth: 640

        // Kind, book and category.
        SoftCard {
            width: parent.width
            borderRadius: 16
            padding: 16
            ColumnLayout {
                width: parent.width
                spacing: 16
                SegmentedSwitch {
                    objectName: "typeSwitch"
                    Layout.fillWidth: true
                    model: [Tr.accountingExpense, Tr.accountingIncome]
                    currentIndex: form.isExpense ? 0 : 1
                    onActivated: index => form.switchType(index === 0)
                }
                ScheduledRuleField {
                    Layout.fillWidth: true
                    label: Tr.scheduledAccountingBook
                    icon: "account_balance_wallet"
                    ScheduledRuleComboBox {
                        objectName: "bookSelector"
                        width: parent.width
                        model: form.books
                        textRole: "label"
                        currentIndex: form.bookIndex
                        onActivated: index => form.bookIndex = index
                    }
                }
                ScheduledRuleField {
                    Layout.fillWidth: true
                    label: Tr.accountingCategory
                    icon: "category"
                    ScheduledRuleComboBox {
                        objectName: "categorySelector"
                        width: parent.width
                        model: form.categories
                        textRole: "label"
                        currentIndex: form.categoryIndex
                        onActivated: index => form.categoryIndex = index
                    }
                }
            }
        }

        // Amount and note.
        SoftCard {
            width: parent.width
            borderRadius: 16
            padding: 16
            ColumnLayout {
                width: parent.width
                spacing: 16
                ScheduledRuleField {
                    Layout.fillWidth: true
                    label: Tr.accountingAmountHint
                    icon: "payments"
                    ColumnLayout {
                        width: parent.width
                        spacing: 6
                        AppTextField {
                            objectName: "amountField"
                            Layout.fillWidth: true
                            text: form.amountText
                            placeholderText: "0.00"
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            hasError: form.amountOverLimit
                            onTextEdited: form.amountText = text
                        }
                        AppText {
                            objectName: "amountError"
                            Layout.fillWidth: true
                            visible: form.amountOverLimit
                            text: Tr.accountingAmountTooLarge
                            size: 12.5
                            color: "#FF5252"
                            wrapMode: Text.Wrap
                        }
                    }
                }
                ScheduledRuleField {
                    Layout.fillWidth: true
                    label: Tr.accountingNoteHint
                    icon: "notes"
                    AppTextField {
                        objectName: "noteField"
                        width: parent.width
                        text: form.noteText
                        onTextEdited: form.noteText = text
                    }
                }
            }
        }

        // Repeat mode with its weekdays or date, and the time of day.
        SoftCard {
            width: parent.width
            borderRadius: 16
            padding: 16
            ColumnLayout {
                width: parent.width
                spacing: 12
                ScheduledRuleField {
                    Layout.fillWidth: true
                    label: Tr.scheduledAccountingRepeat
                    icon: "repeat"
                    ScheduledRuleComboBox {
                        objectName: "repeatSelector"
                        width: parent.width
                        model: [Tr.scheduledAccountingRepeatOnce, Tr.scheduledAccountingRepeatDaily,
                                Tr.scheduledAccountingRepeatSingleRest, Tr.scheduledAccountingRepeatDoubleRest,
                                Tr.scheduledAccountingRepeatCustomWeekly]
                        currentIndex: form.repeatModeIndex
                        onActivated: index => form.repeatModeIndex = index
                    }
                }
                Flow {
                    objectName: "weekdayChips"
                    Layout.fillWidth: true
                    visible: form.customWeekly
                    spacing: 8
                    Repeater {
                        model: 7
                        delegate: Rectangle {
                            id: chip
                            required property int index
                            readonly property int weekday: index + 1
                            readonly property bool selected: (form.weekdaysMask & (1 << index)) !== 0
                            objectName: "weekdayChip" + weekday
                            width: Math.max(44, chipText.implicitWidth + 24)
                            height: 36
                            radius: 18
                            color: selected ? Qt.alpha(Theme.primary, 0.16) : "transparent"
                            border.width: 1
                            border.color: selected ? Theme.primary : Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
                            Accessible.role: Accessible.CheckBox
                            Accessible.checked: selected
                            Accessible.name: chipText.text
                            AppText {
                                id: chipText
                                anchors.centerIn: parent
                                text: Tr.op.text("wd" + chip.weekday)
                                size: 14
                                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                                color: chip.selected ? Theme.primary : Theme.text
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: form.setWeekdaySelected(chip.weekday, !chip.selected)
                            }
                        }
                    }
                }
                ScheduledRuleActionTile {
                    objectName: "dateTile"
                    Layout.fillWidth: true
                    visible: form.once
                    label: Tr.scheduledAccountingDate
                    icon: "calendar_today"
                    value: form.onceDateText
                    onClicked: page.pickOnceDate()
                }
                ScheduledRuleActionTile {
                    objectName: "timeTile"
                    Layout.fillWidth: true
                    label: Tr.scheduledAccountingTime
                    icon: "schedule"
                    value: form.timeText
                    onClicked: page.pickTime()
                }
            }
        }
    }

    // The bar at the bottom with the one Save button.
    Rectangle {
        id: saveBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 76
        color: Theme.surface
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.6)
        }
        AppButton {
            objectName: "saveButton"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 600)
            height: 48
            kind: "filled"
            text: form.saving ? Tr.scheduledAccountingSaving : Tr.save
            enabled: form.canSave
            onClicked: form.save()
        }
    }
}
