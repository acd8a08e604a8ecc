import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// The editor's formatting buttons in one scrolling row, in five sections, with an arrow
// at each end where buttons are out of view. The buttons never take the focus.
Rectangle {
    id: toolbar

    required property var editorModel
    required property Item editor
    signal buttonPressed
    signal insertImageRequested
    signal linkRequested
    signal undoRequested
    signal redoRequested

    implicitHeight: 48
    color: Theme.surface

    function range() {
        return [toolbar.editor.selectionStart, toolbar.editor.selectionEnd];
    }
    function inline(mark) {
        const r = range();
        toolbar.editorModel.toggleInline(mark, r[0], r[1]);
        toolbar.buttonPressed();
    }
    function lines(action) {
        const r = range();
        action(r[0], r[1]);
        toolbar.buttonPressed();
    }

    component ToolButton: IconButton {
        diameter: 36
        iconSize: 20
        color: Qt.alpha(Theme.text, 0.75)
    }
    component Divider: Rectangle {
        width: 1
        height: 22
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: Qt.alpha(Theme.text, 0.15)
    }

    Flickable {
        id: strip
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        contentWidth: row.width
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            height: strip.height
            spacing: 2

            ToolButton { objectName: "tool_undo"; name: "undo"; toolTip: "undo"; enabled: toolbar.editor.canUndo
                onClicked: { toolbar.undoRequested(); toolbar.buttonPressed(); } }
            ToolButton { objectName: "tool_redo"; name: "redo"; toolTip: "redo"; enabled: toolbar.editor.canRedo
                onClicked: { toolbar.redoRequested(); toolbar.buttonPressed(); } }
            ToolButton { objectName: "tool_bold"; name: "format_bold"; toolTip: "bold"; onClicked: toolbar.inline("bold") }
            ToolButton { objectName: "tool_italic"; name: "format_italic"; toolTip: "italic"; onClicked: toolbar.inline("italic") }
            ToolButton { objectName: "tool_strike"; name: "format_strikethrough"; toolTip: "strike"
                onClicked: toolbar.inline("strike") }
            ToolButton { objectName: "tool_code"; name: "code"; toolTip: "code"; onClicked: toolbar.inline("code") }
            ToolButton { objectName: "tool_clear"; name: "format_clear"; toolTip: "clear"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.clearFormatting(a, b)) }
            ToolButton { objectName: "tool_image"; name: "image"; toolTip: "image"
                onClicked: { toolbar.insertImageRequested(); } }
            Divider {}
            // The heading drop-down: normal text and levels 1 to 3.
            Rectangle {
                id: heading
                objectName: "tool_heading"
                readonly property var labels: ["Aa", "H1", "H2", "H3"]
                readonly property int level: {
                    toolbar.editor.cursorPosition;
                    toolbar.editor.length;
                    return toolbar.editorModel.headingAt(toolbar.editor.cursorPosition);
                }
                anchors.verticalCenter: parent.verticalCenter
                width: 64
                height: 32
                radius: 8
                color: headingArea.containsMouse ? Qt.alpha(Theme.text, 0.06) : "transparent"
                border.width: 1
                border.color: Qt.alpha(Theme.text, 0.15)
                AppText {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: heading.level > 0 ? "H" + heading.level : "Aa"
                    size: 13
                    font.weight: Font.DemiBold
                    color: Qt.alpha(Theme.text, 0.8)
                }
                Icon {
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow_drop_down"
                    size: 20
                    color: Qt.alpha(Theme.text, 0.6)
                }
                MouseArea {
                    id: headingArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: headingMenu.open()
                }
                Popup {
                    id: headingMenu
                    objectName: "headingMenu"
                    y: heading.height + 4
                    width: 96
                    padding: 4
                    // A popup closes on Esc only while it has the focus, and while it is
                    // open it keeps Esc from the window. The editor keeps its selection
                    // (it is persistent) and gets the focus back when the menu closes.
                    focus: true
                    onClosed: toolbar.buttonPressed()
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface
                        border.width: 1
                        border.color: Qt.alpha(Theme.text, 0.12)
                    }
                    contentItem: Column {
                        Repeater {
                            model: heading.labels
                            delegate: Rectangle {
                                required property int index
                                required property string modelData
                                objectName: "heading_" + index
                                width: 88
                                height: 32
                                radius: 6
                                color: optionArea.containsMouse ? Qt.alpha(Theme.primary, 0.12) : "transparent"
                                AppText {
                                    anchors.left: parent.left
                                    anchors.leftMargin: 10
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData
                                    size: 14 + (index > 0 ? 4 - index : 0)
                                    font.weight: index > 0 ? Font.Bold : Font.Normal
                                    color: index === heading.level ? Theme.primary : Theme.text
                                }
                                MouseArea {
                                    id: optionArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: {
                                        headingMenu.close();
                                        toolbar.lines((a, b) => toolbar.editorModel.setHeading(index, a, b));
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Divider {}
            ToolButton { objectName: "tool_ordered"; name: "format_list_numbered"; toolTip: "ordered list"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.toggleList("ordered", a, b)) }
            ToolButton { objectName: "tool_bullet"; name: "format_list_bulleted"; toolTip: "bullet list"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.toggleList("bullet", a, b)) }
            ToolButton { objectName: "tool_checklist"; name: "check_box"; toolTip: "check list"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.toggleList("checklist", a, b)) }
            ToolButton { objectName: "tool_codeblock"; name: "data_object"; toolTip: "code block"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.toggleCodeBlock(a, b)) }
            Divider {}
            ToolButton { objectName: "tool_quote"; name: "format_quote"; toolTip: "quote"
                onClicked: toolbar.lines((a, b) => toolbar.editorModel.toggleQuote(a, b)) }
            Divider {}
            ToolButton { objectName: "tool_link"; name: "link"; toolTip: "link"; onClicked: toolbar.linkRequested() }
        }
    }

    // Arrows where buttons are out of view.
    Rectangle {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: parent.height
        visible: strip.contentX > 1
        color: Theme.surface
        Icon { anchors.centerIn: parent; name: "chevron_left"; size: 18; color: Qt.alpha(Theme.text, 0.5) }
    }
    Rectangle {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: parent.height
        visible: strip.contentX + strip.width < strip.contentWidth - 1
        color: Theme.surface
        Icon { anchors.centerIn: parent; name: "chevron_right"; size: 18; color: Qt.alpha(Theme.text, 0.5) }
    }

    // A thin line below.
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Theme.shadowDark, 0.25)
    }
}
