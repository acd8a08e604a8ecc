import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One deleted item: its icon, title with a badge, when it was deleted and how long it
// stays, its detail line, and the restore and delete-for-good buttons.
SoftCard {
    id: card

    required property var item
    property string deletionLine
    property bool busy: false
    readonly property color tint: item.tint === "primary" ? Theme.primary
                                : item.tint === "accent" ? Theme.accent : item.tint
    // The tint as text: light tints (the teal accent) darken until they read on the card.
    readonly property color textTint: Theme.readableOn(tint)
    signal restoreClicked
    signal deleteClicked

    borderRadius: 16
    padding: 14

    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignTop
                radius: 12
                color: Qt.alpha(card.tint, 0.14)
                Icon {
                    anchors.centerIn: parent
                    name: card.item.icon
                    size: 22
                    color: card.tint
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    AppText {
                        Layout.fillWidth: true
                        Layout.maximumWidth: implicitWidth
                        text: card.item.title
                        size: 15
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Rectangle {
                        Layout.preferredWidth: badgeText.implicitWidth + 14
                        Layout.preferredHeight: 20
                        radius: 10
                        color: Qt.alpha(card.tint, 0.14)
                        AppText {
                            id: badgeText
                            anchors.centerIn: parent
                            text: card.item.badge
                            size: 11
                            font.weight: Font.DemiBold
                            color: card.textTint
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                AppText {
                    objectName: "deletionLine"
                    Layout.fillWidth: true
                    text: card.deletionLine
                    size: 12
                    // Quieter than the title, still readable on the card (the card's
                    // fill is passed so the colour follows a change of theme).
                    color: Theme.fadedText(0.5, card.fillColor)
                    wrapMode: Text.Wrap
                }
                AppText {
                    Layout.fillWidth: true
                    visible: text.length > 0
                    text: card.item.detail
                    size: 13
                    color: Qt.alpha(Theme.text, 0.7)
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            AppButton {
                kind: "outlined"
                icon: "restore"
                text: Tr.recycleBinRestore
                implicitHeight: 34
                fontSize: 13.5
                horizontalPadding: 14
                enabled: !card.busy
                onClicked: card.restoreClicked()
            }
            AppButton {
                kind: "text"
                destructive: true
                icon: "delete_forever"
                text: Tr.recycleBinDeletePermanently
                implicitHeight: 34
                fontSize: 13.5
                horizontalPadding: 14
                enabled: !card.busy
                onClicked: card.deleteClicked()
            }
        }
    }
}
