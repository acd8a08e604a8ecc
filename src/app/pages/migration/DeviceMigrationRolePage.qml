import QtQuick
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// Whether this device sends its data or receives another's; receiving asks first how
// the incoming data is imported.
AppPage {
    id: page

    title: Tr.dataMigrationDevice
    routePath: "/settings/data-migration/role"
    focus: true

    StackView.onActivated: sendCard.forceActiveFocus()

    function openScan() {
        const stack = page.StackView.view;
        if (stack)
            stack.pushPage(Qt.resolvedUrl("MigrationQrScanPage.qml"), {});
    }

    function openHost(mode, importMode) {
        const stack = page.StackView.view;
        if (stack)
            stack.pushPage(Qt.resolvedUrl("MigrationQrHostPage.qml"), {mode: mode, importMode: importMode});
    }

    ImportModeDialog {
        id: importModeDialog
        // Only a chosen mode while this screen is still on top goes on.
        onChosen: mode => {
            if (mode.length > 0 && page.StackView.status === StackView.Active)
                page.openHost("upload", mode);
        }
    }

    AppScrollView {
        anchors.fill: parent
        spacing: 16
        topPadding: 16

        MigrationOptionCard {
            id: sendCard
            width: parent.width
            large: true
            icon: "arrow_forward"
            tint: "#009688"
            title: Tr.migrationSend
            description: Tr.migrationSendDesc
            onClicked: page.openHost("download", "overwrite")
        }
        MigrationOptionCard {
            width: parent.width
            large: true
            icon: "arrow_back"
            tint: "#448AFF"
            title: Tr.migrationReceive
            description: Tr.migrationReceiveDesc
            onClicked: importModeDialog.open()
        }
        // The other device already shows its code: read it here instead.
        MigrationOptionCard {
            objectName: "migrationUseOtherCodeCard"
            width: parent.width
            icon: "qr_code_scanner"
            tint: "#7E57C2"
            title: Tr.migrationUseOtherCode
            description: Tr.migrationUseOtherCodeDesc
            onClicked: page.openScan()
        }
    }
}
