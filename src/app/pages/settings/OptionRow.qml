import QtQuick
import Tarnu.Ui

// A choice of the font-size and language screens: an icon or a badge in a 32 px box
// (tinted while selected), the title over the description, and the mark at the right
// (a filled check while selected, an empty ring otherwise, cross-fading over 200 ms).
Item {
    id: row

    property string icon
    property string badge
    property string title
    property string description
    property bool selected: false
    readonly property bool hovered: area.containsMouse
    signal clicked

    implicitHeight: Math.max(32, texts.implicitHeight) + 26
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: row.clicked()
    Keys.onReturnPressed: row.clicked()
    Keys.onSpacePressed: row.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.text
        opacity: area.pressed ? 0.08 : (row.hovered || row.activeFocus) ? 0.04 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }

    Rectangle {
        id: box
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        radius: 9
        color: row.selected ? Qt.alpha(Theme.primary, 0.14) : Qt.alpha(Theme.shadowDark, 0.14)
        Behavior on color { ColorAnimation { duration: 200 } }
        Icon {
            anchors.centerIn: parent
            visible: row.badge.length === 0
            name: row.icon
            size: 19
            color: row.selected ? Theme.primary : Qt.alpha(Theme.text, 0.5)
        }
        Text {
            // A flag, or its two letters where no emoji font draws flags.
            readonly property bool letters: row.badge.length > 0 && row.badge.charCodeAt(0) < 0xD800
            anchors.centerIn: parent
            visible: row.badge.length > 0
            text: row.badge
            textFormat: Text.PlainText
            // Flags from the colour emoji font by name, so no monochrome symbol font that
            // happens to come first in the fallback list draws them.
            font.family: letters ? Qt.application.font.family : "Noto Color Emoji"
            font.pixelSize: letters ? 12 : 20
            font.weight: letters ? Font.Bold : Font.Normal
            font.letterSpacing: letters ? 0.5 : 0
            color: row.selected ? Theme.primary : Qt.alpha(Theme.text, 0.6)
        }
    }

    Column {
        id: texts
        anchors.left: box.right
        anchors.leftMargin: 12
        anchors.right: mark.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        AppText {
            width: parent.width
            text: row.title
            size: 15.5
            lineHeightFactor: 1.3
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        AppText {
            width: parent.width
            text: row.description
            size: 12
            lineHeightFactor: 1.35
            color: Qt.alpha(Theme.text, 0.5)
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        Icon {
            anchors.centerIn: parent
            name: "radio_button_unchecked"
            size: 22
            color: Qt.alpha(Theme.text, 0.35)
            opacity: row.selected ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        Icon {
            anchors.centerIn: parent
            name: "check_circle"
            size: 22
            color: Theme.primary
            opacity: row.selected ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
