import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// A large faded icon with a title and an optional description, centred.
ColumnLayout {
    id: view

    property string icon
    property string title
    property string description

    spacing: 8

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: view.icon
        size: 64
        color: Qt.alpha(Theme.text, 0.25)
    }
    AppText {
        Layout.alignment: Qt.AlignHCenter
        text: view.title
        size: 16
        font.weight: Font.DemiBold
        color: Qt.alpha(Theme.text, 0.7)
    }
    AppText {
        Layout.alignment: Qt.AlignHCenter
        visible: view.description.length > 0
        text: view.description
        size: 13.5
        color: Qt.alpha(Theme.text, 0.5)
    }
}
