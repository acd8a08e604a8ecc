import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// What a screen shows in place of its content when loading it failed: an icon, the
// message and, when `retryText` is set, a button that emits `retry`. Centre it in the
// area the content would fill.
ColumnLayout {
    id: root

    property string icon: "error_outline"
    property string text: Tr.loadFailed
    property string retryText: Tr.retry
    signal retry

    spacing: 12
    width: Math.min(implicitWidth, parent ? parent.width - 48 : implicitWidth)

    Icon {
        Layout.alignment: Qt.AlignHCenter
        name: root.icon
        size: 48
        color: Qt.alpha(Theme.text, 0.35)
    }
    AppText {
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 420
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.text
        size: 14.5
        lineHeightFactor: 1.5
        color: Qt.alpha(Theme.text, 0.7)
    }
    AppButton {
        objectName: "errorStateRetry"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
        visible: root.retryText.length > 0
        kind: "tonal"
        icon: "refresh"
        text: root.retryText
        onClicked: root.retry()
    }
}
