import QtQuick
import Tarnu.Ui

// The one button of the screens and dialogs. `kind`: "filled" (primary fill, the
// main action), "tonal" (primary tint), "text" (no fill) or "outlined".
// `destructive` draws it in the red accent.
Item {
    id: button

    property string text
    property string icon
    property string kind: "filled"
    property bool destructive: false
    property real fontSize: 14.5
    property real horizontalPadding: 20
    readonly property color accentColor: destructive ? "#E5484D" : Theme.primary
    // Text in the accent colour darkens (or lightens) until it reads at 4.5:1 on the
    // button's own tint or the surface under it.
    readonly property color foregroundColor: kind === "filled" ? (destructive ? "#FFFFFF" : Theme.data.onPrimary)
        : Theme.readableOn(accentColor, kind === "tonal" ? Qt.tint(Theme.surface, Qt.alpha(accentColor, 0.14)) : Theme.surface)
    readonly property bool hovered: area.containsMouse
    readonly property bool pressed: area.pressed
    signal clicked

    implicitHeight: 40
    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: height / 2
        color: button.kind === "filled" ? button.accentColor
             : button.kind === "tonal" ? Qt.alpha(button.accentColor, 0.14) : "transparent"
        border.width: button.kind === "outlined" ? 1 : 0
        border.color: Qt.alpha(button.accentColor, 0.6)
    }
    // Hover and press highlight over the fill.
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: button.kind === "filled" ? "#FFFFFF" : button.accentColor
        opacity: !button.enabled ? 0 : button.pressed ? 0.16 : button.hovered ? 0.08 : 0
        Behavior on opacity { NumberAnimation { duration: 120 } }
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: Qt.alpha(button.accentColor, 0.5)
        visible: button.activeFocus
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 8
        Icon {
            visible: button.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: 18
            color: button.foregroundColor
        }
        AppText {
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            size: button.fontSize
            font.weight: Font.DemiBold
            color: button.foregroundColor
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.clicked()
    }
}
