import QtQuick
import Tarnu.Ui

// The root of a ReorderableList's row: set `rowIndex` to the row's index. While the row
// is dragged it follows the pointer above the others.
Item {
    id: row

    property int rowIndex: -1
    readonly property Item listView: ListView.view
    readonly property bool dragged: listView !== null && listView.dragIndex === rowIndex && rowIndex >= 0

    z: dragged ? 10 : 0
    opacity: dragged ? 0.9 : 1
    transform: Translate {
        y: row.dragged ? row.listView.dragOffset : 0
    }
}
