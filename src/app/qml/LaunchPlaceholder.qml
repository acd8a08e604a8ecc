import QtQuick
import Tarnu.Ui

// Shown until start-up has finished: the fixed colours of the light white theme,
// whatever theme the user chose (it is not loaded yet).
Rectangle {
    id: root
    color: "#EBEBEB"

    AppBusyIndicator {
        anchors.centerIn: parent
        size: 36
        strokeWidth: 3
        color: "#5C7CFA"
        trackColor: "#C9CAD4"
    }
}
