import QtQuick

// One button of a swipeable row's panel: its icon, the text under it, its fill, and
// what a tap does (`triggered`).
QtObject {
    property string icon
    property string label
    property color color: "#E5484D"
    signal triggered
}
