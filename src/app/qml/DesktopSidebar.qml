import QtQuick
import Tarnu.Ui

// The fixed sidebar: the six tabs in order, then free space.
Rectangle {
    id: root
    property int currentIndex: 0
    signal selected(int index)

    // Material Icons glyphs: wrench, flag, sparkles, sticky note, wallet, gear.
    readonly property var entries: [
        { icon: "build", label: Tr.navTools },
        { icon: "flag", label: Tr.navPlan },
        { icon: "auto_awesome", label: Tr.navAI },
        { icon: "sticky_note_2", label: Tr.navNotes },
        { icon: "account_balance_wallet", label: Tr.navAccounting },
        { icon: "settings", label: Tr.navSettings }
    ]

    implicitWidth: 218
    color: Theme.surface

    Column {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 14
        anchors.bottomMargin: 14

        Repeater {
            model: root.entries
            delegate: DesktopNavButton {
                required property int index
                required property var modelData
                width: parent.width
                icon: modelData.icon
                label: modelData.label
                selected: index === root.currentIndex
                onTapped: root.selected(index)
            }
        }
    }
}
