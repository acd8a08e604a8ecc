import QtQuick
import Tarnu.Ui
import Tarnu.App

// The plans tab's root: one card per kind of plan (savings, compound interest,
// training) with how many there are; a card opens its list. The counts reload when
// the tab shows, when a plan is deleted, after an opened list closes, and on a pull.
AppPage {
    id: page

    title: Tr.planTitle

    readonly property alias hubModel: hub

    PlanHubModel {
        id: hub
    }

    // Opens a list above the hub and reloads when it has closed. A list screen that is
    // not in the app yet opens the placeholder under the card's title.
    function open(screen, title) {
        if (!page.stack)
            return;
        const url = AppContext.screenUrl(screen);
        const pending = url ? page.stack.pushPage(url, {})
                            : page.stack.pushPage(AppContext.screenUrl("PlaceholderPage"), {title: title});
        pending.then(function () {
            // The hub may be gone when the pushed screen returns after its tab closed.
            if (hub)
                hub.load();
        });
    }

    readonly property var cards: [
        {
            title: Tr.savingsPlan,
            description: Tr.savingsPlanDesc,
            countText: hub.savingsText,
            icon: "savings",
            color: Theme.accent,
            screen: "SavingsPlanListPage"
        },
        {
            title: Tr.compoundPlan,
            description: Tr.compoundPlanDesc,
            countText: hub.compoundText,
            icon: "trending_up",
            color: Theme.primary,
            screen: "CompoundPlanListPage"
        },
        {
            // The training card's texts are the same in every language.
            title: "训练计划",
            description: "记录健身、钢琴、冥想等各类训练",
            countText: hub.trainingText,
            icon: "fitness_center",
            color: Theme.accent,
            screen: "TrainingPlanListPage"
        }
    ]

    PullToRefreshList {
        id: list
        objectName: "planHubList"
        anchors.fill: parent
        indicatorBackground: Theme.background
        model: 1
        onRefreshRequested: {
            hub.load();
            list.finishRefresh();
        }
        delegate: Item {
            id: area
            readonly property real innerWidth: Math.max(0, list.width - 48)
            readonly property int columns: hub.columnsFor(innerWidth)
            readonly property real cell: hub.cellWidthFor(innerWidth)
            // Square cards, taller where a card's texts need it; all alike, so a row
            // stays even.
            readonly property real cardHeight: {
                let needed = area.cell;
                for (let i = 0; i < cardRepeater.count; ++i) {
                    const card = cardRepeater.itemAt(i);
                    if (card)
                        needed = Math.max(needed, card.neededHeight);
                }
                return Math.ceil(needed);
            }
            width: list.width
            height: grid.height + 48

            Grid {
                id: grid
                objectName: "planHubGrid"
                x: 24
                y: 24
                columns: area.columns
                spacing: 18
                Repeater {
                    id: cardRepeater
                    model: page.cards
                    delegate: PlanTypeCard {
                        required property var modelData
                        width: area.cell
                        height: area.cardHeight
                        title: modelData.title
                        description: modelData.description
                        countText: modelData.countText
                        icon: modelData.icon
                        tint: modelData.color
                        onClicked: page.open(modelData.screen, modelData.title)
                    }
                }
            }
        }
    }
}
