import QtQuick
import Tarnu.Ui

// The heading of one section of the training plan editor.
AppText {
    size: 14
    font.weight: Font.Bold
    color: Qt.alpha(Theme.text, 0.75)
    topPadding: 6
}
