import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Stands in for a feature that is not offered yet.
Page {
    id: page
    property string routePath: "/settings/placeholder"
    property var result
    property bool canGoBack: StackView.view && StackView.view.depth > 1

    background: Rectangle { color: Theme.background }

    header: ToolBar {
        background: Rectangle { color: Theme.surface }
        RowLayout {
            anchors.fill: parent
            ToolButton {
                visible: page.canGoBack
                onClicked: page.StackView.view.pop()
                contentItem: Text {
                    text: "arrow_back"
                    font.family: "Material Icons"
                    font.pixelSize: 22
                    color: Qt.alpha(Theme.text, 0.7)
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: page.canGoBack ? 0 : 16
                text: page.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 18 * AppContext.textScale
                font.bold: true
                color: Theme.text
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "construction"
            font.family: "Material Icons"
            font.pixelSize: 80
            color: Qt.alpha(Theme.text, 0.3)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Tr.featureInDevelopment
            textFormat: Text.PlainText
            font.pixelSize: 16 * AppContext.textScale
            color: Qt.alpha(Theme.text, 0.5)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: Tr.stayTuned
            textFormat: Text.PlainText
            font.pixelSize: 13 * AppContext.textScale
            color: Qt.alpha(Theme.text, 0.35)
        }
    }
}
