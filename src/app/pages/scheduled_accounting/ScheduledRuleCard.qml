import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One recurring-bill rule: the kind's arrow badge, the category with the amount, the
// book with the repeat mode, the next due time, how many runs wait for confirmation (a
// link to them), and the switch. A tap elsewhere opens the rule; the switch shows the
// stored flag until the list reloads.
SoftCard {
    id: card

    property bool isExpense: true
    property bool ruleEnabled: false
    property string title
    property string detail
    property string nextDue
    property string waitingText
    readonly property color tint: isExpense ? "#FF5252" : "#4CAF50"
    signal clicked
    signal toggled(bool wanted)
    signal waitingClicked

    borderRadius: 16
    padding: 14

    MouseArea {
        // Under the content, so the switch keeps its own taps.
        parent: card
        anchors.fill: parent
        z: -1
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }

    RowLayout {
        width: parent.width
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 42
            Layout.preferredHeight: 42
            radius: 12
            color: Qt.alpha(card.tint, 0.14)
            Icon {
                anchors.centerIn: parent
                name: card.isExpense ? "arrow_upward" : "arrow_downward"
                size: 22
                color: card.tint
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            AppText {
                Layout.fillWidth: true
                text: card.title
                size: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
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
            AppText {
                id: waitingLink
                objectName: "waitingLink"
                visible: card.waitingText.length > 0
                text: card.waitingText + "  ›"
                size: 13
                font.weight: Font.DemiBold
                font.underline: waitingArea.containsMouse
                color: Theme.readableOn(Theme.primary, Theme.surface)
                Accessible.role: Accessible.Link
                Accessible.name: card.waitingText
                MouseArea {
                    id: waitingArea
                    anchors.fill: parent
                    anchors.margins: -4
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.waitingClicked()
                }
            }
        }

        AppSwitch {
            Layout.alignment: Qt.AlignVCenter
            checked: card.ruleEnabled
            onToggled: wanted => card.toggled(wanted)
        }
    }
}
