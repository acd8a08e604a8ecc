import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tarnu.Ui
import Tarnu.App

// The chat's drawer: the model in use, a new chat, the stored conversations (tap to
// open, "more" or a long press for the menu), the model settings and the version.
// It slides in from the chat page's own left edge, so the window's sidebar stays in
// view and usable (a press outside closes it); the owner dims the page under it.
Popup {
    id: drawer

    signal modelSettingsClicked
    signal menuRequested(var conversationId, string name)

    width: Math.min(320, (parent ? parent.width : 320) * 0.85)
    height: parent ? parent.height : 0
    x: 0
    y: 0
    padding: 0
    modal: true
    dim: false
    // With the focus, Escape reaches it and closes it.
    focus: true
    background: Rectangle { color: Theme.surface }
    // A short slide with a fade: drawn above the window, a full slide would pass over
    // the sidebar.
    enter: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: -32; to: 0; duration: 200; easing.type: Easing.OutCubic }
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 200 }
        }
    }
    exit: Transition {
        ParallelAnimation {
            NumberAnimation { property: "x"; from: 0; to: -32; duration: 160; easing.type: Easing.InCubic }
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 160 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 20
            spacing: 4
            AppText {
                text: Tr.aiModelName
                size: 17
                font.weight: Font.Bold
            }
            AppText {
                objectName: "drawerModelName"
                Layout.fillWidth: true
                text: AIChat.modelName
                size: 13
                color: Qt.alpha(Theme.text, 0.6)
                wrapMode: Text.Wrap
            }
        }

        DrawerItem {
            icon: "add_comment"
            label: Tr.aiNewChat
            onClicked: AIChat.newChat()
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.alpha(Theme.text, 0.08)
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AppText {
                anchors.centerIn: parent
                width: parent.width - 40
                visible: AIChat.conversations.count === 0
                text: Tr.aiWelcomeDesc
                size: 13
                color: Qt.alpha(Theme.text, 0.5)
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                model: AIChat.conversations
                boundsBehavior: Flickable.StopAtBounds
                delegate: Item {
                    id: item
                    required property var conversationId
                    required property string name
                    required property bool active
                    width: ListView.view.width
                    height: 48
                    Rectangle {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        radius: 10
                        color: item.active ? Qt.alpha(Theme.primary, 0.12)
                                           : Qt.alpha(Theme.text, rowArea.containsMouse ? 0.04 : 0)
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            drawer.close();
                            if (!item.active)
                                AIChat.switchConversation(item.conversationId);
                        }
                        onPressAndHold: drawer.menuRequested(item.conversationId, item.name)
                    }
                    AppText {
                        anchors.left: parent.left
                        anchors.leftMargin: 22
                        anchors.right: more.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.name
                        size: 14
                        font.weight: item.active ? Font.DemiBold : Font.Normal
                        color: item.active ? Theme.primary : Theme.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    IconButton {
                        id: more
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        diameter: 34
                        iconSize: 18
                        name: "more_horiz"
                        onClicked: drawer.menuRequested(item.conversationId, item.name)
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Qt.alpha(Theme.text, 0.08)
        }
        DrawerItem {
            icon: "psychology"
            label: Tr.settingsAiModels
            onClicked: drawer.modelSettingsClicked()
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 14
            text: "v1.0.0"
            size: 11.5
            color: Qt.alpha(Theme.text, 0.4)
        }
    }

    component DrawerItem: Item {
        id: entry
        property string icon
        property string label
        signal clicked
        Layout.fillWidth: true
        implicitHeight: 50
        Rectangle {
            anchors.fill: parent
            anchors.margins: 4
            radius: 10
            color: Qt.alpha(Theme.text, area.containsMouse ? 0.05 : 0)
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            spacing: 14
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: entry.icon
                size: 21
                color: Qt.alpha(Theme.text, 0.75)
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: entry.label
                size: 14.5
            }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: entry.clicked()
        }
    }
}
