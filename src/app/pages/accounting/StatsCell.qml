import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// A square cell of the statistics grid: a rounded surface box with the card shadow,
// clipping its card; the card scrolls inside it (bouncing) unless `scrolls` is off.
Item {
    id: cell

    property bool scrolls: true
    default property alias cardData: holder.data

    AccountingCard {
        anchors.fill: parent
        radius: 16
        padding: 0
        lightShadowColor: Qt.alpha(Theme.shadowLight, 0.16)
    }
    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        interactive: cell.scrolls
        contentWidth: width
        contentHeight: cell.scrolls ? holder.childrenRect.height : height
        boundsBehavior: Flickable.DragAndOvershootBounds
        Item {
            id: holder
            width: scroller.width
            height: cell.scrolls ? childrenRect.height : scroller.height
        }
    }
}
