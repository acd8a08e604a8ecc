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

    // Pops this screen when it is the top of its stack.
    function close(value) {
        if (value !== undefined)
            page.result = value;
        if (page.stack && page.stack.currentItem === page)
            page.stack.pop();
    }

    background: Rectangle { color: Theme.background }
    header: AppBar {
        id: bar
        visible: page.appBarVisible
        title: page.title
        color: page.appBarColor
        showBack: page.canGoBack
        onBackClicked: page.close()
    }
}
