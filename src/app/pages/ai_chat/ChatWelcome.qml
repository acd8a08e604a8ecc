import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui

// The empty chat: the sparkle tile, the greeting and four suggestions that send at once.
Flickable {
    id: welcome

    signal suggestionClicked(string text)

    contentHeight: Math.max(height, content.implicitHeight + 48)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: content
        width: Math.min(welcome.width - 48, 560)
        x: (welcome.width - width) / 2
        y: Math.max(24, (welcome.contentHeight - implicitHeight) / 2)
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 22
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: Theme.primary }
                GradientStop { position: 1; color: Theme.primaryLight }
            }
            Icon {
                anchors.centerIn: parent
                name: "auto_awesome"
                size: 36
                color: "#FFFFFF"
            }
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 20
            Layout.maximumWidth: content.width
            text: Tr.aiWelcomeTitle
            size: 20
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: Tr.aiWelcomeDesc
            size: 14
            lineHeightFactor: 1.5
            color: Qt.alpha(Theme.text, 0.65)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Flow {
            id: chips
            Layout.fillWidth: true
            Layout.topMargin: 24
            spacing: 10
            // Centred rows: the flow is as wide as its widest row allows.
            Repeater {
                model: [Tr.aiSuggestion1, Tr.aiSuggestion2, Tr.aiSuggestion3, Tr.aiSuggestion4]
                delegate: Rectangle {
                    required property string modelData
                    objectName: "suggestionChip"
                    width: Math.min(chips.width, chipText.implicitWidth + 28)
                    height: chipText.implicitHeight + 16
                    radius: height / 2
                    color: Qt.alpha(Theme.primary, chipArea.containsMouse ? 0.16 : 0.1)
                    AppText {
                        id: chipText
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 28
                        text: modelData
                        size: 13.5
                        color: Theme.primary
                        elide: Text.ElideRight
                    }
                    MouseArea {
                        id: chipArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: welcome.suggestionClicked(modelData)
                    }
                }
            }
        }
    }
}
