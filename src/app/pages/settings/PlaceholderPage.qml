import QtQuick
import Tarnu.Ui
import Tarnu.App

// Stands in for a feature that is not offered yet: its title in the app bar, and a
// construction sign with "in development" and "stay tuned" below.
AppPage {
    id: page

    routePath: "/settings/placeholder"
    appBarColor: Theme.surface

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 0

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "construction"
            size: 80
            color: Qt.alpha(Theme.text, 0.3)
        }
        AppText {
            width: parent.width
            topPadding: 16
            horizontalAlignment: Text.AlignHCenter
            text: Tr.featureInDevelopment
            size: 16
            color: Qt.alpha(Theme.text, 0.5)
            wrapMode: Text.Wrap
        }
        AppText {
            width: parent.width
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            text: Tr.stayTuned
            size: 13
            color: Qt.alpha(Theme.text, 0.35)
            wrapMode: Text.Wrap
        }
    }
}
