import QtQuick
import Tarnu.Ui
import Tarnu.App

// The theme screen: the six themes as a grid of cards, as many columns as the width
// allows. A tap applies the theme at once; the screen stays open with it marked.
AppPage {
    id: page

    title: Tr.themePickerTitle
    routePath: "/settings/display/theme"

    ThemeGridLayout {
        id: layout
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        topPadding: 12
        bottomPadding: 40

        Item { width: 1; height: 10 }
        Grid {
            id: grid
            readonly property real gap: 12
            readonly property real cellWidth: (scroll.availableWidth - (columns - 1) * gap) / columns
            readonly property real cellHeight: cellWidth / layout.aspectRatioFor(columns)
            width: scroll.availableWidth
            columns: layout.columnsFor(scroll.availableWidth)
            columnSpacing: gap
            rowSpacing: gap

            Repeater {
                model: Theme.modes
                delegate: ThemeCard {
                    required property string modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    mode: modelData
                    onChosen: Theme.setThemeByName(modelData)
                }
            }
        }
    }
}
