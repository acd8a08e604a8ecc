import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui

// The loading, failed and empty states of a bookkeeping screen, centred. A failed load
// offers a retry (the reason is in the log).
Item {
    id: view

    property bool loading: false
    property bool failed: false
    property bool empty: false
    property string emptyIcon: "inbox"
    property string emptyTitle
    property string emptyDescription
    signal retryClicked

    visible: loading || failed || empty

    AppBusyIndicator {
        anchors.centerIn: parent
        running: view.loading
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !view.loading && view.failed
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "cloud_off"
            size: 56
            color: Qt.alpha(Theme.text, 0.3)
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 48
            implicitHeight: 48
            radius: 24
            color: Qt.alpha(Theme.primary, retry.pressed ? 0.22 : 0.12)
            Icon {
                anchors.centerIn: parent
                name: "refresh"
                size: 26
                color: Theme.primary
            }
            MouseArea {
                id: retry
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.retryClicked()
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: !view.loading && !view.failed && view.empty
        spacing: 8
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: view.emptyIcon
            size: 64
            color: Qt.alpha(Theme.text, 0.3)
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            text: view.emptyTitle
            size: 16
            color: Qt.alpha(Theme.text, 0.7)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            text: view.emptyDescription
            size: 13
            color: Qt.alpha(Theme.text, 0.45)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
    }
}
