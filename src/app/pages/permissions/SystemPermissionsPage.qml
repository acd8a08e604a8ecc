import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// The six permission kinds with their status; each card's button asks for its kind.
AppPage {
    id: page

    title: Tr.systemPermissions
    routePath: "/settings/permissions"

    SystemPermissionsPageModel {
        id: permissions
        onNotificationExplanationRequested: explanation.open()
        onRefreshingChanged: if (!refreshing) list.finishRefresh()
    }

    NotificationPermissionDialog {
        id: explanation
        onAnswered: value => permissions.answerNotificationExplanation(value)
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: permissions.loading
    }

    PullToRefreshList {
        id: list
        anchors.fill: parent
        visible: !permissions.loading
        leftMargin: 16
        rightMargin: 16
        topMargin: 12
        bottomMargin: 32
        spacing: 12
        model: permissions.cards
        onRefreshRequested: permissions.refresh()

        delegate: SoftCard {
            id: card
            required property var modelData
            readonly property color tint: modelData.tint === "primary" ? Theme.primary : modelData.tint
            readonly property color statusColor: modelData.granted ? "#2E7D32" : Theme.primary
            width: list.width - 32
            borderRadius: 16
            padding: 14

            RowLayout {
                width: parent.width
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: 13
                    color: Qt.alpha(card.tint, 0.14)
                    Icon {
                        anchors.centerIn: parent
                        name: card.modelData.icon
                        size: 22
                        color: card.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppText {
                        Layout.fillWidth: true
                        text: Tr.op.text(card.modelData.titleKey)
                        size: 15
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: Tr.op.text(card.modelData.descriptionKey)
                        size: 12.5
                        lineHeightFactor: 1.35
                        color: Qt.alpha(Theme.text, 0.56)
                        wrapMode: Text.Wrap
                    }
                }
                Rectangle {
                    Layout.preferredWidth: statusText.implicitWidth + 24
                    Layout.preferredHeight: 30
                    radius: 15
                    color: Qt.alpha(card.statusColor, 0.12)
                    AppText {
                        id: statusText
                        anchors.centerIn: parent
                        text: Tr.op.text(card.modelData.statusKey, card.modelData.statusFallback)
                        size: 12
                        font.weight: Font.Bold
                        color: card.statusColor
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: permissions.requestPermission(card.modelData.kind)
                    }
                }
            }
        }
    }
}
