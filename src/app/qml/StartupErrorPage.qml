import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The full-window page after the third failed start-up attempt. Fixed texts and the
// fixed colours of the light white theme, so it reads even when the catalogue or the
// theme failed, and is never scaled by the font size.
Rectangle {
    id: root
    objectName: "startupErrorPage"
    property string detail
    signal retryRequested

    color: "#EBEBEB"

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
            color: "#33334D"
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
            lineHeight: 1.3
            color: "#5C5C70"
        }
        Button {
            id: retry
            objectName: "startupRetry"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            onClicked: root.retryRequested()
            leftPadding: 24
            rightPadding: 24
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
                    font.bold: true
                    color: "white"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitWidth: 120
                implicitHeight: 40
                radius: 20
                color: retry.down ? "#2F4BC0" : "#3C5DE6"
            }
        }
    }
}
