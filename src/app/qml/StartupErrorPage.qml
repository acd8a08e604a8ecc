import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The full-window page after the third failed start-up attempt. Fixed texts and the
// fixed light colours, so it reads even when the catalogue or the theme failed.
Rectangle {
    id: root
    property string detail
    signal retryRequested

    color: "#F5F7FA"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 520)
        spacing: 16

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "error_outline"
            font.family: "Material Icons"
            font.pixelSize: 64
            color: "#E53935"
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "应用初始化失败"
            font.pixelSize: 20
            font.bold: true
            color: "#2D3748"
        }
        Text {
            Layout.fillWidth: true
            text: root.detail
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 6
            elide: Text.ElideRight
            font.pixelSize: 14
            color: "#5A6577"
        }
        Button {
            id: retry
            Layout.alignment: Qt.AlignHCenter
            onClicked: root.retryRequested()
            contentItem: Row {
                spacing: 8
                Text {
                    text: "refresh"
                    font.family: "Material Icons"
                    font.pixelSize: 18
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "重试"
                    font.pixelSize: 15
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitWidth: 120
                implicitHeight: 40
                radius: 20
                color: retry.down ? "#3A7BC8" : "#4A90D9"
            }
        }
    }
}
