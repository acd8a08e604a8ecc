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
    focus: true

    StackView.onActivated: page.forceActiveFocus()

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
        color: Theme.fadedText(0.6, Theme.background)
        wrapMode: Text.Wrap
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: host.state === MigrationHostPageModel.Starting
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: host.state === MigrationHostPageModel.Failed
        text: Tr.migrationFailed + "\n" + host.failureMessage
        onRetry: host.retry()
    }

    AppScrollView {
        anchors.fill: parent
        visible: host.state === MigrationHostPageModel.Running
        topPadding: 24

        ColumnLayout {
            width: parent.width
            spacing: 20

            // The exchange is over: what went, instead of a used code.
            SoftCard {
                id: finishedCard
                objectName: "migrationHostFinished"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(page.width - 40, 420)
                visible: host.finished
                borderRadius: 24
                padding: 24
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "check_circle"
                        size: 56
                        color: Theme.readableOn("#2E7D32")
                    }
                    AppText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Tr.migrationSuccess
                        size: 18
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        objectName: "migrationHostFinishedText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: host.finishedText
                        size: 15
                        wrapMode: Text.Wrap
                    }
                    AppText {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: Tr.migrationHostFinishedHint
                        size: 13
                        lineHeightFactor: 1.45
                        color: Theme.fadedText(0.68, finishedCard.fillColor)
                        wrapMode: Text.Wrap
                    }
                    AppButton {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 6
                        text: Tr.migrationDone
                        onClicked: page.close()
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: !host.finished
                spacing: 20

                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: page.receiving ? Tr.migrationQrSubtitleReceive : Tr.migrationQrSubtitleSend
                    size: 15
                    color: Theme.fadedText(0.8, Theme.background)
                    wrapMode: Text.Wrap
                }

                // Receiving: the import mode chosen on the role screen.
                AppText {
                    objectName: "migrationHostImportMode"
                    Layout.fillWidth: true
                    visible: page.receiving
                    horizontalAlignment: Text.AlignHCenter
                    text: host.importModeText
                    size: 14
                    font.weight: Font.Bold
                    color: Theme.readableOn(host.importMode === "overwrite" ? "#E5484D" : Theme.primary, Theme.background)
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

            }

            // The upload being written, behind the modal screen.
            RowLayout {
                objectName: "migrationImportProgress"
                Layout.alignment: Qt.AlignHCenter
                // Its bar fills the row, not the page: the row keeps its own width.
                Layout.fillWidth: false
                Layout.preferredWidth: Math.min(page.width - 40, 460)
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
                    color: Theme.fadedText(0.7, Theme.background)
                }
                // Disabled once the import commits; why, below it, in text that reads (a
                // disabled button's own label is faded).
                AppButton {
                    objectName: "migrationHostCancelImport"
                    kind: "outlined"
                    enabled: host.canCancelImport
                    text: Tr.cancel
                    Accessible.description: cancelImportReason.visible ? cancelImportReason.text : ""
                    onClicked: host.cancelImport()
                }
            }
            AppText {
                id: cancelImportReason
                objectName: "migrationHostCancelImportReason"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(page.width - 40, 460)
                Layout.topMargin: -12
                visible: host.importing && !host.canCancelImport && text !== Tr.cancel
                horizontalAlignment: Text.AlignRight
                text: host.cancelImportText
                size: 13
                color: Theme.fadedText(0.68, Theme.background)
                wrapMode: Text.Wrap
            }

            ErrorState {
                objectName: "migrationHostImportCancelled"
                visible: host.importCancelled && !host.importing && !host.finished
                text: Tr.migrationHostImportCancelled
            }

            ErrorState {
                visible: host.hasError && !host.finished
                text: host.errorMessage
            }
            AppText {
                Layout.fillWidth: true
                visible: !host.hasError && !host.finished && !host.importCancelled
                horizontalAlignment: Text.AlignHCenter
                text: Tr.migrationSameWifiHint
                size: 13
                lineHeightFactor: 1.5
                color: Theme.fadedText(0.55, Theme.background)
                wrapMode: Text.Wrap
            }

            // For a device that can't read the code: what to type, or its text to copy.
            ColumnLayout {
                objectName: "migrationHostManual"
                visible: !host.finished
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(page.width - 40, 420)
                spacing: 6
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.migrationHostManualHint
                    size: 13
                    color: Theme.fadedText(0.68, Theme.background)
                    wrapMode: Text.Wrap
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.migrationScanAddress + "  " + host.addresses.join("  ·  ")
                    size: 14
                    font.family: "monospace"
                    wrapMode: Text.WrapAnywhere
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.migrationScanToken + "  " + host.token
                    size: 14
                    font.family: "monospace"
                    wrapMode: Text.WrapAnywhere
                }
                AppButton {
                    Layout.alignment: Qt.AlignHCenter
                    kind: "text"
                    icon: "content_copy"
                    text: Tr.migrationCopyCode
                    onClicked: {
                        host.copyCode();
                        SnackBar.show(Tr.migrationCodeCopied);
                    }
                }
            }
        }
    }
}
