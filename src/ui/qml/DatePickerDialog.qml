import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The calendar date picker: the chosen day as the heading, the month with arrows (a
// tap on the month title lists the years), the weekdays from Monday, the days of the
// month, then cancel and confirm. Only days from `firstDate` to `lastDate` can be
// chosen; an initial day outside them starts at the nearest end. Dates are given as
// JS Dates or "yyyy-MM-dd" texts. Confirm answers `accepted` with the day at local
// midnight and as "yyyy-MM-dd"; every other way of closing answers `cancelled`.
AppDialog {
    id: dialog

    property var initialDate
    property var firstDate
    property var lastDate
    property string confirmText: Tr.confirm
    property bool answered: false
    property bool yearMode: false
    signal accepted(date day, string iso)
    signal cancelled

    function isoOf(value) {
        if (value === undefined || value === null)
            return "";
        if (typeof value === "string")
            return value;
        if (value instanceof Date && !isNaN(value.getTime())) {
            const pad = n => (n < 10 ? "0" : "") + n;
            return value.getFullYear() + "-" + pad(value.getMonth() + 1) + "-" + pad(value.getDate());
        }
        return "";
    }
    function confirm() {
        if (answered)
            return;
        answered = true;
        dialog.accepted(new Date(picker.selectedYear, picker.selectedMonth - 1, picker.selectedDay), picker.selectedIso);
        dialog.close();
    }

    maximumWidth: 360
    padding: 20

    DatePickerModel {
        id: picker
    }

    onAboutToShow: {
        answered = false;
        yearMode = false;
        picker.setupIso(isoOf(initialDate), isoOf(firstDate), isoOf(lastDate));
    }
    onClosed: {
        if (!answered) {
            answered = true;
            dialog.cancelled();
        }
    }

    contentItem: ColumnLayout {
        spacing: 0

        AppText {
            Layout.leftMargin: 4
            text: picker.selectedYear
            size: 13
            color: Qt.alpha(Theme.text, 0.55)
        }
        AppText {
            Layout.leftMargin: 4
            Layout.topMargin: 2
            text: picker.selectedIso.length > 0 ? picker.selectedTitle(Language.localeName) : ""
            size: 24
            font.weight: Font.Bold
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 0

            Item {
                id: monthTitle
                Layout.preferredHeight: 36
                Layout.preferredWidth: monthRow.implicitWidth + 16
                Row {
                    id: monthRow
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    spacing: 2
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: picker.displayedYear * 100 + picker.displayedMonth > 0 ? picker.monthTitle(Language.localeName) : ""
                        size: 15
                        font.weight: Font.DemiBold
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: dialog.yearMode ? "arrow_drop_up" : "arrow_drop_down"
                        size: 22
                        color: Qt.alpha(Theme.text, 0.7)
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: Theme.text
                    opacity: monthArea.containsMouse ? 0.06 : 0
                }
                MouseArea {
                    id: monthArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.yearMode = !dialog.yearMode
                }
            }
            Item { Layout.fillWidth: true }
            IconButton {
                visible: !dialog.yearMode
                name: "chevron_left"
                enabled: picker.canGoPrevious
                onClicked: picker.previousMonth()
            }
            IconButton {
                visible: !dialog.yearMode
                name: "chevron_right"
                enabled: picker.canGoNext
                onClicked: picker.nextMonth()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.preferredHeight: 7 * 40

            // Days of the shown month, Monday first.
            Column {
                anchors.fill: parent
                visible: !dialog.yearMode

                Row {
                    Repeater {
                        model: 7
                        delegate: AppText {
                            required property int index
                            width: dayGrid.cellWidth
                            height: 40
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: Tr.op.weekdayShort(index + 1)
                            size: 12.5
                            color: Qt.alpha(Theme.text, 0.5)
                        }
                    }
                }
                Grid {
                    id: dayGrid
                    readonly property real cellWidth: Math.floor(parent.width / 7)
                    columns: 7
                    Repeater {
                        model: picker.days
                        delegate: Item {
                            id: cell
                            required property var modelData
                            required property int index
                            width: dayGrid.cellWidth
                            height: 40

                            Rectangle {
                                anchors.centerIn: parent
                                width: 36
                                height: 36
                                radius: 18
                                visible: cell.modelData.inMonth
                                color: cell.modelData.selected ? Theme.primary
                                     : dayArea.containsMouse && cell.modelData.enabled ? Qt.alpha(Theme.primary, 0.12)
                                     : "transparent"
                                border.width: cell.modelData.today && !cell.modelData.selected ? 1 : 0
                                border.color: Theme.primary
                            }
                            AppText {
                                anchors.centerIn: parent
                                visible: cell.modelData.inMonth
                                text: cell.modelData.day
                                size: 14
                                font.weight: cell.modelData.selected ? Font.DemiBold : Font.Normal
                                color: cell.modelData.selected ? Theme.data.onPrimary
                                     : cell.modelData.today ? Theme.primary
                                     : Qt.alpha(Theme.text, cell.modelData.enabled ? 1 : 0.28)
                            }
                            MouseArea {
                                id: dayArea
                                anchors.fill: parent
                                enabled: cell.modelData.enabled
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: picker.selectCell(cell.index)
                            }
                        }
                    }
                }
            }

            // Years of the range.
            GridView {
                id: yearGrid
                anchors.fill: parent
                visible: dialog.yearMode
                clip: true
                cellWidth: Math.floor(width / 3)
                cellHeight: 52
                model: picker.years
                boundsBehavior: Flickable.StopAtBounds
                onVisibleChanged: {
                    if (visible)
                        positionViewAtIndex(Math.max(0, picker.years.indexOf(picker.displayedYear)), GridView.Center);
                }
                delegate: Item {
                    id: yearCell
                    required property var modelData
                    width: yearGrid.cellWidth
                    height: yearGrid.cellHeight
                    readonly property bool current: modelData === picker.displayedYear
                    Rectangle {
                        anchors.centerIn: parent
                        width: 76
                        height: 36
                        radius: 18
                        color: yearCell.current ? Theme.primary
                             : yearArea.containsMouse ? Qt.alpha(Theme.primary, 0.12) : "transparent"
                    }
                    AppText {
                        anchors.centerIn: parent
                        text: yearCell.modelData
                        size: 15
                        font.weight: yearCell.current ? Font.DemiBold : Font.Normal
                        color: yearCell.current ? Theme.data.onPrimary : Theme.text
                    }
                    MouseArea {
                        id: yearArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            picker.showYear(yearCell.modelData);
                            dialog.yearMode = false;
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 12
            spacing: 8
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.close()
            }
            AppButton {
                kind: "filled"
                text: dialog.confirmText
                onClicked: dialog.confirm()
            }
        }
    }
}
