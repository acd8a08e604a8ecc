import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// A one-line entry in the theme's colours: a rounded frame that turns primary while
// focused and red while `hasError` is set. Typed text is never interpreted as markup.
TextField {
    id: field

    property bool hasError: false
    property real size: 15
    readonly property color errorColor: "#FF5252"

    implicitHeight: 46
    leftPadding: 14
    rightPadding: 14
    font.pixelSize: Math.round(size * DisplayPrefsScope.textScale)
    color: Theme.text
    placeholderTextColor: Qt.alpha(Theme.text, 0.4)
    selectionColor: Qt.alpha(Theme.primary, 0.35)
    selectedTextColor: Theme.text
    passwordCharacter: "•"
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        radius: 12
        color: Theme.dark ? Qt.darker(Theme.surface, 1.15) : Qt.alpha(Theme.background, 0.6)
        border.width: field.hasError || field.activeFocus ? 1.5 : 1
        border.color: field.hasError ? field.errorColor
                    : field.activeFocus ? Theme.primary : Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
        Behavior on border.color { ColorAnimation { duration: 120 } }
    }
}
