import QtQuick
import Tarnu.Ui

// An on/off switch in the theme's colours. It shows `checked` and reports a tap as
// `toggled(wanted)` without changing itself: the owner decides what it shows (a
// setting that is confirmed only after it was stored keeps its old value meanwhile).
Item {
    id: control

    property bool checked: false
    readonly property bool hovered: area.containsMouse
    signal toggled(bool wanted)

    implicitWidth: 46
    implicitHeight: 28
    opacity: enabled ? 1 : 0.5
    activeFocusOnTab: true
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: control.toggled(!control.checked)
    Keys.onSpacePressed: control.toggled(!control.checked)

    Rectangle {
        id: track
        anchors.fill: parent
        radius: height / 2
        color: control.checked ? Theme.primary : Qt.alpha(Theme.text, Theme.dark ? 0.28 : 0.18)
        border.width: control.activeFocus ? 2 : 0
        border.color: Qt.alpha(Theme.primaryDark, 0.6)
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Rectangle {
        id: thumb
        width: control.height - 6
        height: width
        radius: width / 2
        y: 3
        x: control.checked ? control.width - width - 3 : 3
        color: control.checked ? Theme.data.onPrimary : Theme.surface
        border.width: Theme.dark ? 0 : 0.5
        border.color: Qt.alpha(Theme.shadowDark, 0.9)
        scale: area.pressed ? 0.92 : 1
        Behavior on x { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: 100 } }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.toggled(!control.checked)
    }
}
