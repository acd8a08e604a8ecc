import QtQuick
import Tarnu.Ui
import Tarnu.App

// The raised surface card of the bookkeeping screens: rounded, with a soft dark
// shadow below and a light one above. Children go inside the padding.
Item {
    id: card

    property real radius: 20
    property real padding: 16
    // The statistics cards lay a slightly fainter light shadow.
    property color lightShadowColor: AccountingColors.surfaceShadowLight
    default property alias contentData: contentArea.data
    readonly property alias contentItem: contentArea

    DropShadow {
        anchors.fill: body
        anchors.margins: -margin
        cornerRadius: card.radius
        blurRadius: AccountingColors.surfaceShadowDarkBlur
        offsetY: AccountingColors.surfaceShadowDarkOffsetY
        color: AccountingColors.surfaceShadowDark
    }
    DropShadow {
        anchors.fill: body
        anchors.margins: -margin
        cornerRadius: card.radius
        blurRadius: AccountingColors.surfaceShadowLightBlur
        offsetY: AccountingColors.surfaceShadowLightOffsetY
        color: card.lightShadowColor
    }
    Rectangle {
        id: body
        anchors.fill: parent
        radius: card.radius
        color: Theme.surface
    }
    Item {
        id: contentArea
        anchors.fill: parent
        anchors.margins: card.padding
    }
}
