import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// The hour and minute wheel panel: 274 px from the bottom of the window in the
// background colour, cancel at the top left, confirm at the top right, and below
// them the two wheels (hours 0 to 23, minutes 0 to 59). Confirm answers `accepted`
// with the chosen time; cancel and every other way of closing answer `cancelled`.
BottomSheet {
    id: sheet

    property int hour: 0
    property int minute: 0
    property string title
    property string cancelText: Tr.cancel
    property string confirmText: Tr.confirm
    property bool answered: false
    signal accepted(int hour, int minute)
    signal cancelled

    function confirm() {
        if (answered)
            return;
        answered = true;
        sheet.accepted(timeModel.hour, timeModel.minute);
        sheet.close();
    }

    sheetHeight: 274
    color: Theme.background
    showHandle: false
    topPadding: 8
    leftPadding: 12
    rightPadding: 12
    bottomPadding: 12

    TimeWheelModel {
        id: timeModel
    }

    onAboutToShow: {
        answered = false;
        timeModel.setTime(sheet.hour, sheet.minute);
        // At the time from the first frame, not turning there.
        hours.showIndex(timeModel.hour);
        minutes.showIndex(timeModel.minute);
    }
    onClosed: {
        if (!answered) {
            answered = true;
            sheet.cancelled();
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            AppButton {
                kind: "text"
                text: sheet.cancelText
                onClicked: sheet.close()
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheet.title.length > 0 ? sheet.title : timeModel.text
                size: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            AppButton {
                kind: "text"
                text: sheet.confirmText
                onClicked: sheet.confirm()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Row {
                anchors.centerIn: parent
                spacing: 8

                WheelColumn {
                    id: hours
                    height: 5 * 40
                    itemHeight: 40
                    model: timeModel.hourLabels
                    onCurrentIndexChanged: timeModel.hour = currentIndex
                }
                AppText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ":"
                    size: 22
                    font.weight: Font.Bold
                }
                WheelColumn {
                    id: minutes
                    height: 5 * 40
                    itemHeight: 40
                    model: timeModel.minuteLabels
                    onCurrentIndexChanged: timeModel.minute = currentIndex
                }
            }
        }
    }
}
