import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// One drum-style wheel of entries: the middle entry is the chosen one, drawn in the
// text colour and bold, the others fading with their distance from the middle. Besides
// dragging, a click on an entry turns the wheel to it, each notch of the mouse wheel
// and Up/Down turn it by one entry, Page Up/Down by a page.
Tumbler {
    id: wheel

    property real itemHeight: 44
    property real fontSize: 20
    // The distance between two entries on the drum, as the view lays them out.
    readonly property real pitch: visibleItemCount > 0 ? availableHeight / visibleItemCount : itemHeight

    // Turns the wheel by `steps` entries (negative: up), around the end of a wrapping
    // wheel, else stopping at the first or last entry.
    function turn(steps) {
        if (count <= 0 || steps === 0)
            return;
        const target = currentIndex + steps;
        currentIndex = wrap ? ((target % count) + count) % count : Math.max(0, Math.min(count - 1, target));
    }

    // Stands the wheel at `index` at once, without turning it there (a picker opening).
    function showIndex(index) {
        currentIndex = index;
        positionViewAtIndex(index, Tumbler.Center);
    }

    // The view the style builds turns in 180 ms; a list view's default speed would
    // take seconds across a long list of years.
    function tuneView() {
        const views = contentItem ? [contentItem].concat(Array.from(contentItem.children)) : [];
        for (const view of views) {
            if (!view || view.highlightMoveDuration === undefined)
                continue;
            view.highlightMoveDuration = 180;
            if (view.highlightMoveVelocity !== undefined)
                view.highlightMoveVelocity = -1;
        }
    }

    implicitWidth: 72
    implicitHeight: itemHeight * visibleItemCount
    visibleItemCount: 5
    wrap: true
    focusPolicy: Qt.StrongFocus
    activeFocusOnTab: true

    Component.onCompleted: tuneView()
    onWrapChanged: Qt.callLater(tuneView)
    Connections {
        target: wheel.contentItem
        function onChildrenChanged() { wheel.tuneView(); }
    }

    Keys.onPressed: event => {
        const page = Math.max(1, wheel.visibleItemCount - 1);
        const steps = event.key === Qt.Key_Up ? -1
                    : event.key === Qt.Key_Down ? 1
                    : event.key === Qt.Key_PageUp ? -page
                    : event.key === Qt.Key_PageDown ? page : 0;
        if (steps === 0)
            return;
        wheel.turn(steps);
        event.accepted = true;
    }

    background: Rectangle {
        // The band that marks the chosen entry.
        y: (wheel.height - wheel.itemHeight) / 2
        width: wheel.width
        height: wheel.itemHeight
        radius: 10
        color: Qt.alpha(Theme.primary, wheel.activeFocus ? 0.16 : 0.10)
    }

    delegate: Item {
        id: entry
        required property var modelData
        required property int index
        readonly property real distance: Math.abs(Tumbler.displacement)
        implicitHeight: wheel.itemHeight

        AppText {
            anchors.centerIn: parent
            text: entry.modelData
            size: wheel.fontSize
            font.weight: entry.distance < 0.5 ? Font.DemiBold : Font.Normal
            color: entry.distance < 0.5 ? Theme.text : Qt.alpha(Theme.text, Math.max(0.18, 0.45 - 0.12 * entry.distance))
            scale: 1 - Math.min(0.25, entry.distance * 0.08)
        }
    }

    // Above the view: clicks and the mouse wheel. The tap only watches (a drag still
    // reaches the view and cancels it); the wheel notches are counted here because a
    // wrapping drum's path view does not take them at all.
    MouseArea {
        id: pointer
        property real pendingDelta: 0
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.NoButton
        onWheel: event => {
            pointer.pendingDelta += event.angleDelta.y;
            const steps = Math.trunc(pointer.pendingDelta / 120);
            if (steps !== 0) {
                pointer.pendingDelta -= steps * 120;
                wheel.turn(-steps);
            }
            event.accepted = true;
        }
        TapHandler {
            onTapped: eventPoint => {
                wheel.forceActiveFocus(Qt.MouseFocusReason);
                const offset = (eventPoint.position.y - wheel.topPadding - wheel.availableHeight / 2) / wheel.pitch;
                wheel.turn(Math.round(offset));
            }
        }
    }
}
