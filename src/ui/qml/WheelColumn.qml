import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// One drum-style wheel of entries: the middle entry is the chosen one, drawn in the
// text colour and bold, the others fading with their distance from the middle. A tap
// on an entry turns the wheel to it.
Tumbler {
    id: wheel

    property real itemHeight: 44
    property real fontSize: 20

    implicitWidth: 72
    implicitHeight: itemHeight * visibleItemCount
    visibleItemCount: 5
    wrap: true

    background: Rectangle {
        // The band that marks the chosen entry.
        y: (wheel.height - wheel.itemHeight) / 2
        width: wheel.width
        height: wheel.itemHeight
        radius: 10
        color: Qt.alpha(Theme.primary, 0.10)
    }

    delegate: Item {
        id: entry
        required property var modelData
        required property int index
        readonly property real distance: Math.abs(Tumbler.displacement)
        implicitHeight: wheel.itemHeight

        AppText {
            anchors.centerIn: parent
            text: entry.modelData
            size: wheel.fontSize
            font.weight: entry.distance < 0.5 ? Font.DemiBold : Font.Normal
            color: entry.distance < 0.5 ? Theme.text : Qt.alpha(Theme.text, Math.max(0.18, 0.45 - 0.12 * entry.distance))
            scale: 1 - Math.min(0.25, entry.distance * 0.08)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: wheel.currentIndex = entry.index
        }
    }
}
