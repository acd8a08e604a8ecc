import QtQuick
import QtQuick.Window
import Tarnu.Ui

// The list divider: one device pixel in a 1 px slot, under the titles (from 56 px), in
// `shadowDark` at 45 %. A half-pixel line would fall between pixel rows and show as a
// faint smear on some rows and not at all on others.
Item {
    implicitHeight: 1
    width: parent ? parent.width : 0

    Rectangle {
        objectName: "dividerLine"
        x: 56
        width: parent.width - x
        height: 1 / Screen.devicePixelRatio
        color: Qt.alpha(Theme.shadowDark, 0.45)
    }
}
