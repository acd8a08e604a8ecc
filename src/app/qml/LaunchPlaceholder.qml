import QtQuick
import QtQuick.Controls

// Shown until start-up has finished: the fixed light colours, whatever the chosen theme.
Rectangle {
    id: root
    color: "#F5F7FA"

    BusyIndicator {
        anchors.centerIn: parent
        width: 36
        height: 36
        running: true
        palette.dark: "#4A90D9"
    }
}
