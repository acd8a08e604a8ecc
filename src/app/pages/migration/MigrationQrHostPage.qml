import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// Runs one migration session: its QR code for the other device, then the outcome.
// Leaving the screen closes the session.
AppPage {
    id: page

    // "download" sends this device's data; "upload" receives with `importMode`.
    property string mode: "download"
    property string importMode: "overwrite"
    readonly property bool receiving: mode === "upload"

    title: receiving ? Tr.migrationQrTitleReceive : Tr.migrationQrTitleSend
    routePath: "/settings/data-migration/host"

    MigrationHostPageModel {
        id: host
        mode: page.mode
        importMode: page.importMode
        onUploadSucceeded: SnackBar.show(Tr.migrationSuccess)
    }
    Component.onCompleted: host.start()

    component ErrorState: AppText {
        Layout.fillWidth: true
        Layout.margins: 24
        horizontalAlignment: Text.AlignHCenter
        size: 14
        lineHeightFactor: 1.5
        color: Qt.alpha(Theme.text, 0.6)
        wrapMode: Text.Wrap
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: host.state === MigrationHostPageModel.Starting
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: host.state === MigrationHostPageModel.Failed
        text: (Tr.migrationFailed + ": " + host.failure).trim()
        onRetry: host.retry()
    }

    AppScrollView {
        anchors.fill: parent
        visible: host.state === MigrationHostPageModel.Running
        topPadding: 24

        ColumnLayout {
            width: parent.width
            spacing: 20

            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: page.receiving ? Tr.migrationQrSubtitleReceive : Tr.migrationQrSubtitleSend
                size: 15
                color: Qt.alpha(Theme.text, 0.8)
                wrapMode: Text.Wrap
            }

            SoftCard {
                Layout.alignment: Qt.AlignHCenter
                borderRadius: 24
                padding: 16
                Rectangle {
                    implicitWidth: 240 + 32
                    implicitHeight: 240 + 32
                    radius: 16
                    color: "white"
                    QrCodeItem {
                        objectName: "migrationQrCode"
                        anchors.centerIn: parent
                        width: 240
                        height: 240
                        text: host.qrData
                    }
                }
            }

            // The upload being written, behind the modal screen.
            RowLayout {
                objectName: "migrationImportProgress"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 320
                visible: host.importing
                spacing: 12
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 6
                    radius: 3
                    color: Qt.alpha(Theme.primary, 0.18)
                    Rectangle {
                        width: parent.width * host.importProgress
                        height: parent.height
                        radius: 3
                        color: Theme.primary
                    }
                }
                AppText {
                    text: Math.round(host.importProgress * 100) + "%"
                    size: 13
                    color: Qt.alpha(Theme.text, 0.7)
                }
            }

            ErrorState {
                visible: host.hasError
                text: host.errorText
            }
            AppText {
                Layout.fillWidth: true
                visible: !host.hasError && host.completed
                horizontalAlignment: Text.AlignHCenter
                text: Tr.migrationSuccess
                size: 15
                font.weight: Font.Bold
                color: "#2E7D32"
            }
            AppText {
                Layout.fillWidth: true
                visible: !host.hasError && !host.completed
                horizontalAlignment: Text.AlignHCenter
                text: Tr.migrationSameWifiHint
                size: 13
                lineHeightFactor: 1.5
                color: Qt.alpha(Theme.text, 0.55)
                wrapMode: Text.Wrap
            }
        }
    }
}
