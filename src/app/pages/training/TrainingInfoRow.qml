import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// One line of the past-day card: the label in a 64 px column, the value after it.
RowLayout {
    id: line

    property string label
    default property alias value: holder.data

    spacing: 8

    AppText {
        Layout.preferredWidth: 64
        Layout.alignment: Qt.AlignTop
        text: line.label
        size: 13.5
        color: Qt.alpha(Theme.text, 0.55)
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: childrenRect.height
    }
}
