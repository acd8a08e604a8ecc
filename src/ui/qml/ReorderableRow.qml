import QtQuick
import Tarnu.Ui

// The root of a ReorderableList's row: set `rowIndex` to the row's index. While the row
// is dragged it follows the pointer above the others.
Item {
    id: row

    property int rowIndex: -1
    readonly property Item listView: ListView.view
    readonly property bool dragged: listView !== null && listView.dragIndex === rowIndex && rowIndex >= 0

    // The rows between the dragged row's place and the gap it would drop into step
    // aside, so the dragged row never lies over another.
    readonly property real shift: {
        if (!listView || listView.dragIndex < 0 || dragged || rowIndex < 0)
            return 0;
        const from = listView.dragIndex;
        const gap = listView.dropGap;
        const slot = gap > from ? gap - 1 : gap;
        if (slot > from && rowIndex > from && rowIndex <= slot)
            return -listView.rowStride;
        if (slot < from && rowIndex >= slot && rowIndex < from)
            return listView.rowStride;
        return 0;
    }

    z: dragged ? 10 : 0
    opacity: dragged ? 0.9 : 1
    transform: Translate {
        y: row.dragged ? row.listView.dragOffset : row.shift
        Behavior on y {
            enabled: !row.dragged && row.listView !== null && row.listView.animateShifts
            NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
        }
    }
}
