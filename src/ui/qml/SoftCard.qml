import QtQuick
import Tarnu.Ui

// The rounded card that frames most panels: flat on `surface`, or inset with the
// inset overlay and four soft shadows. Children go inside the padding; with a single
// child the card takes that child's implicit size.
Item {
    id: card

    property real borderRadius: 20
    property bool isInset: false
    property real padding: 20
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    default property alias contentData: contentArea.data
    readonly property alias contentItem: contentArea
    readonly property color fillColor: NeumorphicStyles.cardFill(Theme.surface, Theme.insetOverlay, isInset)

    implicitWidth: (contentArea.children.length > 0 ? contentArea.children[0].implicitWidth : 0) + leftPadding + rightPadding
    implicitHeight: (contentArea.children.length > 0 ? contentArea.children[0].implicitHeight : 0) + topPadding + bottomPadding

    SoftCardShadow {
        x: -extent
        y: -extent
        width: card.width + 2 * extent
        height: card.height + 2 * extent
        visible: card.isInset
        isInset: card.isInset
        cornerRadius: card.borderRadius
        shadowDark: Theme.shadowDark
        shadowLight: Theme.shadowLight
    }

    Rectangle {
        anchors.fill: parent
        radius: card.borderRadius
        color: card.fillColor
    }

    Item {
        id: contentArea
        x: card.leftPadding
        y: card.topPadding
        width: Math.max(0, card.width - card.leftPadding - card.rightPadding)
        height: Math.max(0, card.height - card.topPadding - card.bottomPadding)
    }
}
