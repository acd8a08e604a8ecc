import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// A screen of a tab's stack: the theme's page background under a 56 px app bar whose
// back control pops the screen. `result` is what the opener receives once the screen
// is popped; `routePath` is the screen's place in the route table.
Page {
    id: page

    property string routePath
    property var result
    property color appBarColor: Theme.surface
    property bool appBarVisible: true
    // The stack the screen is on (a tab's TabStack), or null.
    readonly property Item stack: StackView.view
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    property alias appBar: bar
    // Action buttons at the right of the app bar.
    property alias appBarActions: bar.actions
    // An item in the title's place (see AppBar.titleItem).
    property alias appBarTitleItem: bar.titleItem
    // Asked before the back arrow or close() pops the screen: a function that gets a
    // callback and calls it with true when the screen may go. None: it goes at once.
    property var closeGuard: null
    // Whether the back arrow shows, and what it does instead of close() when set.
    property bool showBackButton: page.canGoBack
    property var backHandler: null
    // Whether Escape does what the back control does (the shell asks); a back control
    // that does something else than going back (opening a drawer) turns it off.
    property bool backOnEscape: page.showBackButton
    // What Escape does instead, when the screen has a step of its own to undo first (a
    // running exchange stops before the screen goes).
    property var escapeHandler: null

    // What the back control does: the screen's own handler, else close().
    function goBack() {
        if (page.backHandler)
            page.backHandler();
        else
            page.close();
    }

    // Pops this screen when it is the top of its stack (after its close guard agrees).
    function close(value) {
        if (value !== undefined)
            page.result = value;
        if (!page.closeGuard) {
            page.closeNow();
            return;
        }
        page.closeGuard(function (allowed) {
            if (allowed)
                page.closeNow();
        });
    }

    // Pops this screen without asking its guard.
    function closeNow() {
        if (page.stack && page.stack.currentItem === page)
            page.stack.pop();
    }

    background: Rectangle { color: Theme.background }
    header: AppBar {
        id: bar
        visible: page.appBarVisible
        title: page.title
        color: page.appBarColor
        showBack: page.showBackButton
        onBackClicked: page.goBack()
    }
}
