import QtQuick
import Tarnu.Ui

// A list row that slides left to uncover its action buttons (74 px each) behind its
// right edge. The whole row takes horizontal drags; a release faster than 300 px/s
// opens or closes by its direction, a slower one by whether the row is past half the
// panel. While open the content takes no taps: a tap on it closes the row. A button
// tap first closes the row, then runs the action once. A row without actions never
// moves. A right click opens and closes the panel as well. Put the row's content
// inside; its height is the content's.
Item {
    id: row

    property list<SwipeAction> actions
    default property alias content: contentHolder.data
    readonly property bool isOpen: slide.isOpen
    readonly property alias slideState: slide

    function close() {
        slide.close();
    }

    implicitWidth: contentHolder.childrenRect.width
    implicitHeight: contentHolder.childrenRect.height
    clip: true

    SlidableListItemState {
        id: slide
        actionCount: row.actions.length
    }

    // The panel behind the content, along the right edge.
    Row {
        id: panel
        anchors.right: parent.right
        height: parent.height
        visible: slide.offset < 0

        Repeater {
            model: row.actions.length
            delegate: Item {
                id: button
                required property int index
                readonly property SwipeAction action: row.actions[index]
                readonly property bool first: index === 0
                readonly property bool last: index === row.actions.length - 1
                width: slide.panelWidth / Math.max(1, row.actions.length)
                height: panel.height

                // Rounded on the panel's outer corners only.
                Rectangle {
                    anchors.fill: parent
                    radius: button.first || button.last ? 20 : 0
                    color: button.action ? button.action.color : "transparent"
                }
                Rectangle {
                    visible: button.first && !button.last
                    anchors.right: parent.right
                    width: parent.width / 2
                    height: parent.height
                    color: button.action ? button.action.color : "transparent"
                }
                Rectangle {
                    visible: button.last && !button.first
                    anchors.left: parent.left
                    width: parent.width / 2
                    height: parent.height
                    color: button.action ? button.action.color : "transparent"
                }
                Rectangle {
                    anchors.fill: parent
                    radius: button.first || button.last ? 20 : 0
                    color: "#FFFFFF"
                    opacity: buttonArea.pressed ? 0.18 : buttonArea.containsMouse ? 0.08 : 0
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: button.action ? button.action.icon : ""
                        size: 22
                        color: "#FFFFFF"
                    }
                    AppText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, button.width - 8)
                        horizontalAlignment: Text.AlignHCenter
                        text: button.action ? button.action.label : ""
                        size: 12
                        font.weight: Font.Medium
                        color: "#FFFFFF"
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    id: buttonArea
                    anchors.fill: parent
                    enabled: slide.isOpen
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        if (slide.handleActionTap() && button.action)
                            button.action.triggered();
                    }
                }
            }
        }
    }

    // The content, moved by the offset.
    Item {
        id: contentHolder
        x: slide.offset
        width: row.width
        height: row.height
    }

    // While open, a tap anywhere on the content closes the row and goes no further.
    MouseArea {
        x: contentHolder.x
        width: row.width
        height: row.height
        enabled: slide.isOpen
        visible: slide.isOpen
        onClicked: slide.handleContentTap()
    }

    // With a mouse, a right click opens (or closes) the panel too.
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: row.actions.length > 0
        onTapped: slide.isOpen ? slide.close() : slide.open()
    }

    DragHandler {
        id: drag
        target: null
        xAxis.enabled: true
        yAxis.enabled: false
        enabled: row.actions.length > 0
        property real lastX: 0
        onActiveChanged: {
            if (active) {
                lastX = 0;
                slide.dragStart();
            } else {
                slide.release();
            }
        }
        onTranslationChanged: {
            if (!active)
                return;
            slide.dragUpdate(translation.x - lastX);
            lastX = translation.x;
        }
    }
}
