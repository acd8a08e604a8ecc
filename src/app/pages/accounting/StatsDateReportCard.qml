import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The day report: for a week, bars of this week against last week over the day tiles;
// for a month, a Sunday-first calendar of day tiles.
Item {
    id: card

    required property var stats
    readonly property bool week: stats.rangeType === "week"

    implicitHeight: (week ? weekReport.implicitHeight : monthReport.implicitHeight) + 28

    // The week report.
    ColumnLayout {
        id: weekReport
        visible: card.week
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 10
        readonly property bool narrow: width / 7 < 44
        readonly property color lastColor: NeumorphicStyles.alphaBlend(Qt.alpha(Theme.primary, 0.34), Theme.surface)

        Row {
            spacing: 14
            Repeater {
                model: [
                    {color: weekReport.lastColor, text: Tr.accountingLastWeek},
                    {color: Theme.primary, text: Tr.accountingThisWeek}
                ]
                delegate: Row {
                    required property var modelData
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: parent.modelData.color
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.text
                        size: 12
                        color: Qt.alpha(Theme.text, 0.7)
                    }
                }
            }
        }

        Row {
            id: bars
            Layout.fillWidth: true
            readonly property real columnWidth: width / 7
            readonly property real barWidth: weekReport.narrow ? 9 : 13
            readonly property real limit: weekReport.narrow ? 100 : 110
            readonly property real rowHeight: weekReport.narrow ? 130 : 140
            Layout.preferredHeight: rowHeight
            Repeater {
                model: card.week ? card.stats.weekColumns : []
                delegate: Column {
                    id: barColumn
                    required property var modelData
                    width: bars.columnWidth
                    height: bars.rowHeight
                    Item {
                        width: parent.width
                        height: parent.height - 1 - axisLabel.height
                        Row {
                            anchors.bottom: parent.bottom
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 2
                            Repeater {
                                model: [
                                    {value: barColumn.modelData.last, color: weekReport.lastColor},
                                    {value: barColumn.modelData.current, color: Theme.primary}
                                ]
                                delegate: Rectangle {
                                    required property var modelData
                                    anchors.bottom: parent.bottom
                                    width: bars.barWidth
                                    height: card.stats.barHeight(modelData.value, card.stats.weekMax, bars.limit)
                                    radius: width / 2
                                    color: Qt.alpha(modelData.color, modelData.value > 0 ? 1 : 0.24)
                                    Behavior on height { NumberAnimation { duration: 220 } }
                                }
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: AccountingColors.hairline
                    }
                    AppText {
                        id: axisLabel
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: card.stats.weekdayAxisLabel(Tr.op.weekdayShort(barColumn.modelData.weekday))
                        size: 11
                        color: Qt.alpha(Theme.text, 0.55)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }

        Row {
            Layout.fillWidth: true
            readonly property real columnWidth: width / 7
            Repeater {
                model: card.week ? card.stats.weekColumns : []
                delegate: Item {
                    required property var modelData
                    width: parent.columnWidth
                    height: 58
                    StatsDayTile {
                        anchors.fill: parent
                        anchors.margins: 2
                        compact: true
                        today: parent.modelData.today
                        title: parent.modelData.today ? Tr.accountingToday : parent.modelData.date
                        amount: parent.modelData.current
                    }
                }
            }
        }
    }

    // The month calendar.
    ColumnLayout {
        id: monthReport
        visible: !card.week
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        readonly property bool narrow: width < 430
        readonly property real gap: narrow ? 3 : 6
        readonly property real cellWidth: (width - 6 * gap) / 7

        Row {
            Layout.fillWidth: true
            spacing: monthReport.gap
            Repeater {
                model: [7, 1, 2, 3, 4, 5, 6]
                delegate: AppText {
                    required property var modelData
                    width: monthReport.cellWidth
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.op.weekdayShort(modelData)
                    size: 11.5
                    color: Qt.alpha(Theme.text, 0.55)
                    elide: Text.ElideRight
                }
            }
        }
        Grid {
            Layout.fillWidth: true
            columns: 7
            spacing: monthReport.gap
            Repeater {
                model: card.week ? [] : card.stats.calendarCells
                delegate: Item {
                    required property var modelData
                    width: monthReport.cellWidth
                    height: monthReport.cellWidth / (monthReport.narrow ? 0.82 : 0.92)
                    StatsDayTile {
                        anchors.fill: parent
                        visible: !parent.modelData.blank
                        compact: monthReport.narrow
                        today: parent.modelData.today === true
                        title: parent.modelData.today === true ? Tr.accountingToday : String(parent.modelData.day)
                        amount: parent.modelData.amount || 0
                        showDashWhenZero: parent.modelData.showDash === true
                    }
                }
            }
        }
    }
}
