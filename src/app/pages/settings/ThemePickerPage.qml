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
            // The grid's shape, taller where a card's texts need it (a long English
            // description at the largest font); every card alike, so rows stay even.
            readonly property real cellHeight: {
                let needed = cellWidth / layout.aspectRatioFor(columns);
                for (let i = 0; i < cards.count; ++i) {
                    const card = cards.itemAt(i);
                    if (card)
                        needed = Math.max(needed, card.neededHeight);
                }
                return Math.ceil(needed);
            }
            // The most lines a description takes: every card keeps that many.
            readonly property int descriptionLines: {
                let lines = 2;
                for (let i = 0; i < cards.count; ++i) {
                    const card = cards.itemAt(i);
                    if (card)
                        lines = Math.max(lines, card.descriptionLineCount);
                }
                return lines;
            }
            width: scroll.availableWidth
            columns: layout.columnsFor(scroll.availableWidth)
            columnSpacing: gap
            rowSpacing: gap

            Repeater {
                id: cards
                model: Theme.modes
                delegate: ThemeCard {
                    required property string modelData
                    width: grid.cellWidth
                    height: grid.cellHeight
                    descriptionLines: grid.descriptionLines
                    mode: modelData
                    onChosen: Theme.setThemeByName(modelData)
                }
            }
        }
    }
}
