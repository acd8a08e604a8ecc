import QtQuick
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// Chooses how data moves: through the cloud (not offered yet) or straight to another
// device on the same network.
AppPage {
    id: page

    title: Tr.dataMigration
    routePath: "/settings/data-migration"
    focus: true

    StackView.onActivated: deviceCard.forceActiveFocus()

    AppScrollView {
        anchors.fill: parent
        spacing: 14
        topPadding: 16

        MigrationOptionCard {
            width: parent.width
            icon: "cloud_queue"
            tint: "#448AFF"
            title: Tr.dataMigrationCloud
            description: Tr.dataMigrationCloudDesc
            onClicked: SnackBar.show(Tr.dataMigrationCloudComingSoon)
        }
        MigrationOptionCard {
            id: deviceCard
            width: parent.width
            icon: "devices"
            tint: "#009688"
            title: Tr.dataMigrationDevice
            description: Tr.dataMigrationDeviceDesc
            onClicked: {
                const stack = page.StackView.view;
                if (stack)
                    stack.pushPage(Qt.resolvedUrl("DeviceMigrationRolePage.qml"), {});
            }
        }
    }
}
