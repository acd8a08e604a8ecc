import QtQuick
import Tarnu.Ui

// A vertical list that can always be pulled down, also when its rows do not fill it:
// pulled past the threshold and let go, it shows a spinning indicator (the primary
// colour on `indicatorBackground`) and asks for `refreshRequested`; the owner reloads
// and calls `finishRefresh()`. F5 asks for a refresh too.
ListView {
    id: list

    property alias pullThreshold: pull.threshold
    readonly property bool refreshing: pull.refreshing
    property color indicatorColor: Theme.primary
    property color indicatorBackground: Theme.surface
    signal refreshRequested

    function finishRefresh() {
        pull.finish();
    }
    function refresh() {
        return pull.trigger();
    }

    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragOverBounds
    boundsMovement: Flickable.FollowBoundsBehavior
    activeFocusOnTab: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_F5) {
            pull.trigger();
            event.accepted = true;
        }
    }

    PullToRefreshState {
        id: pull
        onRefreshRequested: list.refreshRequested()
    }

    onVerticalOvershootChanged: {
        if (dragging)
            pull.pull(-verticalOvershoot);
    }
    onDraggingChanged: {
        if (!dragging)
            pull.release();
    }

    // The indicator floats over the list's top edge.
    Item {
        id: indicator
        readonly property real rest: 16
        parent: list
        z: 10
        width: 40
        height: 40
        x: (list.width - width) / 2
        y: pull.refreshing ? rest : Math.min(pull.pullDistance, pull.threshold * 1.3) - height - 4 + rest * pull.progress
        visible: pull.refreshing || pull.pullDistance > 4
        opacity: pull.refreshing ? 1 : Math.min(1, pull.progress * 1.5)
        Behavior on y {
            enabled: !list.dragging
            NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
        }

        DropShadow {
            anchors.fill: disc
            anchors.margins: -margin
            cornerRadius: disc.radius
            blurRadius: 6
            offsetY: 2
            color: Qt.rgba(0, 0, 0, Theme.dark ? 0.45 : 0.16)
        }
        Rectangle {
            id: disc
            anchors.fill: parent
            radius: width / 2
            color: list.indicatorBackground
        }
        Icon {
            id: arrow
            anchors.centerIn: parent
            name: "refresh"
            size: 24
            color: list.indicatorColor
            opacity: pull.armed || pull.refreshing ? 1 : 0.6
            rotation: pull.refreshing ? 0 : pull.progress * 270
            RotationAnimator on rotation {
                running: pull.refreshing
                from: 0
                to: 360
                duration: 800
                loops: Animation.Infinite
            }
        }
    }
}
