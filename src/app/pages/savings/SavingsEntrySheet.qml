import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The deposit or withdrawal sheet: type, amount, date and note. Finishes with a
// SavingsPlanEntry to store, or with nothing when closed.
BottomSheet {
    id: sheet

    property int planId: 0
    property bool startWithdrawal: false
    // The SavingsPlanEntry to edit, or null.
    property var entry: null
    readonly property alias form: form
    readonly property alias amountField: amountField
    readonly property alias noteField: noteField

    function submit() {
        const result = form.submit(amountField.text, noteField.text);
        if (result !== null && result !== undefined)
            sheet.finish(result);
    }
    function pickDate() {
        Dialogs.pickDate(sheet.contentItem, {
            initialDate: form.dayIso,
            firstDate: form.firstDay,
            lastDate: form.lastDay
        }).then(answer => {
            if (answer)
                form.pickDay(answer.iso);
        });
    }

    SavingsEntrySheetModel {
        id: form
    }

    Component.onCompleted: {
        form.start(sheet.planId, sheet.startWithdrawal, sheet.entry);
        amountField.text = form.initialAmount;
        noteField.text = form.initialNote;
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            AppText {
                Layout.fillWidth: true
                text: form.editing ? Tr.savingsEditEntry : Tr.savingsAddEntry
                size: 18
                font.weight: Font.Bold
            }
            IconButton {
                name: "close"
                toolTip: Tr.cancel
                onClicked: sheet.close()
            }
        }

        SegmentedSwitch {
            Layout.fillWidth: true
            model: [Tr.savingsDeposit, Tr.savingsWithdrawal]
            currentIndex: form.withdrawal ? 1 : 0
            onActivated: index => form.withdrawal = index === 1
        }

        SavingsField {
            id: amountField
            Layout.fillWidth: true
            label: Tr.savingsEntryAmount
            icon: "payments"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            error: form.amountError
            onEdited: form.clearAmountError()
            onAccepted: sheet.submit()
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Theme.text
                opacity: dateArea.containsMouse ? 0.05 : 0
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4
                spacing: 10
                Icon {
                    name: "calendar_today"
                    size: 20
                    color: Qt.alpha(Theme.text, 0.6)
                }
                AppText {
                    Layout.fillWidth: true
                    text: Tr.savingsEntryDate
                    size: 14.5
                }
                AppText {
                    text: form.dateText
                    size: 14.5
                    font.weight: Font.DemiBold
                    color: Theme.primary
                }
            }
            MouseArea {
                id: dateArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: sheet.pickDate()
            }
        }

        SavingsField {
            id: noteField
            Layout.fillWidth: true
            label: Tr.savingsEntryNoteHint
            icon: "notes"
        }

        AppButton {
            Layout.fillWidth: true
            implicitHeight: 48
            text: Tr.save
            onClicked: sheet.submit()
        }
    }
}
