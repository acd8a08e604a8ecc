import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One plan reminder: the repeat mode's icon, the plan name with its kind (or "deleted"
// in red), the repeat mode with the time, the next due time, the switch and the delete
// button. A tap opens the rule; a long press deletes it. The switch shows what is
// stored until the list reloads.
SoftCard {
    id: card

    property string planName
    property string badgeText
    property string badgeTone: "primary"
    property string repeatIcon: "today"
    property string detail
    property string nextDue
    property bool switchOn: false
    readonly property color badgeColor: badgeTone === "error" ? "#E5484D"
                                      : badgeTone === "accent" ? Theme.accent : Theme.primary
    signal clicked
    signal deleteClicked
    signal toggled(bool wanted)

    borderRadius: 16
    padding: 14

    MouseArea {
        // Under the content, so the switch and the delete button keep their own taps.
        parent: card
        anchors.fill: parent
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
        onPressAndHold: card.deleteClicked()
    }

    RowLayout {
        width: parent.width
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            radius: 12
            color: Qt.alpha(Theme.primary, 0.14)
            Icon {
                anchors.centerIn: parent
                name: card.repeatIcon
                size: 22
                color: Theme.primary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            // The name takes what it needs, cut only where the badge would not fit.
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(name.implicitHeight, 20)
                AppText {
                    id: name
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, parent.width - badgeBox.width - 8)
                    text: card.planName
                    size: 15
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Rectangle {
                    id: badgeBox
                    objectName: "reminderBadge"
                    x: name.width + 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: badge.implicitWidth + 14
                    height: 20
                    radius: 10
                    color: Qt.alpha(card.badgeColor, 0.12)
                    AppText {
                        id: badge
                        anchors.centerIn: parent
                        text: card.badgeText
                        size: 10.5
                        font.weight: Font.Bold
                        color: Theme.readableOn(card.badgeColor)
                    }
                }
            }
            AppText {
                Layout.fillWidth: true
                text: card.detail
                size: 13
                color: Qt.alpha(Theme.text, 0.7)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            AppText {
                Layout.fillWidth: true
                text: card.nextDue
                size: 12.5
                color: Qt.alpha(Theme.text, 0.55)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        AppSwitch {
            objectName: "reminderSwitch"
            Layout.alignment: Qt.AlignVCenter
            checked: card.switchOn
            onToggled: wanted => card.toggled(wanted)
        }
        IconButton {
            Layout.alignment: Qt.AlignVCenter
            name: "delete_outline"
            toolTip: Tr.btnDelete
            color: Qt.alpha(Theme.text, 0.55)
            onClicked: card.deleteClicked()
        }
    }
}
