import QtQuick
import Tarnu.Ui
import Tarnu.App

// A week step of the statistics screen: a small muted circle with an arrow, faded and
// deaf while disabled.
Rectangle {
    id: chevron

    property string icon
    signal clicked

    implicitWidth: 28
    implicitHeight: 28
    radius: 14
    color: AccountingColors.mutedFill

    Icon {
        anchors.centerIn: parent
        name: chevron.icon
        size: 14
        color: Qt.alpha(Theme.text, chevron.enabled ? 0.8 : 0.26)
    }
    MouseArea {
        anchors.fill: parent
        enabled: chevron.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: chevron.clicked()
    }
}
