import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// One training plan's check-ins month by month, with the month's completion rate;
// today is checked in through a sheet, past days show what was recorded. Closes with
// whether a check-in was saved or cleared here.
AppPage {
    id: page

    // The TrainingPlan to show.
    property var plan: null
    readonly property alias calendar: calendar
    readonly property alias scroller: scroller
    readonly property color tint: calendar.color

    title: calendar.name
    result: calendar.changed

    TrainingSessionPageModel {
        id: calendar
    }

    Component.onCompleted: calendar.start(page.plan)

    Component {
        id: sessionSheet
        TrainingSessionSheet {}
    }

    function editPlan() {
        if (!page.stack)
            return;
        page.stack.pushPage(Qt.resolvedUrl("TrainingPlanEditPage.qml"), {plan: calendar.plan}).then(result => {
            if (result === true)
                calendar.reloadPlan();
        });
    }
    function tapDay(iso) {
        if (calendar.tapDay(iso) === "today")
            openSheet(iso);
    }
    // The check-in sheet for `iso`, the day it was opened for even if midnight passes.
    function openSheet(iso) {
        const perform = (action, minutes, rating, note) => calendar.applyAction(iso, action, minutes, rating, note);
        return Dialogs.sheet(page, sessionSheet, {dayIso: iso, session: calendar.sessionOf(iso) || null,
                                                  tint: page.tint, perform: perform})
            .then(result => {
                if (result)
                    calendar.loadSessions();
            });
    }

    appBarActions: [
        IconButton {
            name: "edit"
            toolTip: "编辑"
            onClicked: page.editPlan()
        }
    ]

    AppBusyIndicator {
        anchors.centerIn: parent
        running: calendar.loading
        color: page.tint
    }

    AppErrorState {
        anchors.centerIn: parent
        visible: calendar.loadFailed
        text: "加载失败，请稍后重试"
        retryText: "重试"
        onRetry: calendar.loadSessions()
    }

    AppScrollView {
        id: scroller
        anchors.fill: parent
        visible: !calendar.loading && !calendar.loadFailed
        topPadding: 12
        bottomPadding: 40
        spacing: 16
        maximumContentWidth: 720

        // The month's figures.
        SoftCard {
            width: parent.width
            padding: 18
            ColumnLayout {
                width: parent.width
                spacing: 10
                AppText {
                    text: "本月完成率"
                    size: 14
                    color: Qt.alpha(Theme.text, 0.65)
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 10
                    radius: 5
                    color: Qt.alpha(page.tint, 0.14)
                    Rectangle {
                        width: parent.width * calendar.rate
                        height: parent.height
                        radius: 5
                        visible: width > 0
                        color: page.tint
                    }
                }
                AppText {
                    text: calendar.rateText
                    size: 22
                    font.weight: Font.Bold
                    color: page.tint
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: [{label: "本月完成", value: calendar.doneCount + "/" + calendar.daysInMonth + " 天"},
                                {label: "训练频率", value: calendar.frequencyLabel},
                                {label: "目标时长", value: calendar.targetText}]
                        delegate: Column {
                            required property var modelData
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 4
                            AppText {
                                text: modelData.label
                                size: 12
                                color: Qt.alpha(Theme.text, 0.5)
                            }
                            AppText {
                                text: modelData.value
                                size: 15
                                font.weight: Font.DemiBold
                            }
                        }
                    }
                }
            }
        }

        // The month.
        SoftCard {
            width: parent.width
            padding: 16
            ColumnLayout {
                id: month
                width: parent.width
                spacing: 6
                readonly property real cell: width / 7

                RowLayout {
                    Layout.fillWidth: true
                    IconButton {
                        name: "chevron_left"
                        onClicked: calendar.previousMonth()
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        AppText {
                            anchors.centerIn: parent
                            text: calendar.monthTitle
                            size: 16
                            font.weight: Font.Bold
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: calendar.currentMonth()
                        }
                    }
                    IconButton {
                        name: "chevron_right"
                        enabled: calendar.canGoNext
                        onClicked: calendar.nextMonth()
                    }
                }

                Row {
                    Repeater {
                        model: ["一", "二", "三", "四", "五", "六", "日"]
                        delegate: AppText {
                            required property string modelData
                            width: month.cell
                            horizontalAlignment: Text.AlignHCenter
                            text: modelData
                            size: 12.5
                            color: Qt.alpha(Theme.text, 0.5)
                        }
                    }
                }

                Grid {
                    columns: 7
                    Repeater {
                        model: calendar.cells
                        delegate: Item {
                            id: day
                            required property var modelData
                            readonly property bool blank: modelData.day === 0
                            width: month.cell
                            height: 52
                            Rectangle {
                                anchors.centerIn: parent
                                width: Math.min(44, month.cell - 4)
                                height: 46
                                radius: 8
                                visible: !day.blank && day.modelData.today
                                color: "transparent"
                                border.width: 1.5
                                border.color: page.tint
                            }
                            Column {
                                anchors.centerIn: parent
                                visible: !day.blank
                                spacing: 4
                                AppText {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: day.blank ? "" : String(day.modelData.day)
                                    size: 14.5
                                    font.weight: !day.blank && day.modelData.today ? Font.Bold : Font.Medium
                                    opacity: !day.blank && day.modelData.future ? 0.2 : 1
                                }
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 8
                                    height: 8
                                    radius: 4
                                    visible: !day.blank && day.modelData.status.length > 0
                                    color: TrainingLook.statusColor(day.blank ? "" : day.modelData.status)
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: !day.blank && !day.modelData.future
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.tapDay(day.modelData.iso)
                            }
                        }
                    }
                }

                Flow {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    spacing: 16
                    Repeater {
                        model: ["completed", "partial", "skipped", "none"]
                        delegate: Row {
                            required property string modelData
                            spacing: 6
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: TrainingLook.statusColor(modelData)
                            }
                            AppText {
                                anchors.verticalCenter: parent.verticalCenter
                                text: TrainingLook.statusLabel(modelData)
                                size: 12
                                color: Qt.alpha(Theme.text, 0.65)
                            }
                        }
                    }
                }
            }
        }

        // What a past day recorded.
        SoftCard {
            width: parent.width
            visible: calendar.pastDayShown
            padding: 18
            ColumnLayout {
                width: parent.width
                spacing: 10
                RowLayout {
                    Layout.fillWidth: true
                    AppText {
                        Layout.fillWidth: true
                        text: calendar.pastDayTitle
                        size: 16
                        font.weight: Font.Bold
                    }
                    IconButton {
                        name: "close"
                        diameter: 34
                        onClicked: calendar.closePastDay()
                    }
                }
                TrainingInfoRow {
                    Layout.fillWidth: true
                    label: "当天状态"
                    Row {
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            radius: 5
                            color: TrainingLook.statusColor(calendar.pastStatus)
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: TrainingLook.statusLabel(calendar.pastStatus)
                            size: 14
                            color: TrainingLook.statusColor(calendar.pastStatus)
                        }
                    }
                }
                TrainingInfoRow {
                    Layout.fillWidth: true
                    label: "训练时长"
                    AppText {
                        text: calendar.pastDuration
                        size: 14
                    }
                }
                TrainingInfoRow {
                    Layout.fillWidth: true
                    label: "自我评分"
                    Row {
                        spacing: 2
                        AppText {
                            visible: calendar.pastStars === 0
                            text: "无"
                            size: 14
                        }
                        Repeater {
                            model: calendar.pastStars
                            delegate: Icon {
                                name: "star"
                                size: 18
                                color: TrainingLook.starColor()
                            }
                        }
                    }
                }
                TrainingInfoRow {
                    Layout.fillWidth: true
                    label: "训练心得"
                    AppText {
                        width: parent.width
                        text: calendar.pastNote
                        size: 14
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
