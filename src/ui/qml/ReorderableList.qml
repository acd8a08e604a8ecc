import QtQuick
import Tarnu.Ui

// A vertical list whose rows the user drags into a new order. Rows are
// ReorderableRow items of one height (`rowHeight`); a drag starts only from a row's
// ReorderHandle, the row follows the pointer and a line marks the gap it would drop
// into. A drop reports `moveRequested(from, gap)`: the dragged index and the gap
// counted in the list before the row is taken out (0 above the first row, count below
// the last), so a drop in place reports from or from + 1. The owner moves the row.
ListView {
    id: list

    property real rowHeight: 56
    property color indicatorColor: Theme.primary
    readonly property real rowStride: rowHeight + spacing
    readonly property int dragIndex: drag.index
    readonly property real dragOffset: drag.index < 0 ? 0 : drag.pointerY - drag.startY
    // The gap the dragged row would drop into now.
    readonly property int dropGap: {
        if (drag.index < 0)
            return -1;
        // The slot the row lies nearest to is its index after the move.
        const slot = Math.max(0, Math.min(count - 1, Math.round((drag.index * rowStride + dragOffset) / rowStride)));
        return slot > drag.index ? slot + 1 : slot;
    }
    signal moveRequested(int from, int gap)

    // Called by the handles with the pointer's y in the list's coordinates.
    function startDrag(index, pointerY) {
        if (index < 0 || index >= count)
            return;
        drag.startY = pointerY;
        drag.pointerY = pointerY;
        drag.index = index;
    }
    function updateDrag(pointerY) {
        if (drag.index >= 0)
            drag.pointerY = pointerY;
    }
    function finishDrag() {
        if (drag.index < 0)
            return;
        const from = drag.index;
        const gap = dropGap;
        drag.index = -1;
        list.moveRequested(from, gap);
    }
    function cancelDrag() {
        drag.index = -1;
    }

    interactive: drag.index < 0 && contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    QtObject {
        id: drag
        property int index: -1
        property real startY: 0
        property real pointerY: 0
    }

    // The gap the row would drop into.
    Rectangle {
        parent: list.contentItem
        visible: list.dropGap >= 0 && list.dropGap !== list.dragIndex && list.dropGap !== list.dragIndex + 1
        x: 8
        width: list.width - 16
        height: 2
        radius: 1
        z: 20
        color: list.indicatorColor
        y: list.originY + list.dropGap * list.rowStride - list.spacing / 2 - 1
    }
}
