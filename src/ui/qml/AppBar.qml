import QtQuick
import Tarnu.Ui

// The bar at the top of a screen: 56 px high, flat, a back control when the screen
// can go back, the centred title, and room for action buttons at the right.
Rectangle {
    id: bar

    property string title
    property bool showBack: false
    property color foreground: Theme.text
    // The slim back arrow: the text colour at 70 %.
    property string backIcon: "arrow_back_ios_new"
    property bool centerTitle: Theme.data.appBarCenterTitle
    // Takes the title's place when set: an item laid out between the back control and
    // the actions (a title field, a breadcrumb).
    property Item titleItem: null
    default property alias actions: actionRow.data
    signal backClicked

    implicitHeight: 56
    color: Theme.surface

    IconButton {
        id: back
        visible: bar.showBack
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: bar.backIcon
        iconSize: 20
        color: Qt.alpha(bar.foreground, 0.7)
        toolTip: "back"
        onClicked: bar.backClicked()
    }

    Item {
        id: titleSlot
        visible: bar.titleItem !== null
        x: back.visible ? back.x + back.width + 4 : 16
        width: Math.max(0, actionRow.x - 8 - x)
        height: bar.height
        children: bar.titleItem ? [bar.titleItem] : []
    }

    AppText {
        id: titleText
        visible: bar.titleItem === null
        readonly property real sideRoom: Math.max(back.visible ? back.width + 16 : 20, actionRow.width + 16)
        anchors.verticalCenter: parent.verticalCenter
        x: bar.centerTitle ? (bar.width - width) / 2 : (back.visible ? back.x + back.width + 4 : 20)
        width: Math.min(implicitWidth, bar.width - 2 * sideRoom)
        text: bar.title
        size: Theme.data.appBarTitleSize
        font.weight: Theme.data.appBarTitleWeight
        color: bar.foreground
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
