import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One savings plan: name with its progress, the bar, and the current amount, target
// and number of entries. Swiped left it offers pin or unpin and delete.
SlidableListItem {
    id: row

    required property var plan // the list model's row

    objectName: plan.key
    signal openClicked
    signal pinClicked
    signal deleteClicked

    actions: [
        SwipeAction {
            icon: "push_pin"
            label: row.plan.pinned ? Tr.swipeUnpin : Tr.swipePin
            color: "#FF9800"
            onTriggered: row.pinClicked()
        },
        SwipeAction {
            icon: "delete"
            label: Tr.btnDelete
            color: "#E5484D"
            onTriggered: row.deleteClicked()
        }
    ]

    SoftCard {
        width: row.width
        borderRadius: 20
        padding: 18

        ColumnLayout {
            width: parent.width
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Icon {
                    visible: row.plan.pinned
                    name: "push_pin"
                    size: 16
                    color: "#FF9800"
                }
                Icon {
                    name: "savings"
                    size: 22
                    color: Theme.accent
                }
                AppText {
                    Layout.fillWidth: true
                    text: row.plan.name
                    size: 16
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                AppText {
                    text: row.plan.progressText
                    size: 14
                    font.weight: Font.DemiBold
                    color: Theme.primary
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 8
                radius: 4
                color: Qt.alpha(Theme.shadowDark, 0.2)
                Rectangle {
                    width: parent.width * row.plan.progress
                    height: parent.height
                    radius: 4
                    visible: width > 0
                    color: row.plan.reached ? Theme.accent : Theme.primary
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                SavingsStat {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: Tr.savingsCurrent
                    value: row.plan.currentText
                    color: Theme.primary
                }
                SavingsStat {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: Tr.savingsTarget
                    value: row.plan.targetText
                    color: Theme.text
                }
                SavingsStat {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    label: Tr.savingsRecordCount
                    value: String(row.plan.entryCount)
                    color: Theme.accent
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.openClicked()
        }
    }
}
