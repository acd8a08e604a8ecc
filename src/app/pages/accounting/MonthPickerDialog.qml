import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The book screen's period: a month on a year and a month wheel, or a range of days
// (presets or two date fields, at most a year). Confirm reports the choice and closes;
// any other way of closing reports nothing.
AppDialog {
    id: dialog

    property int year
    property int month
    property bool customRange: false
    property real rangeStartMs: -1
    property real rangeEndMs: -1
    readonly property alias pickerModel: picker
    signal monthChosen(int year, int month)
    signal rangeChosen(real startMs, real endMs)

    maximumWidth: 480
    height: Math.min(implicitHeight, 520, (parent ? parent.height : 520) - 2 * windowMargin)
    padding: 20

    MonthPickerModel {
        id: picker
    }

    Component.onCompleted: picker.start(year, month, customRange, rangeStartMs, rangeEndMs)

    function confirm() {
        const choice = picker.confirm();
        if (choice.kind === "month")
            dialog.monthChosen(choice.year, choice.month);
        else if (choice.kind === "range")
            dialog.rangeChosen(choice.startMs, choice.endMs);
        else
            return;
        dialog.close();
    }
    function pickDate(start) {
        picker.editingStart = start;
        return Dialogs.pickDate(body, {
            initialDate: start ? picker.startIso : picker.endIso,
            firstDate: picker.firstSelectableIso,
            lastDate: picker.lastSelectableIso
        }).then(answer => {
            if (!answer)
                return;
            if (start)
                picker.pickStart(answer.iso);
            else
                picker.pickEnd(answer.iso);
        });
    }

    contentItem: Flickable {
        id: body
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            width: body.width
            spacing: 18

            Item {
                Layout.fillWidth: true
                implicitHeight: 40
                SegmentedSwitch {
                    anchors.centerIn: parent
                    width: Math.min(260, parent.width - 2 * close.width - 16)
                    model: [Tr.accountingMonthSelect, Tr.accountingCustomTime]
                    currentIndex: picker.rangeMode ? 1 : 0
                    onActivated: index => picker.rangeMode = index === 1
                }
                IconButton {
                    id: close
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    name: "close"
                    toolTip: Tr.cancel
                    onClicked: dialog.close()
                }
            }

            // Range mode: presets and the two date fields.
            ColumnLayout {
                Layout.fillWidth: true
                visible: picker.rangeMode
                spacing: 12

                AppText {
                    text: Tr.accountingTransactionTime
                    size: 12.5
                    color: Qt.alpha(Theme.text, 0.55)
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: [
                            {text: Tr.accountingRecentWeek, months: 1},
                            {text: Tr.accountingRecent3Months, months: 3},
                            {text: Tr.accountingRecent6Months, months: 6},
                            {text: Tr.accountingRecentYear, months: 12}
                        ]
                        delegate: Rectangle {
                            id: preset
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: 34
                            radius: 8
                            color: presetArea.pressed ? AccountingColors.mutedFill : "transparent"
                            border.width: 1
                            border.color: AccountingColors.hairline
                            AppText {
                                anchors.centerIn: parent
                                width: parent.width - 8
                                horizontalAlignment: Text.AlignHCenter
                                text: preset.modelData.text
                                size: 12.5
                                elide: Text.ElideRight
                            }
                            MouseArea {
                                id: presetArea
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: picker.applyPreset(preset.modelData.months)
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        Layout.fillWidth: true
                        text: Tr.accountingCustom
                        size: 12.5
                        color: Qt.alpha(Theme.text, 0.55)
                    }
                    IconButton {
                        diameter: 30
                        iconSize: 18
                        name: "delete_outline"
                        toolTip: Tr.accountingDelete
                        onClicked: picker.clearCustom()
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    DateField {
                        Layout.fillWidth: true
                        text: picker.startText
                        marked: picker.editingStart
                        onClicked: dialog.pickDate(true)
                    }
                    AppText {
                        text: Tr.accountingTo
                        size: 13
                        color: Qt.alpha(Theme.text, 0.6)
                    }
                    DateField {
                        Layout.fillWidth: true
                        text: picker.endText
                        marked: !picker.editingStart
                        onClicked: dialog.pickDate(false)
                    }
                }
                AppText {
                    // Keeps its line while the range is valid, so nothing moves.
                    Layout.alignment: Qt.AlignHCenter
                    text: picker.validRange ? " " : Tr.accountingRangeOverYear
                    size: 12
                    color: Theme.readableOn("#FF9800", dialog.color)
                }
            }

            // Month mode: the year and month wheels.
            Row {
                Layout.alignment: Qt.AlignHCenter
                visible: !picker.rangeMode
                spacing: 20
                WheelColumn {
                    id: yearWheel
                    width: 96
                    wrap: false
                    itemHeight: 35
                    fontSize: 18
                    model: picker.years
                    currentIndex: picker.yearIndex
                    onCurrentIndexChanged: picker.setYearIndex(currentIndex)
                }
                WheelColumn {
                    id: monthWheel
                    width: 72
                    wrap: false
                    itemHeight: 35
                    fontSize: 18
                    model: picker.months
                    currentIndex: picker.monthIndex
                    onCurrentIndexChanged: picker.setMonthIndex(currentIndex)
                }
            }

            AppButton {
                Layout.fillWidth: true
                implicitHeight: 44
                text: Tr.confirm
                onClicked: dialog.confirm()
            }
        }
    }

    component DateField: Item {
        id: field
        property string text
        property bool marked: false
        signal clicked
        implicitHeight: 40
        AppText {
            anchors.centerIn: parent
            text: field.text
            size: 15
            color: field.marked ? Theme.primary : Theme.text
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: field.marked ? 1.5 : 1
            color: field.marked ? Theme.primary : AccountingColors.hairline
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: field.clicked()
        }
    }
}
