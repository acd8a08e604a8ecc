import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// A vertically scrolling column that bounces at its ends, with a slim scroll bar at
// the right. Children stack in `column` (spacing `spacing`) inside the paddings; with
// `maximumContentWidth` the column stays centred at most that wide.
Flickable {
    id: view

    default property alias content: column.data
    readonly property alias column: column
    property real spacing: 0
    property real leftPadding: 20
    property real rightPadding: 20
    property real topPadding: 12
    property real bottomPadding: 40
    property real maximumContentWidth: Number.POSITIVE_INFINITY
    readonly property real availableWidth: Math.min(width - leftPadding - rightPadding, maximumContentWidth)

    contentWidth: width
    contentHeight: column.height + topPadding + bottomPadding
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    clip: true

    Column {
        id: column
        x: view.leftPadding + (view.width - view.leftPadding - view.rightPadding - view.availableWidth) / 2
        y: view.topPadding
        width: view.availableWidth
        spacing: view.spacing
    }

    ScrollBar.vertical: ScrollBar {
        id: bar
        policy: view.contentHeight > view.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        padding: 3
        contentItem: Rectangle {
            implicitWidth: bar.hovered || bar.pressed ? 8 : 5
            radius: width / 2
            color: Qt.alpha(Theme.text, bar.pressed ? 0.4 : 0.25)
            opacity: bar.active ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 250 } }
        }
        background: Item {}
    }
}
