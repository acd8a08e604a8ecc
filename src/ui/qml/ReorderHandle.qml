import QtQuick
import Tarnu.Ui

// The grip a ReorderableList's row is dragged by. `row` is the row's ReorderableRow.
Item {
    id: handle

    property Item row
    property color color: Qt.alpha(Theme.text, 0.45)
    readonly property Item listView: row ? row.listView : null
    readonly property bool active: area.pressed

    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.Grip

    Icon {
        anchors.centerIn: parent
        name: "drag_handle"
        size: 22
        color: handle.active ? Theme.primary : handle.color
    }

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
        preventStealing: true
        onPressed: mouse => {
            if (handle.listView)
                handle.listView.startDrag(handle.row.rowIndex, mapToItem(handle.listView, mouse.x, mouse.y).y);
        }
        onPositionChanged: mouse => {
            if (pressed && handle.listView)
                handle.listView.updateDrag(mapToItem(handle.listView, mouse.x, mouse.y).y);
        }
        onReleased: {
            if (handle.listView)
                handle.listView.finishDrag();
        }
        onCanceled: {
            if (handle.listView)
                handle.listView.cancelDrag();
        }
    }
}
