import QtQuick
import Tarnu.Ui
import Tarnu.App

// One day of a statistics date report: its title over its amount, highlighted today.
Rectangle {
    id: tile

    property bool compact: false
    property bool today: false
    property string title
    property real amount: 0
    property bool showDashWhenZero: true

    radius: compact ? 8 : 12
    color: NeumorphicStyles.alphaBlend(Qt.alpha(Theme.primary, today ? 0.48 : 0.08), Theme.surface)

    Column {
        anchors.centerIn: parent
        width: parent.width - (tile.compact ? 4 : 8)
        spacing: tile.compact ? 1 : 3
        AppText {
            width: parent.width
            height: Math.ceil((tile.compact ? 11 : 13) * DisplayPrefsScope.textScale * 1.3)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: tile.title
            size: tile.compact ? 11 : 13
            font.weight: Font.Bold
            color: tile.today ? Theme.text : Qt.alpha(Theme.text, 0.82)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
        }
        AppText {
            width: parent.width
            height: Math.ceil((tile.compact ? 9.5 : 11) * DisplayPrefsScope.textScale * 1.3)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: tile.amount > 0 ? NeumorphicStyles.formatNumber(tile.amount) : (tile.showDashWhenZero ? "-" : "")
            size: tile.compact ? 9.5 : 11
            color: Qt.alpha(Theme.text, tile.today ? 0.9 : 0.6)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
        }
    }
}
