import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A labelled field of the rule editor: its icon and label above the control.
ColumnLayout {
    id: field

    property string label
    property string icon
    default property alias control: holder.data

    spacing: 8

    RowLayout {
        spacing: 6
        Icon {
            name: field.icon
            size: 18
            color: Qt.alpha(Theme.text, 0.6)
        }
        AppText {
            Layout.fillWidth: true
            text: field.label
            size: 13
            color: Qt.alpha(Theme.text, 0.7)
            elide: Text.ElideRight
        }
    }
    Item {
        id: holder
        Layout.fillWidth: true
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
    }
}
