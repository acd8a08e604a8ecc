import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Creates a plan reminder, or changes the one passed in `rule`: the plan, the repeat
// mode, the weekdays (custom weekly), the date (once) and the time. Closes with true
// once the rule is stored.
AppPage {
    id: page

    property var rule
    readonly property alias editorModel: editor

    title: editor.editing ? Tr.planReminderEdit : Tr.planReminderAdd
    routePath: "/settings/notification/plan-reminder-edit"

    PlanReminderEditPageModel {
        id: editor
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
        onAnswered: value => editor.answerNotificationExplanation(value)
    }

    function pickTime() {
        Dialogs.pickTime(page, {hour: editor.hour, minute: editor.minute, title: Tr.scheduledAccountingTime,
                                confirmText: Tr.save}).then(time => {
            if (time && page.StackView.view)
                editor.setTime(time.hour, time.minute);
        });
    }
    function pickDate() {
        const options = editor.datePickerOptions();
        Dialogs.pickDate(page, options).then(picked => {
            if (picked && page.StackView.view)
                editor.setOnceDate(picked.iso);
        });
    }

    component FieldLabel: RowLayout {
        property string icon
        property string text
        spacing: 6
        Icon {
            name: parent.icon
            size: 18
            color: Qt.alpha(Theme.text, 0.6)
        }
        AppText {
            Layout.fillWidth: true
            text: parent.text
            size: 13
            color: Qt.alpha(Theme.text, 0.7)
            elide: Text.ElideRight
        }
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: editor.loading
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: !editor.loading && editor.loadFailed
        onRetry: editor.retry()
    }

    // No plan to be reminded of: the notice only, no save button.
    AppText {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        visible: !editor.loading && !editor.loadFailed && editor.targets.count === 0
        horizontalAlignment: Text.AlignHCenter
        text: Tr.planReminderNoPlans
        size: 15
        lineHeightFactor: 1.5
        color: Qt.alpha(Theme.text, 0.65)
        wrapMode: Text.Wrap
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        anchors.bottomMargin: saveBar.height
        visible: !editor.loading && editor.targets.count > 0
        topPadding: 16
        bottomPadding: 24
        maximumContentWidth: 720

        SoftCard {
            width: parent.width
            borderRadius: 18
            padding: 18

            ColumnLayout {
                width: parent.width
                spacing: 10

                FieldLabel {
                    Layout.fillWidth: true
                    icon: "flag"
                    text: Tr.planReminderSelectPlan
                }
                PlanReminderComboBox {
                    objectName: "targetSelector"
                    Layout.fillWidth: true
                    model: editor.targets
                    textRole: "label"
                    currentIndex: editor.targetIndex
                    onActivated: index => editor.targetIndex = index
                }

                FieldLabel {
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    icon: "repeat"
                    text: Tr.scheduledAccountingRepeat
                }
                PlanReminderComboBox {
                    objectName: "repeatSelector"
                    Layout.fillWidth: true
                    model: [Tr.scheduledAccountingRepeatOnce, Tr.scheduledAccountingRepeatDaily,
                            Tr.scheduledAccountingRepeatSingleRest, Tr.scheduledAccountingRepeatDoubleRest,
                            Tr.scheduledAccountingRepeatCustomWeekly]
                    currentIndex: editor.repeatIndex
                    onActivated: index => editor.repeatIndex = index
                }

                Flow {
                    objectName: "weekdayChips"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    visible: editor.customWeekly
                    spacing: 8
                    Repeater {
                        model: 7
                        delegate: Rectangle {
                            id: chip
                            required property int index
                            readonly property int weekday: index + 1
                            readonly property bool selected: (editor.weekdayMask & (1 << index)) !== 0
                            width: Math.max(52, chipText.implicitWidth + 28)
                            height: 36
                            radius: 18
                            color: selected ? Qt.alpha(Theme.primary, 0.16) : "transparent"
                            border.width: 1
                            border.color: selected ? Qt.alpha(Theme.primary, 0.6) : Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: chipText.text
                            Accessible.checked: selected
                            AppText {
                                id: chipText
                                anchors.centerIn: parent
                                text: Tr.op.weekdayShort(chip.weekday)
                                size: 13.5
                                font.weight: chip.selected ? Font.Bold : Font.Normal
                                color: chip.selected ? Theme.readableOn(Theme.primary) : Theme.text
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: editor.setWeekday(chip.weekday, !chip.selected)
                            }
                        }
                    }
                }

                PlanReminderTile {
                    objectName: "dateTile"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    visible: editor.once
                    icon: "calendar_today"
                    label: Tr.scheduledAccountingDate
                    value: editor.dateText
                    onClicked: page.pickDate()
                }
                PlanReminderTile {
                    objectName: "timeTile"
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    icon: "schedule"
                    label: Tr.scheduledAccountingTime
                    value: editor.timeText
                    onClicked: page.pickTime()
                }
            }
        }
    }

    // The save bar, once there are plans to choose from.
    Rectangle {
        id: saveBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: visible ? 76 : 0
        visible: !editor.loading && editor.targets.count > 0
        color: Theme.surface
        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: Qt.alpha(Theme.shadowDark, 0.45)
        }
        AppButton {
            objectName: "saveButton"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 480)
            implicitHeight: 46
            text: editor.saving ? Tr.scheduledAccountingSaving : Tr.save
            enabled: !editor.saving
            onClicked: editor.save()
        }
    }
}
