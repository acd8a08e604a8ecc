import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The other side of a migration: reads the code another device shows (its text, a
// picture of it, or its address and token) and runs the exchange it describes.
AppPage {
    id: page

    // The other device's role assumed for a typed address: "download" (it sends) or
    // "upload" (it receives).
    property string mode: "download"
    // A cancel on the other device ends in an error state too, but reads as a cancel.
    readonly property bool failed: scan.state === MigrationScanPageModel.Error && !scan.cancelled

    title: Tr.migrationUseOtherCode
    routePath: "/settings/data-migration/scan"
    focus: true

    // Esc stops a running transfer first, then goes back.
    escapeHandler: function () {
        if (scan.busy)
            scan.cancel();
        else
            page.close();
    }
    StackView.onActivated: pasteField.forceActiveFocus()

    // When the field with the focus goes out of sight, the focus goes to the step's own
    // button (Enter takes it), else to the screen (Esc still works).
    function keepFocus() {
        Qt.callLater(function () {
            const focused = page.Window.activeFocusItem;
            if (focused && focused.visible && page.activeFocus)
                return;
            if (startButton.visible)
                startButton.forceActiveFocus();
            else if (doneButton.visible)
                doneButton.forceActiveFocus();
            else if (anotherButton.visible)
                anotherButton.forceActiveFocus();
            else if (inputs.visible)
                pasteField.forceActiveFocus();
            else
                page.forceActiveFocus();
        });
    }

    MigrationScanPageModel {
        id: scan
        objectName: "migrationScanModel"
        mode: page.mode
        onFinished: SnackBar.show(Tr.migrationSuccess)
        onStateChanged: page.keepFocus()
        onTargetChanged: page.keepFocus()
    }

    ImportModeDialog {
        id: importModeDialog
        onChosen: mode => {
            if (mode.length > 0 && page.StackView.status === StackView.Active)
                scan.start(mode);
        }
    }

    FileDialog {
        id: imageDialog
        nameFilters: [Tr.migrationScanImageFilter + " (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"]
        currentFolder: PictureFolder.folder
        onAccepted: {
            PictureFolder.remember(selectedFile);
            scan.readImageFile(selectedFile);
        }
    }

    component SectionTitle: AppText {
        Layout.fillWidth: true
        size: 16
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    // Quieter text that still reads at 4.5:1 on what lies under it (a card unless set).
    component Dimmed: AppText {
        property color under: statusCard.fillColor
        Layout.fillWidth: true
        size: 13
        lineHeightFactor: 1.45
        color: Theme.fadedText(0.68, under)
        wrapMode: Text.Wrap
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        spacing: 16
        topPadding: 16
        maximumContentWidth: 640

        Dimmed {
            width: parent.width
            under: Theme.background
            text: Tr.migrationScanSubtitle
            size: 14
        }

        // Where the exchange stands: the code read, its progress, the outcome.
        SoftCard {
            id: statusCard
            objectName: "migrationScanStatus"
            width: parent.width
            visible: scan.hasTarget || scan.state !== MigrationScanPageModel.Idle
            padding: 18

            ColumnLayout {
                width: parent.width
                spacing: 10

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    Icon {
                        objectName: "migrationScanIcon"
                        Layout.alignment: Qt.AlignTop
                        name: page.failed ? "error_outline"
                            : scan.state === MigrationScanPageModel.Done ? "check_circle"
                            : scan.receiving ? "arrow_back" : "arrow_forward"
                        size: 26
                        color: page.failed ? Theme.readableOn("#E5484D")
                             : scan.state === MigrationScanPageModel.Done ? Theme.readableOn("#2E7D32")
                             : Theme.primary
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        SectionTitle {
                            objectName: "migrationScanHeadline"
                            text: page.failed ? Tr.migrationFailed
                                : scan.state === MigrationScanPageModel.Done ? Tr.migrationSuccess
                                : scan.state === MigrationScanPageModel.Decoding ? scan.statusText
                                : scan.busy ? (scan.receiving ? Tr.migrationReceive : Tr.migrationSend)
                                : scan.cancelled ? Tr.migrationCancelledTitle
                                : scan.hasTarget ? scan.targetTitle
                                : scan.statusText
                        }
                        Dimmed {
                            objectName: "migrationScanMessage"
                            visible: text.length > 0
                            text: scan.state === MigrationScanPageModel.Error ? scan.errorText
                                : scan.state === MigrationScanPageModel.Done ? scan.resultText
                                : scan.state === MigrationScanPageModel.Connecting
                                  || scan.state === MigrationScanPageModel.Transferring ? scan.statusText
                                : scan.cancelled ? scan.cancelledText
                                : scan.hasTarget ? (scan.receiving ? Tr.migrationScanWillReceive : Tr.migrationScanWillSend)
                                : ""
                            color: page.failed ? Theme.text : Theme.fadedText(0.68, under)
                        }
                        Dimmed {
                            visible: scan.hasTarget && text.length > 0
                            text: (scan.targetDevice.length > 0
                                   ? Tr.op.fill(Tr.migrationScanDevice, {name: scan.targetDevice}) + " · " : "")
                                  + scan.targetAddress
                            size: 12.5
                        }
                    }
                }

                // Progress: the share when it is known, else a running bar.
                Rectangle {
                    id: track
                    Layout.fillWidth: true
                    visible: scan.busy
                    implicitHeight: 6
                    radius: 3
                    clip: true
                    color: Qt.alpha(Theme.primary, 0.18)
                    Rectangle {
                        id: bar
                        height: parent.height
                        radius: 3
                        color: Theme.primary
                        width: scan.progress >= 0 ? parent.width * scan.progress : parent.width * 0.3
                        x: scan.progress >= 0 ? 0 : runner.position * (parent.width + width) - width
                    }
                    NumberAnimation {
                        id: runner
                        property real position: 0
                        target: runner
                        property: "position"
                        from: 0
                        to: 1
                        duration: 1400
                        loops: Animation.Infinite
                        running: track.visible && scan.progress < 0
                    }
                }

                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    spacing: 10
                    layoutDirection: Qt.RightToLeft

                    AppButton {
                        id: startButton
                        objectName: "migrationScanStart"
                        // A used-up code is not offered again: reading a new one is.
                        visible: scan.hasTarget && !scan.busy && scan.state !== MigrationScanPageModel.Done
                                 && !scan.codeSpent
                        text: scan.state === MigrationScanPageModel.Error ? Tr.retry
                            : scan.receiving ? Tr.migrationReceive : Tr.migrationSend
                        onClicked: {
                            if (scan.receiving)
                                importModeDialog.open();
                            else
                                scan.start();
                        }
                    }
                    AppButton {
                        id: doneButton
                        visible: scan.state === MigrationScanPageModel.Done
                        text: Tr.migrationDone
                        onClicked: page.close()
                    }
                    // Disabled once the step under way can't be undone; why, beside it, in
                    // text that reads (a disabled button's own label is faded).
                    AppButton {
                        id: cancelButton
                        objectName: "migrationScanCancel"
                        visible: scan.busy
                        enabled: scan.canCancel
                        kind: "outlined"
                        text: Tr.cancel
                        Accessible.description: cancelReason.visible ? cancelReason.text : ""
                        onClicked: scan.cancel()
                    }
                    Dimmed {
                        id: cancelReason
                        objectName: "migrationScanCancelReason"
                        visible: cancelButton.visible && !scan.canCancel && text !== Tr.cancel
                        text: scan.cancelText
                        width: Math.min(implicitWidth, parent.width - cancelButton.width - parent.spacing)
                        height: Math.max(implicitHeight, cancelButton.height)
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    AppButton {
                        id: anotherButton
                        objectName: "migrationScanAnother"
                        visible: !scan.busy && (scan.hasTarget || scan.state === MigrationScanPageModel.Error)
                        kind: scan.codeSpent ? "filled" : "text"
                        text: Tr.migrationScanAnother
                        onClicked: scan.reset()
                    }
                }
            }
        }

        // The three ways to read the other device's code.
        Column {
            id: inputs
            width: parent.width
            spacing: 16
            visible: !scan.busy && scan.state !== MigrationScanPageModel.Done && !scan.hasTarget

            SoftCard {
                width: parent.width
                padding: 18
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    SectionTitle { text: Tr.migrationScanPasteTitle }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        AppTextField {
                            id: pasteField
                            objectName: "migrationScanPasteField"
                            Layout.fillWidth: true
                            placeholderText: Tr.migrationScanPasteHint
                            onAccepted: if (text.trim().length > 0) scan.readText(text)
                        }
                        AppButton {
                            text: Tr.migrationScanReadText
                            enabled: pasteField.text.trim().length > 0
                            onClicked: scan.readText(pasteField.text)
                        }
                    }
                }
            }

            SoftCard {
                width: parent.width
                padding: 18
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    SectionTitle { text: Tr.migrationScanImageTitle }
                    Dimmed { text: Tr.migrationScanImageDesc }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 10
                        AppButton {
                            icon: "image"
                            kind: "tonal"
                            text: Tr.migrationScanOpenImage
                            onClicked: imageDialog.open()
                        }
                        AppButton {
                            icon: "content_paste"
                            kind: "tonal"
                            text: Tr.migrationScanPasteImage
                            onClicked: scan.readClipboardImage()
                        }
                    }
                }
            }

            SoftCard {
                width: parent.width
                padding: 18
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    SectionTitle { text: Tr.migrationScanTypeTitle }
                    SegmentedSwitch {
                        id: direction
                        Layout.fillWidth: true
                        Layout.maximumWidth: Math.max(neededWidth, 360)
                        model: [Tr.migrationScanOtherSends, Tr.migrationScanOtherReceives]
                        currentIndex: page.mode === "upload" ? 1 : 0
                        onActivated: index => currentIndex = index
                    }
                    AppText {
                        text: Tr.migrationScanAddress
                        size: 13
                        color: Theme.fadedText(0.75, statusCard.fillColor)
                    }
                    AppTextField {
                        id: addressField
                        objectName: "migrationScanAddressField"
                        Layout.fillWidth: true
                        placeholderText: Tr.migrationScanAddressHint
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
                        onAccepted: tokenField.forceActiveFocus()
                    }
                    AppText {
                        text: Tr.migrationScanToken
                        size: 13
                        color: Theme.fadedText(0.75, statusCard.fillColor)
                    }
                    AppTextField {
                        id: tokenField
                        objectName: "migrationScanTokenField"
                        Layout.fillWidth: true
                        placeholderText: Tr.migrationScanTokenHint
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        font.family: "monospace"
                        onAccepted: connectButton.clicked()
                    }
                    AppButton {
                        id: connectButton
                        Layout.alignment: Qt.AlignRight
                        text: Tr.migrationScanConnect
                        enabled: addressField.text.trim().length > 0 && tokenField.text.trim().length > 0
                        onClicked: scan.readTypedAddress(addressField.text, tokenField.text,
                                                         direction.currentIndex === 1 ? "upload" : "download")
                    }
                }
            }
        }
    }
}
