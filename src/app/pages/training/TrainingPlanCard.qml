import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One training plan with its progress in the current period and its current streak.
// Swiped left it offers pin or unpin, edit and delete.
SlidableListItem {
    id: row

    required property var plan // the list model's row

    objectName: plan.key
    readonly property color tint: plan.planColor
    signal openClicked
    signal pinClicked
    signal editClicked
    signal deleteClicked

    actions: [
        SwipeAction {
            icon: "push_pin"
            label: row.plan.pinned ? Tr.swipeUnpin : Tr.swipePin
            color: "#FF9800"
            onTriggered: row.pinClicked()
        },
        SwipeAction {
            icon: "edit"
            label: "编辑"
            color: Theme.primary
            onTriggered: row.editClicked()
        },
        SwipeAction {
            icon: "delete_outline"
            label: Tr.btnDelete
            color: "#E5484D"
            onTriggered: row.deleteClicked()
        }
    ]

    SoftCard {
        width: row.width
        borderRadius: 20
        padding: 16

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Icon {
                    visible: row.plan.pinned
                    name: "push_pin"
                    size: 16
                    color: "#FF9800"
                }
                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: 12
                    color: Qt.alpha(row.tint, 0.13)
                    Icon {
                        anchors.centerIn: parent
                        name: row.plan.icon
                        size: 24
                        color: row.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    AppText {
                        Layout.fillWidth: true
                        text: row.plan.name
                        size: 16
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    AppText {
                        Layout.fillWidth: true
                        text: row.plan.subtitle
                        size: 12.5
                        color: Qt.alpha(Theme.text, 0.55)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Rectangle {
                    Layout.preferredWidth: pill.implicitWidth + 18
                    Layout.preferredHeight: 26
                    radius: 13
                    color: Qt.alpha(row.tint, 0.12)
                    AppText {
                        id: pill
                        anchors.centerIn: parent
                        text: row.plan.pillText
                        size: 13
                        font.weight: Font.DemiBold
                        color: row.tint
                    }
                }
                Icon {
                    name: "chevron_right"
                    size: 22
                    color: Qt.alpha(Theme.text, 0.35)
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 7
                radius: 3.5
                color: Qt.alpha(row.tint, 0.14)
                Rectangle {
                    width: parent.width * row.plan.ratio
                    height: parent.height
                    radius: 3.5
                    visible: width > 0
                    color: row.tint
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                AppText {
                    text: row.plan.percentText
                    size: 13.5
                    font.weight: Font.Bold
                    color: row.tint
                }
                AppText {
                    visible: row.plan.streak > 0
                    text: "🔥连续" + row.plan.streak + "天"
                    size: 12.5
                    color: "#FF7043"
                }
                Item { Layout.fillWidth: true }
                AppText {
                    text: row.plan.createdText
                    size: 12
                    color: Qt.alpha(Theme.text, 0.45)
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            anchors.margins: -16
            cursorShape: Qt.PointingHandCursor
            onClicked: row.openClicked()
        }
    }
}
