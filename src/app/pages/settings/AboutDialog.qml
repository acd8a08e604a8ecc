import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The about dialog: the application icon, the title, the version and the description,
// centred; no title bar or buttons, closed by tapping outside it.
AppDialog {
    id: dialog

    property string version: "v1.0.0"

    color: Theme.background
    radius: 20
    maximumWidth: 380
    padding: 28

    contentItem: ColumnLayout {
        spacing: 0

        Item {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 60
            Layout.preferredHeight: 60
            DropShadow {
                anchors.fill: appIcon
                anchors.margins: -margin
                cornerRadius: 18
                blurRadius: 10
                offsetX: 3
                offsetY: 3
                color: Qt.alpha(Theme.primary, 0.25)
            }
            RoundedImage {
                id: appIcon
                anchors.fill: parent
                source: "qrc:/assets/icon.png"
                radius: 18
            }
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            text: Tr.appTitle
            size: 18
            font.weight: Font.Bold
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            text: Tr.versionPrefix + " " + dialog.version
            size: 13
            color: Qt.alpha(Theme.text, 0.55)
        }
        AppText {
            Layout.fillWidth: true
            Layout.topMargin: 14
            text: Tr.aboutDescription
            size: 13
            lineHeightFactor: 1.55
            color: Qt.alpha(Theme.text, 0.72)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
