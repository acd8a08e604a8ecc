import QtQuick
import QtQuick.Controls.Basic
import Tarnu.Ui

// A text input of the training screens in the inset soft style, without a border
// line; `lines` above 1 makes it a multi-line note field of at most that many lines.
Item {
    id: input

    property alias text: area.text
    property string placeholder
    property int lines: 1
    property int inputMethodHints: Qt.ImhNone
    readonly property alias editor: area

    implicitHeight: Math.max(46, Math.min(area.implicitHeight, area.lineHeight * lines + 24))

    SoftCard {
        anchors.fill: parent
        isInset: true
        borderRadius: 14
        padding: 0
    }
    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: area.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        TextArea.flickable: TextArea {
            id: area
            readonly property real lineHeight: Math.round(15 * DisplayPrefsScope.textScale * 1.4)
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 12
            placeholderText: input.placeholder
            placeholderTextColor: Qt.alpha(Theme.text, 0.4)
            color: Theme.text
            textFormat: TextEdit.PlainText
            font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
            wrapMode: input.lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
            selectByMouse: true
            selectionColor: Qt.alpha(Theme.primary, 0.35)
            inputMethodHints: input.inputMethodHints
            background: null
            Keys.onReturnPressed: event => event.accepted = input.lines <= 1
            Keys.onEnterPressed: event => event.accepted = input.lines <= 1
        }
    }
}
