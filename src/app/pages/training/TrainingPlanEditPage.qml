import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Creates or edits a training plan: icon, name, frequency, target minutes, colour and
// note. Closes with true after a save and with false on every other way back.
AppPage {
    id: page

    // The TrainingPlan to edit, or null for a new plan.
    property var plan: null
    readonly property alias editor: editor
    readonly property alias nameInput: nameInput
    readonly property alias targetInput: targetInput
    readonly property alias noteInput: noteInput
    readonly property color tint: editor.color

    title: editor.editing ? "编辑训练计划" : "新建训练计划"
    result: false

    TrainingPlanEditPageModel {
        id: editor
        onMessage: text => SnackBar.show(text)
        onSaved: page.close(true)
    }

    function save() {
        editor.save(nameInput.text, targetInput.text, noteInput.text);
    }

    Component.onCompleted: {
        editor.start(page.plan);
        nameInput.text = editor.initialName;
        targetInput.text = editor.initialTarget;
        noteInput.text = editor.initialNote;
    }

    appBarActions: [
        Item {
            implicitWidth: Math.max(saveText.implicitWidth + 24, 44)
            implicitHeight: 40
            AppText {
                id: saveText
                anchors.centerIn: parent
                visible: !editor.saving
                text: "保存"
                size: 16
                font.weight: Font.Bold
                color: Theme.primary
            }
            AppBusyIndicator {
                anchors.centerIn: parent
                running: editor.saving
                size: 20
                strokeWidth: 2
            }
            MouseArea {
                anchors.fill: parent
                enabled: !editor.saving
                cursorShape: Qt.PointingHandCursor
                onClicked: page.save()
            }
        }
    ]

    AppScrollView {
        anchors.fill: parent
        topPadding: 12
        bottomPadding: 40
        spacing: 10
        maximumContentWidth: 720

        TrainingSectionLabel { text: "图标" }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                model: TrainingLook.icons
                delegate: Rectangle {
                    id: tile
                    required property var modelData
                    readonly property bool selected: editor.iconName === modelData.name
                    width: 64
                    height: 68
                    radius: 14
                    color: selected ? Qt.alpha(page.tint, 0.15) : "transparent"
                    border.width: selected ? 1.5 : 1
                    border.color: selected ? page.tint : Qt.alpha(Theme.text, 0.12)
                    Column {
                        anchors.centerIn: parent
                        spacing: 4
                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tile.modelData.name
                            size: 22
                            color: tile.selected ? page.tint : Qt.alpha(Theme.text, 0.45)
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tile.modelData.label
                            size: 11.5
                            color: tile.selected ? page.tint : Qt.alpha(Theme.text, 0.5)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: editor.iconName = tile.modelData.name
                    }
                }
            }
        }

        TrainingSectionLabel { text: "计划名称" }
        TrainingInput {
            id: nameInput
            width: parent.width
            placeholder: "例如：每日健身训练"
        }

        TrainingSectionLabel { text: "训练频率" }
        Row {
            id: segments
            width: parent.width
            spacing: 8
            Repeater {
                model: ["每天", "每周", "每月"]
                delegate: Rectangle {
                    id: segment
                    required property string modelData
                    required property int index
                    readonly property bool selected: editor.frequency === index
                    width: (segments.width - 16) / 3
                    height: 42
                    radius: 12
                    color: selected ? Qt.alpha(page.tint, 0.15) : Qt.alpha(Theme.text, 0.04)
                    border.width: selected ? 1.5 : 0
                    border.color: page.tint
                    AppText {
                        anchors.centerIn: parent
                        text: segment.modelData
                        size: 14.5
                        font.weight: segment.selected ? Font.Bold : Font.Normal
                        color: segment.selected ? page.tint : Qt.alpha(Theme.text, 0.65)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: editor.selectFrequency(segment.index)
                    }
                }
            }
        }

        Item {
            width: parent.width
            height: 64
            visible: editor.frequency !== 0
            Row {
                anchors.centerIn: parent
                spacing: 24
                IconButton {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "remove_circle_outline"
                    iconSize: 30
                    diameter: 48
                    color: page.tint
                    enabled: editor.canDecrement
                    onClicked: editor.decrement()
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.count + " 次"
                    size: 24
                    font.weight: Font.Bold
                }
                IconButton {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "add_circle_outline"
                    iconSize: 30
                    diameter: 48
                    color: page.tint
                    onClicked: editor.increment()
                }
            }
        }

        TrainingSectionLabel { text: "目标时长（分钟）" }
        TrainingInput {
            id: targetInput
            width: parent.width
            placeholder: "选填，例如 30"
            inputMethodHints: Qt.ImhDigitsOnly
        }

        TrainingSectionLabel { text: "主题颜色" }
        Row {
            id: swatches
            width: parent.width
            height: 48
            readonly property real gap: (width - 8 * 32) / 7
            spacing: gap
            Repeater {
                model: TrainingLook.palette
                delegate: Item {
                    id: swatch
                    required property string modelData
                    readonly property bool selected: editor.colorText === modelData
                    readonly property color swatchColor: TrainingLook.colorOf(modelData)
                    width: 32
                    height: 48
                    Rectangle {
                        anchors.centerIn: parent
                        width: 44
                        height: 44
                        radius: 22
                        visible: swatch.selected
                        color: Qt.alpha(swatch.swatchColor, 0.25)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        radius: 16
                        color: swatch.swatchColor
                        border.width: swatch.selected ? 3 : 0
                        border.color: Theme.text
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: editor.colorText = swatch.modelData
                    }
                }
            }
        }

        TrainingSectionLabel { text: "备注" }
        TrainingInput {
            id: noteInput
            width: parent.width
            placeholder: "选填"
            lines: 3
        }
    }
}
