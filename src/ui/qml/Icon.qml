import QtQuick
import Tarnu.Ui

// A Material Icons glyph, drawn from the icon font by its ligature name ("settings",
// "chevron_right"). Icons keep their size whatever the text scale.
Item {
    id: icon

    property string name
    property real size: 24
    property color color: Theme.text

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        text: icon.name
        textFormat: Text.PlainText
        color: icon.color
        font.family: "Material Icons"
        font.pixelSize: Math.max(1, Math.round(icon.size))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
