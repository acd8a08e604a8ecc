import QtQuick
import Tarnu.Ui

// Calculate and Reset side by side: Calculate takes two thirds, filled with the
// primary gradient; Reset one third, a soft card. Both act at once; Calculate rests
// dimmed while a calculation is still going on.
Item {
    id: row

    property string calculateText: Tr.calcBtn
    property string resetText: Tr.resetBtn
    property bool calculateEnabled: true
    signal calculateClicked
    signal resetClicked

    implicitHeight: 52

    Rectangle {
        id: calculateButton
        objectName: "calculateButton"
        enabled: row.calculateEnabled
        opacity: enabled ? 1 : 0.45
        width: (row.width - 12) * 2 / 3
        height: row.height
        radius: 14
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.primaryLight }
            GradientStop { position: 0.5; color: Theme.primary }
            GradientStop { position: 1; color: Theme.primaryDark }
        }
        Accessible.role: Accessible.Button
        Accessible.name: row.calculateText
        // The dark themes' primaries are light: a shade keeps the white label readable.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.28 : 0)
        }
        AppText {
            anchors.centerIn: parent
            width: parent.width - 16
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: row.calculateText
            size: 16
            font.weight: Font.DemiBold
            color: "#FFFFFF"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.calculateClicked()
        }
    }
    SoftCard {
        objectName: "resetButton"
        x: calculateButton.width + 12
        width: row.width - x
        height: row.height
        borderRadius: 14
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: row.resetText
        AppText {
            anchors.centerIn: parent
            width: parent.width - 12
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: row.resetText
            size: 16
            font.weight: Font.Medium
            color: Qt.alpha(Theme.text, 0.8)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.resetClicked()
        }
    }
}
