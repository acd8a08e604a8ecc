import QtQuick
import Tarnu.Ui

// Text as the user sees it: always plain (names, notes and answers never render as
// markup or fetch images), sized in logical pixels times the text scale, in the
// theme's text colour. `lineHeightFactor` is the line height as a multiple of the size.
Text {
    id: label

    property real size: 14
    property real lineHeightFactor: 0
    readonly property real scaledSize: size * DisplayPrefsScope.textScale

    textFormat: Text.PlainText
    color: Theme.text
    font.pixelSize: Math.max(1, Math.round(scaledSize))
    lineHeightMode: lineHeightFactor > 0 ? Text.FixedHeight : Text.ProportionalHeight
    lineHeight: lineHeightFactor > 0 ? Math.round(scaledSize * lineHeightFactor) : 1.0
}
