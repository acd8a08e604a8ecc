import QtQuick
import Tarnu.Ui

// A small labelled figure: the label in small faint type over the value in heavy type.
Column {
    id: stat

    property string label
    property string value
    property color color: Theme.text

    spacing: 4

    AppText {
        width: stat.width
        text: stat.label
        size: 11.5
        color: Qt.alpha(Theme.text, 0.5)
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    AppText {
        width: stat.width
        text: stat.value
        size: 14
        font.weight: Font.Black
        color: stat.color
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
