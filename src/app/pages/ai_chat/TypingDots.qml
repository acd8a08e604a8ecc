import QtQuick
import Tarnu.Ui

// Three grey dots that swell and fade one after another with the pulse.
Row {
    id: dots

    property real pulse: 0

    spacing: 5
    Repeater {
        model: 3
        delegate: Rectangle {
            required property int index
            readonly property real phase: (dots.pulse + 0.4 * index) % 1
            readonly property real level: phase < 0.5 ? 2 * phase : 2 - 2 * phase
            width: 8
            height: 8
            radius: 4
            color: "#9E9E9E"
            opacity: 0.2 + 0.8 * level
            scale: 0.5 + 0.5 * level
        }
    }
}
