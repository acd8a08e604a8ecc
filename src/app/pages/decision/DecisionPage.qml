import QtQuick
import Tarnu.Ui
import Tarnu.App

// The tools tab's root: the nine calculators in one card. A tile opens its screen on
// this tab's stack, so the tab keeps its own back stack; the hub itself keeps no state.
AppPage {
    id: page

    title: Tr.decisionTitle
    routePath: "/decision"
    appBarColor: Theme.background
    readonly property alias hubModel: hub
    readonly property alias scrollView: scroll

    DecisionHubModel { id: hub }

    function open(tile) {
        if (!page.stack)
            return;
        const url = AppContext.screenUrl(tile.screen);
        if (url.length > 0)
            page.stack.pushPage(url, {routePath: tile.routePath});
        else
            page.stack.pushPage(Qt.resolvedUrl("PlaceholderPage.qml"),
                                {title: Tr.op.text(tile.titleKey), routePath: tile.routePath});
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        topPadding: 16
        bottomPadding: 40
        maximumContentWidth: 760

        SoftCard {
            width: parent.width
            padding: 0
            topPadding: 6
            bottomPadding: 6
            implicitHeight: tiles.implicitHeight + topPadding + bottomPadding
            Column {
                id: tiles
                width: parent.width
                Repeater {
                    model: hub.tiles
                    delegate: Column {
                        id: entry
                        required property var modelData
                        required property int index
                        width: tiles.width
                        ToolTile {
                            objectName: "tile_" + entry.modelData.screen
                            width: parent.width
                            icon: entry.modelData.icon
                            accent: entry.modelData.color === "primary" ? Theme.primary : entry.modelData.color
                            tintOpacity: entry.modelData.tintOpacity
                            title: Tr.op.text(entry.modelData.titleKey)
                            description: Tr.op.text(entry.modelData.descriptionKey)
                            onClicked: page.open(entry.modelData)
                        }
                        Rectangle {
                            visible: entry.index < hub.tiles.length - 1
                            x: 74
                            width: parent.width - x - 16
                            height: 0.5
                            color: Qt.alpha(Theme.shadowDark, 0.45)
                        }
                    }
                }
            }
        }
    }
}
