import QtQuick
import Tarnu.Ui

// A vertical list whose rows the user drags into a new order. Rows are
// ReorderableRow items of one height (`rowHeight`); a drag starts only from a row's
// ReorderHandle, the row follows the pointer, the rows it passes step aside to open
// the gap it would drop into, and the view scrolls while it is held at an edge. A drop reports `moveRequested(from, gap)`: the dragged index and the gap
// counted in the list before the row is taken out (0 above the first row, count below
// the last), so a drop in place reports from or from + 1. The owner moves the row.
ListView {
    id: list

    property real rowHeight: 56
    readonly property real rowStride: rowHeight + spacing
    readonly property int dragIndex: drag.index
    // Rows step aside smoothly during a drag and snap back at once when it ends.
    readonly property bool animateShifts: drag.animate
    readonly property real dragOffset: drag.index < 0 ? 0 : drag.pointerY - drag.startY + drag.scrolled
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
        drag.scrolled = 0;
        drag.scroller = list.findScroller();
        drag.index = index;
        drag.animate = true;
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
        drag.animate = false;
        drag.index = -1;
        list.moveRequested(from, gap);
    }
    function cancelDrag() {
        drag.animate = false;
        drag.index = -1;
    }
    // What scrolls while a row is dragged past the edge of the view: the list itself
    // when it is taller than its room, else the nearest flickable around it.
    function findScroller() {
        if (list.contentHeight > list.height)
            return list;
        for (let item = list.parent; item; item = item.parent) {
            if (item.contentY !== undefined && item.contentHeight !== undefined && item.flicking !== undefined)
                return item;
        }
        return null;
    }
    // The pointer's distance into the top (< 0) or bottom (> 0) edge zone of the view.
    function edgeDepth() {
        const scroller = drag.scroller;
        if (!scroller || drag.index < 0)
            return 0;
        const y = scroller === list ? drag.pointerY : scroller.mapFromItem(list, 0, drag.pointerY).y;
        const zone = Math.min(48, scroller.height / 4);
        if (y < zone)
            return y - zone;
        if (y > scroller.height - zone)
            return y - (scroller.height - zone);
        return 0;
    }

    interactive: drag.index < 0 && contentHeight > height
    boundsBehavior: Flickable.StopAtBounds

    QtObject {
        id: drag
        property int index: -1
        property real startY: 0
        property real pointerY: 0
        // How far the view has scrolled under the pointer since the drag began.
        property real scrolled: 0
        property Item scroller: null
        property bool animate: false
    }

    // Scrolls while the dragged row is held at an edge, faster the deeper it is.
    Timer {
        interval: 16
        repeat: true
        running: drag.index >= 0 && drag.scroller !== null && list.edgeDepth() !== 0
        onTriggered: {
            const scroller = drag.scroller;
            const depth = list.edgeDepth();
            const top = scroller.originY;
            const bottom = scroller.originY + Math.max(0, scroller.contentHeight - scroller.height);
            const step = Math.max(-16, Math.min(16, depth / 3));
            const next = Math.max(top, Math.min(bottom, scroller.contentY + step));
            const moved = next - scroller.contentY;
            if (moved === 0)
                return;
            scroller.contentY = next;
            // An outer view moves the list under the pointer; the list's own scrolling
            // moves its rows under the pointer: either way the row follows.
            if (scroller === list)
                drag.scrolled += moved;
            else
                drag.pointerY += moved;
        }
    }
}
