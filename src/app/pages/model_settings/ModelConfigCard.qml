import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One model configuration: a dot when in use, its name over provider / model, whether
// a key is set, then switch, key and (for custom ones) delete.
SoftCard {
    id: card

    property string name
    property string detail
    property bool keySet: false
    property bool current: false
    property bool deletable: false
    signal switchClicked
    signal keyClicked
    signal deleteClicked

    padding: 16

    ColumnLayout {
        width: parent.width
        spacing: 14

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            Rectangle {
                visible: card.current
                Layout.alignment: Qt.AlignVCenter
                width: 8
                height: 8
                radius: 4
                color: Theme.primary
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                AppText {
                    Layout.fillWidth: true
                    text: card.name
                    size: 15.5
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                }
                AppText {
                    Layout.fillWidth: true
                    text: card.detail
                    size: 12.5
                    color: Qt.alpha(Theme.text, 0.55)
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                readonly property color badgeColor: card.keySet ? Theme.accent : "#F57C00"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: badge.implicitWidth + 16
                implicitHeight: badge.implicitHeight + 8
                radius: height / 2
                color: Qt.alpha(badgeColor, 0.14)
                AppText {
                    id: badge
                    anchors.centerIn: parent
                    text: card.keySet ? Tr.aiModelKeySet : Tr.aiModelKeyNeeded
                    size: 12
                    color: Theme.readableOn(parent.badgeColor, Qt.tint(Theme.surface, parent.color))
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            AppButton {
                Layout.fillWidth: true
                // The model in use reads as a state, not as a greyed-out button.
                kind: card.current ? "tonal" : "outlined"
                implicitHeight: 36
                text: card.current ? Tr.aiModelInUse : Tr.aiModelSwitchTo
                enabled: !card.current
                opacity: 1
                onClicked: card.switchClicked()
            }
            AppButton {
                kind: "outlined"
                implicitHeight: 36
                horizontalPadding: 16
                text: "API Key"
                onClicked: card.keyClicked()
            }
            IconButton {
                visible: card.deletable
                name: "delete_outline"
                color: "#E5484D"
                diameter: 36
                toolTip: Tr.aiModelDelete
                onClicked: card.deleteClicked()
            }
        }
    }
}
