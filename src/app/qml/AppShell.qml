import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The frame around the six tabs: the sidebar, a hairline, and the current tab's stack.
// Every tab that was shown once stays alive, so its stack survives tab switches.
Rectangle {
    id: shell
    color: Theme.background

    // The root screen of each tab, by index (a QML type of the module); a tab whose
    // screen the module doesn't have shows the placeholder.
    readonly property var rootScreens: ["DecisionPage", "PlanPage", "AIChatPage", "NotesPage", "AccountingPage",
                                        "SettingsPage"]
    readonly property var rootTitles: [Tr.navTools, Tr.navPlan, Tr.navAI, Tr.navNotes, Tr.navAccounting,
                                       Tr.navSettings]

    // Escape takes one step back on the shown tab, as the top screen's back control
    // would (its close guard still asks). An open dialog, sheet or list takes Escape
    // first: Qt Quick blocks window shortcuts while a modal popup or one that closes on
    // Escape is open, and the popup closes itself.
    function goBack() {
        const loader = tabPages.itemAt(tabs.currentIndex);
        const stack = loader ? loader.item : null;
        if (!stack || stack.busy)
            return false;
        const page = stack.currentItem;
        if (page && typeof page.escapeHandler === "function") {
            page.escapeHandler();
            return true;
        }
        if (!page || page.backOnEscape !== true || typeof page.goBack !== "function")
            return false;
        page.goBack();
        return true;
    }

    Shortcut {
        sequence: StandardKey.Cancel
        context: Qt.WindowShortcut
        onActivated: shell.goBack()
    }

    // The tab roots whose screens are not offered yet.
    Component {
        id: placeholderRoot
        PlaceholderPage {}
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        DesktopSidebar {
            Layout.fillHeight: true
            Layout.preferredWidth: 218
            currentIndex: AppContext.shell.currentIndex
            onSelected: index => AppContext.shell.selectTab(index)
        }
        Rectangle {
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            color: Qt.alpha(Theme.shadowDark, 0.18)
        }
        StackLayout {
            id: tabs
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: AppContext.shell.currentIndex
            onCurrentIndexChanged: SnackBar.clear()

            Repeater {
                id: tabPages
                model: 6
                delegate: Loader {
                    id: tabLoader
                    required property int index
                    // A tab's root screen is built the first time the tab shows.
                    active: index === tabs.currentIndex || item !== null
                    sourceComponent: TabStack {
                        id: tabStack
                        branch: tabLoader.index
                        rootPath: AppContext.router.rootPathOf(tabLoader.index)
                        // A screen asked for from outside (a notice's action): its parents' screens,
                        // then it, above the root.
                        function openRequested() {
                            const request = AppContext.router.takeOpenRequest(branch);
                            if (!request.screens)
                                return;
                            popToRoot();
                            for (let i = 0; i < request.screens.length; ++i) {
                                const url = AppContext.screenUrl(request.screens[i]);
                                if (url)
                                    pushPage(url, i === request.screens.length - 1 ? request.properties : {});
                            }
                            const window = tabStack.Window.window;
                            if (window) {
                                window.raise();
                                window.requestActivate();
                            }
                        }
                        Component.onCompleted: {
                            const root = AppContext.screenUrl(shell.rootScreens[tabLoader.index]);
                            if (root)
                                push(root, {routePath: rootPath});
                            else
                                push(placeholderRoot, {title: shell.rootTitles[tabLoader.index], routePath: rootPath});
                            openRequested();
                        }
                        onLocationChanged: location => {
                            // A message belongs to the screen that showed it.
                            if (branch === tabs.currentIndex)
                                SnackBar.clear();
                            AppContext.router.setBranchLocation(branch, location);
                        }
                        Connections {
                            target: AppContext.router
                            function onBranchResetToRoot(branch) {
                                if (branch === tabLoader.index)
                                    tabLoader.item.popToRoot();
                            }
                            function onRouteOpenRequested(branch) {
                                if (branch === tabLoader.index && tabLoader.item)
                                    tabLoader.item.openRequested();
                            }
                        }
                    }
                }
            }
        }
    }
}
