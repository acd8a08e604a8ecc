import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The plan reminders: each rule with its plan, repeat mode, time and next due time, a
// switch and a delete button; a tap or the add button opens the editor. Only a change
// that was stored reloads and reschedules.
AppPage {
    id: page

    title: Tr.planNotifications
    routePath: "/settings/notification"
    readonly property alias pageModel: reminders

    NotificationPageModel {
        id: reminders
        onRefreshFinished: list.finishRefresh()
        onMessage: text => SnackBar.show(text)
        onNotificationExplanationRequested: explanation.open()
        onDeleteConfirmationRequested: {
            Dialogs.confirm(page, {
                title: Tr.notifyDeleteReminder,
                message: Tr.notifyDeleteConfirm,
                confirmText: Tr.btnDelete,
                destructive: true
            }).then(ok => reminders.answerDeleteConfirmation(ok));
        }
    }

    NotificationPermissionDialog {
        id: explanation
        onAnswered: value => reminders.answerNotificationExplanation(value)
    }

    // The editor for the rule (or a new one); only a save reloads and reschedules.
    function openEditor(rule) {
        if (!page.stack)
            return;
        const properties = rule === undefined || rule === null ? {} : {rule: rule};
        page.stack.pushPage(Qt.resolvedUrl("PlanReminderEditPage.qml"), properties).then(result => {
            if (page.StackView.view)
                reminders.editorClosed(result === true);
        });
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: reminders.loading
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: !reminders.loading && reminders.loadFailed
        onRetry: reminders.retry()
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !reminders.loading && !reminders.loadFailed
        spacing: 0

        // Where the system stops apps in the background: the start-up guide.
        SoftCard {
            objectName: "autoStartGuide"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            visible: reminders.showAutoStartGuide
            borderRadius: 16
            padding: 14

            RowLayout {
                width: parent.width
                spacing: 12
                Rectangle {
                    Layout.alignment: Qt.AlignTop
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 12
                    color: Qt.alpha("#448AFF", 0.14)
                    Icon {
                        anchors.centerIn: parent
                        name: "settings"
                        size: 22
                        color: "#448AFF"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppText {
                        Layout.fillWidth: true
                        text: Tr.planReminderHuaweiAutoStartGuideTitle
                        size: 14.5
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: Tr.planReminderHuaweiAutoStartGuideDesc
                        size: 12.5
                        lineHeightFactor: 1.45
                        color: Qt.alpha(Theme.text, 0.65)
                        wrapMode: Text.Wrap
                    }
                    AppButton {
                        kind: "text"
                        icon: "open_in_new"
                        text: Tr.notifyOpenSettings
                        horizontalPadding: 8
                        implicitHeight: 34
                        onClicked: reminders.openAutoStartSettings()
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // No rules yet: the notice, without pull to refresh.
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 420)
                visible: reminders.rules.count === 0
                spacing: 12
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "notifications_none"
                    size: 72
                    color: Qt.alpha(Theme.text, 0.22)
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.planReminderEmpty
                    size: 16
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.planReminderEmptyDesc
                    size: 13
                    color: Qt.alpha(Theme.text, 0.6)
                    wrapMode: Text.Wrap
                }
            }

            PullToRefreshList {
                id: list
                anchors.fill: parent
                visible: reminders.rules.count > 0
                leftMargin: 16
                rightMargin: 16
                topMargin: 12
                bottomMargin: 100
                spacing: 12
                model: reminders.rules
                onRefreshRequested: reminders.refresh()
                delegate: PlanReminderCard {
                    id: row
                    // The row's roles; the card's own properties take them by name.
                    required property var model
                    objectName: model.rowKey
                    width: list.width - 32
                    planName: model.planName
                    badgeText: model.badgeText
                    badgeTone: model.badgeTone
                    repeatIcon: model.repeatIcon
                    detail: model.detail
                    nextDue: model.nextDue
                    switchOn: model.switchOn
                    onClicked: page.openEditor(row.model.rule)
                    onDeleteClicked: reminders.deleteRule(row.model.ruleId)
                    onToggled: wanted => reminders.toggleRule(row.model.ruleId, wanted)
                }
            }
        }
    }

    // The add button floats over the list.
    Item {
        id: addButton
        objectName: "addReminderButton"
        width: 56
        height: 56
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        z: 5
        visible: !reminders.loading && !reminders.loadFailed
        signal clicked
        onClicked: page.openEditor(null)

        DropShadow {
            anchors.fill: fab
            anchors.margins: -margin
            cornerRadius: fab.radius
            blurRadius: 12
            offsetY: 4
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.5 : 0.22)
        }
        Rectangle {
            id: fab
            anchors.fill: parent
            radius: width / 2
            color: addArea.pressed ? Qt.darker(Theme.primary, 1.1) : Theme.primary
        }
        Icon {
            anchors.centerIn: parent
            name: "add"
            size: 28
            color: Theme.data.onPrimary
        }
        MouseArea {
            id: addArea
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: addButton.clicked()
        }
        Accessible.role: Accessible.Button
        Accessible.name: Tr.planReminderAdd
    }
}
