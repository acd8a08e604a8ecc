import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The category of the same kind that receives the ticked bills. A tap moves them, deletes
// the category's other bills and the category, and closes with true; the whole screen
// lies under a barrier meanwhile.
AppPage {
    id: page

    // The category being deleted (a BillCategory) and the ids of the bills to move.
    property var fromCategory
    property var selectedBillIds: []
    readonly property alias targetModel: targets

    title: Tr.accountingSelectTargetCategory
    routePath: "/settings/category-select-target"
    appBar.enabled: !targets.migrating

    AccountingCategorySelectTargetModel {
        id: targets
        fromCategory: page.fromCategory
        selectedBillIds: page.selectedBillIds
        onMigrated: message => {
            page.close(true);
            SnackBar.show(message, 2000);
        }
        onMigrationFailed: message => SnackBar.show(message)
    }

    // The writes start once the barrier has been drawn.
    function afterNextFrame(work) {
        const window = page.Window.window;
        let done = false;
        const run = () => {
            if (done)
                return;
            done = true;
            if (window)
                window.frameSwapped.disconnect(run);
            work();
        };
        if (window) {
            window.frameSwapped.connect(run);
            window.requestUpdate();
        }
        // Should no frame come (a hidden window), the work still runs.
        fallback.callback = run;
        fallback.restart();
    }
    function migrateTo(row) {
        if (targets.beginMigration(row))
            afterNextFrame(() => targets.runMigration());
    }

    Timer {
        id: fallback
        property var callback
        interval: 250
        onTriggered: if (callback) callback()
    }

    AppBusyIndicator {
        anchors.centerIn: parent
        running: targets.loading
    }

    AppText {
        anchors.centerIn: parent
        visible: !targets.loading && targets.candidates.count === 0
        text: Tr.accountingNoTargetCategory
        size: 15
        color: Qt.alpha(Theme.text, 0.5)
    }

    GridView {
        id: grid
        objectName: "targetGrid"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        // Each cell carries the 12 px gap at its right, the last one past the margin;
        // cells stay about the size of what they hold (no wide empty tiles), so on a
        // wide window the grid stays narrow, centred.
        x: (parent.width - Math.min(parent.width - 32, 4 * 84 + 3 * 12)) / 2
        width: Math.min(parent.width - 32, 4 * 84 + 3 * 12) + 12
        visible: !targets.loading && targets.candidates.count > 0
        clip: true
        readonly property real columnWidth: (width - 4 * 12) / 4
        cellWidth: columnWidth + 12
        cellHeight: columnWidth / 0.72 + 16
        model: targets.candidates
        delegate: Item {
            id: cell
            required property int index
            required property string name
            required property string icon
            width: grid.columnWidth
            height: grid.cellHeight - 16

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width
                spacing: 8
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 52
                    Layout.preferredHeight: 52
                    radius: 14
                    color: AccountingColors.mutedFill
                    border.width: 1
                    border.color: AccountingColors.hairline
                    Icon {
                        anchors.centerIn: parent
                        name: cell.icon
                        size: 24
                        color: Qt.alpha(Theme.text, 0.82)
                    }
                }
                AppText {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.name
                    size: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            MouseArea {
                anchors.fill: parent
                enabled: !targets.migrating
                cursorShape: Qt.PointingHandCursor
                onClicked: page.migrateTo(cell.index)
            }
        }
    }

    // The barrier over the whole window while the bills are moved.
    Popup {
        objectName: "migratingBarrier"
        parent: Overlay.overlay
        anchors.centerIn: parent
        visible: targets.migrating
        modal: true
        dim: true
        closePolicy: Popup.NoAutoClose
        padding: 24
        Overlay.modal: Rectangle {
            color: Qt.rgba(0, 0, 0, 0.54)
        }
        background: Rectangle {
            radius: 16
            color: Theme.surface
        }
        contentItem: ColumnLayout {
            spacing: 14
            AppBusyIndicator {
                Layout.alignment: Qt.AlignHCenter
                running: targets.migrating
            }
            AppText {
                Layout.alignment: Qt.AlignHCenter
                text: Tr.accountingMigrating
                size: 14
            }
        }
    }
}
