import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One choice of the category warning sheet: a tinted icon, a title over a faint
// subtitle and a forward arrow; highlighted in the primary colour.
Rectangle {
    id: tile

    property string icon
    property color accent: Theme.primary
    property string title
    property string subtitle
    property bool highlighted: false
    signal clicked

    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: highlighted ? Qt.tint(Theme.surface, Qt.alpha(Theme.primary, 0.12)) : AccountingColors.mutedFill
    border.width: 1
    border.color: highlighted ? Qt.alpha(Theme.primary, 0.35) : AccountingColors.hairline

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: Theme.text
        opacity: area.pressed ? 0.08 : area.containsMouse ? 0.03 : 0
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 10
            color: Qt.tint(Theme.surface, Qt.alpha(tile.accent, 0.14))
            Icon {
                anchors.centerIn: parent
                name: tile.icon
                size: 22
                color: tile.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            AppText {
                Layout.fillWidth: true
                text: tile.title
                size: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            AppText {
                Layout.fillWidth: true
                text: tile.subtitle
                size: 12.5
                color: Qt.alpha(Theme.text, 0.55)
                wrapMode: Text.Wrap
            }
        }
        Icon {
            name: "arrow_forward_ios"
            size: 14
            color: Qt.alpha(Theme.text, 0.35)
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.clicked()
    }
}
