import QtQuick
import Tarnu.Ui

// A rounded switch of two or more parts: a raised thumb lies under the current part
// and slides to another in 180 ms, easing out. The current part's label is bold in the
// primary colour, the others' in the text colour at 55 %. A tap reports `activated`;
// the owner sets `currentIndex`. The `filled` variant (the parameter forms' switch) is a
// small card with 14 px corners whose current part is filled with the primary colour
// under white text, the others plain at 60 %, changing over 200 ms.
Item {
    id: control

    // Labels, or objects {label, icon}.
    property var model: []
    property int currentIndex: 0
    property real maximumWidth: 260
    property real fontSize: 14
    readonly property int count: model ? model.length : 0
    readonly property real segmentWidth: count > 0 ? (width - 2 * inset) / count : 0
    readonly property real inset: filled ? 0 : 3
    property bool filled: false
    readonly property real filledRadius: 14
    // The width at which no label is cut: owners that can give more room use it.
    readonly property real neededWidth: count * widestPart + 2 * inset
    property real widestPart: 0
    function measureParts() {
        let widest = 0;
        for (let i = 0; i < parts.count; ++i) {
            const part = parts.itemAt(i);
            if (part)
                widest = Math.max(widest, part.neededWidth);
        }
        widestPart = widest;
    }
    signal activated(int index)

    implicitWidth: maximumWidth
    implicitHeight: 38

    Rectangle {
        visible: !control.filled
        anchors.fill: parent
        radius: height / 2
        color: Theme.dark ? Qt.darker(Theme.surface, 1.25) : Qt.alpha(Theme.shadowDark, 0.35)
        border.width: 1
        border.color: Qt.alpha(Theme.shadowDark, Theme.dark ? 0.9 : 0.45)
    }
    DropShadow {
        visible: control.filled
        anchors.fill: parent
        anchors.margins: -margin
        cornerRadius: control.filledRadius
        blurRadius: 8
        offsetY: 2
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.08)
    }
    Rectangle {
        visible: control.filled
        anchors.fill: parent
        radius: control.filledRadius
        color: Theme.surface
    }

    DropShadow {
        anchors.fill: thumb
        anchors.margins: -margin
        cornerRadius: thumb.radius
        blurRadius: 6
        offsetY: 1
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.10)
        visible: !control.filled && control.count > 0 && control.currentIndex >= 0
    }
    Rectangle {
        id: thumb
        visible: control.count > 0 && control.currentIndex >= 0
        x: control.inset + control.segmentWidth * Math.max(0, control.currentIndex)
        y: control.inset
        width: control.segmentWidth
        height: control.height - 2 * control.inset
        radius: control.filled ? control.filledRadius : height / 2
        color: control.filled ? Theme.primary : Theme.surface
        Behavior on x { NumberAnimation { duration: control.filled ? 200 : 180; easing.type: Easing.OutCubic } }
    }

    Row {
        x: control.inset
        y: control.inset
        Repeater {
            id: parts
            model: control.model
            onCountChanged: control.measureParts()
            delegate: Item {
                id: part
                required property var modelData
                required property int index
                readonly property bool current: index === control.currentIndex
                readonly property string label: typeof modelData === "string" ? modelData : (modelData.label || "")
                readonly property string icon: typeof modelData === "string" ? "" : (modelData.icon || "")
                readonly property color labelColor: control.filled ? (current ? "#FFFFFF" : Qt.alpha(Theme.text, 0.6))
                                                                   : (current ? Theme.primary : Qt.alpha(Theme.text, 0.55))
                width: control.segmentWidth
                height: control.height - 2 * control.inset
                // Bold when current: room for the bold label either way.
                readonly property real neededWidth: boldProbe.implicitWidth + 16 + (icon.length > 0 ? 23 : 0)
                onNeededWidthChanged: control.measureParts()
                AppText {
                    id: boldProbe
                    visible: false
                    text: part.label
                    size: control.fontSize
                    font.weight: Font.Bold
                }

                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Icon {
                        visible: part.icon.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        name: part.icon
                        size: 17
                        color: part.labelColor
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: part.label
                        size: control.fontSize
                        font.weight: part.current ? Font.Bold : Font.Normal
                        color: part.labelColor
                        Behavior on color { enabled: control.filled; ColorAnimation { duration: 200 } }
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, part.width - 16 - (part.icon.length > 0 ? 23 : 0))
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: control.activated(part.index)
                }
            }
        }
    }
}
