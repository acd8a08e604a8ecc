import QtQuick
import Tarnu.Ui

// A card of the settings list: the soft card with corners of 18 px and no inner
// margin, its entries stacked.
SoftCard {
    id: card
    default property alias entries: column.data

    borderRadius: 18
    padding: 0
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: card.width
    }
}
