import QtQuick
import QtQuick.Controls.Basic
import Tarnu.Ui

// A drop-down of the reminder editor. Items are plain text (plan names are
// the user's), in a virtual list at most 320 px high. The owner binds `currentIndex` to its
// value and writes the choice back on `activated`, so a value set from code shows.
ComboBox {
    id: combo

    implicitHeight: 46
    leftPadding: 14
    rightPadding: 40
    font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)

    contentItem: AppText {
        text: combo.displayText
        size: 15
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    indicator: Icon {
        x: combo.width - width - 12
        y: (combo.height - height) / 2
        name: "expand_more"
        size: 22
        color: Qt.alpha(Theme.text, 0.6)
    }

    background: Rectangle {
        radius: 12
        color: Theme.dark ? Qt.darker(Theme.surface, 1.15) : Qt.alpha(Theme.background, 0.6)
        border.width: combo.activeFocus || combo.popup.visible ? 1.5 : 1
        border.color: combo.activeFocus || combo.popup.visible ? Theme.primary
                                                               : Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
    }

    delegate: ItemDelegate {
        id: item
        required property int index
        width: ListView.view ? ListView.view.width : combo.width
        height: 42
        highlighted: combo.highlightedIndex === index
        contentItem: AppText {
            text: combo.textAt(item.index)
            size: 14.5
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.weight: item.index === combo.currentIndex ? Font.DemiBold : Font.Normal
            color: item.index === combo.currentIndex ? Theme.primary : Theme.text
        }
        background: Rectangle {
            radius: 8
            color: item.highlighted || item.hovered ? Qt.alpha(Theme.primary, 0.12) : "transparent"
        }
    }

    popup: Popup {
        y: combo.height + 4
        width: combo.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: 6

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: combo.popup.visible ? combo.delegateModel : null
            currentIndex: combo.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            radius: 12
            color: Theme.surface
            border.width: 1
            border.color: Qt.alpha(Theme.shadowDark, Theme.dark ? 1 : 0.9)
        }
    }
}
