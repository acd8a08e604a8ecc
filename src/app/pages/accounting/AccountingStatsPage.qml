import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The statistics of one book or of all: a week, month or year of expense or income
// against the period before, with a trend chart, a day report (weeks and months) and
// the category ranking.
AppPage {
    id: page

    // From the book screen or the route's map; an integral number from 1 selects a book,
    // anything else (or nothing) counts all books.
    property var accountBookId
    property var accountBookName
    readonly property alias statsModel: stats
    readonly property alias grid: grid
    readonly property alias content: content
    readonly property bool dark: stats.isDarkBackground(Theme.background)
    readonly property color kindColor: stats.isExpense ? AccountingColors.expense : AccountingColors.income

    routePath: "/accounting/stats"
    appBarVisible: false

    AccountingStatsModel {
        id: stats
        accountBookId: page.accountBookId
    }
    Component.onCompleted: stats.load()

    Component {
        id: wheelComponent
        StatsWheelPicker {}
    }
    function openTimePicker() {
        const picker = wheelComponent.createObject(page, {
            destroyOnClose: true,
            years: stats.pickerYears,
            withMonth: stats.rangeType === "month",
            year: stats.anchorYear,
            month: stats.anchorMonth
        });
        picker.chosen.connect(value => {
            if (stats.rangeType === "month")
                stats.pickMonth(value);
            else
                stats.pickYear(value);
        });
        picker.open();
        return picker;
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The top bar: back, range chips; the period control and the kind chips.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: topBar.implicitHeight + 16
            color: Theme.surface

            ColumnLayout {
                id: topBar
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 16
                anchors.topMargin: 4
                anchors.bottomMargin: 12
                spacing: 6

                Item {
                    Layout.fillWidth: true
                    implicitHeight: 48
                    IconButton {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow_back_ios_new"
                        iconSize: 20
                        toolTip: "back"
                        onClicked: page.close()
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 28
                        Repeater {
                            model: [
                                {type: "week", text: Tr.accountingWeekly},
                                {type: "month", text: Tr.accountingMonthly},
                                {type: "year", text: Tr.accountingYearly}
                            ]
                            delegate: Item {
                                id: chip
                                required property var modelData
                                readonly property bool selected: stats.rangeType === modelData.type
                                implicitWidth: Math.max(36, chipText.implicitWidth + 8)
                                implicitHeight: 40
                                AppText {
                                    id: chipText
                                    anchors.centerIn: parent
                                    text: chip.modelData.text
                                    size: 16
                                    font.weight: chip.selected ? Font.Bold : Font.Normal
                                    objectName: "statsHeaderLabel"
                                    // The others quieter, still readable on the header.
                                    color: chip.selected ? Theme.text : Theme.fadedText(0.45, Theme.surface)
                                }
                                Rectangle {
                                    visible: chip.selected
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    width: 18
                                    height: 3
                                    radius: 1.5
                                    color: Theme.primary
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: stats.rangeType = chip.modelData.type
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    spacing: 8

                    // Weeks: chevrons around the week text.
                    Row {
                        visible: stats.rangeType === "week"
                        spacing: 8
                        StatsChevron {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "arrow_back_ios_new"
                            enabled: stats.canStepBack
                            onClicked: stats.stepAnchor(-1)
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: (stats.thisWeek ? Tr.accountingThisWeek + " " : "") + stats.periodText
                            size: 15
                            font.weight: Font.DemiBold
                        }
                        StatsChevron {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "arrow_forward_ios"
                            enabled: stats.canStepForward
                            onClicked: stats.stepAnchor(1)
                        }
                    }
                    // Months and years: a button that opens the wheels.
                    Rectangle {
                        visible: stats.rangeType !== "week"
                        implicitWidth: timeRow.implicitWidth + 20
                        implicitHeight: 34
                        radius: 17
                        color: timeArea.pressed ? AccountingColors.mutedFill : "transparent"
                        Row {
                            id: timeRow
                            anchors.centerIn: parent
                            spacing: 2
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: stats.periodText
                                size: 15
                                font.weight: Font.DemiBold
                            }
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "arrow_drop_down"
                                size: 24
                            }
                        }
                        MouseArea {
                            id: timeArea
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.openTimePicker()
                        }
                    }
                    Item { Layout.fillWidth: true }
                    // The model names the kinds only: a model built from the texts would
                    // be rebuilt on a change of language, and chips a layout drops while
                    // its tab is hidden crash it when the tab shows again (Qt 6.4).
                    Repeater {
                        model: ["expense", "income"]
                        delegate: Rectangle {
                            id: kindChip
                            required property string modelData
                            readonly property bool selected: stats.kind === modelData
                            implicitWidth: kindText.implicitWidth + 28
                            implicitHeight: 32
                            radius: 16
                            color: selected ? Theme.primary : "transparent"
                            AppText {
                                id: kindText
                                anchors.centerIn: parent
                                text: kindChip.modelData === "expense" ? Tr.accountingExpense : Tr.accountingIncome
                                size: 14
                                objectName: "statsHeaderLabel"
                                color: kindChip.selected ? Theme.textOn(Theme.primary)
                                                         : Theme.fadedText(0.45, Theme.surface)
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: stats.kind = kindChip.modelData
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            AccountingStateView {
                anchors.fill: parent
                loading: stats.loading
                failed: stats.failed
                onRetryClicked: stats.load()
            }

            Flickable {
                id: content
                anchors.fill: parent
                visible: !stats.loading && !stats.failed
                contentHeight: column.height + 36
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                // Another range type shows other cards: start again at the top.
                readonly property string rangeType: stats.rangeType
                onRangeTypeChanged: {
                    cancelFlick();
                    contentY = 0;
                }

                Column {
                    id: column
                    x: 18
                    y: 18
                    width: content.width - 36
                    spacing: 16

                    StatsSummaryCard {
                        width: parent.width
                        stats: page.statsModel
                        dark: page.dark
                    }

                    Grid {
                        id: grid
                        // Measured before the 18 px margins.
                        readonly property int cellCount: stats.rangeType === "year" ? 2 : 3
                        readonly property real cellSize: (width - (columns - 1) * spacing) / columns
                        width: parent.width
                        columns: content.width >= 1180 ? 3 : 2
                        spacing: 16

                        StatsCell {
                            width: grid.cellSize
                            height: grid.cellSize
                            scrolls: false
                            StatsChartCard {
                                width: parent.width
                                height: parent.height
                                stats: page.statsModel
                                lineColor: page.kindColor
                            }
                        }
                        StatsCell {
                            visible: stats.rangeType !== "year"
                            width: grid.cellSize
                            height: grid.cellSize
                            StatsDateReportCard {
                                width: parent.width
                                stats: page.statsModel
                            }
                        }
                        StatsCell {
                            width: grid.cellSize
                            height: grid.cellSize
                            StatsRankCard {
                                width: parent.width
                                stats: page.statsModel
                            }
                        }
                    }
                }
            }
        }
    }
}
