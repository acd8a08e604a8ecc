import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Picks a month (a year and a month wheel) or a year for the statistics screen.
// Confirm answers year * 100 + month, or the year, from the wheels' middle entries.
AppDialog {
    id: dialog

    property var years: []
    property bool withMonth: true
    property int year
    property int month: 1
    readonly property alias yearWheel: yearWheel
    readonly property alias monthWheel: monthWheel
    // Where the wheels open: the chosen period, or the first entry when it is not offered.
    readonly property int yearIndex: Math.max(0, years.indexOf(String(year)))
    readonly property int monthIndex: Math.max(0, Math.min(11, month - 1))
    signal chosen(int value)

    // The wheels stand at the chosen period from the first frame, at rest: a picker that
    // spun there would show, and confirm, whatever passed the middle on the way.
    onAboutToShow: {
        yearWheel.showIndex(yearIndex);
        monthWheel.showIndex(monthIndex);
    }

    maximumWidth: 430
    padding: 0
    height: Math.min(320, parent ? parent.height - 2 * windowMargin : 320)

    function confirm() {
        const pickedYear = Number(years[yearWheel.currentIndex]);
        dialog.chosen(withMonth ? pickedYear * 100 + monthWheel.currentIndex + 1 : pickedYear);
        dialog.close();
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            implicitHeight: 52
            AppButton {
                kind: "text"
                text: Tr.cancel
                onClicked: dialog.close()
            }
            AppText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: Tr.accountingSelectTime
                size: 15
                font.weight: Font.DemiBold
            }
            AppButton {
                kind: "text"
                text: Tr.confirm
                onClicked: dialog.confirm()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AccountingColors.hairline
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 12
            WheelColumn {
                id: yearWheel
                Layout.fillWidth: true
                Layout.fillHeight: true
                wrap: false
                itemHeight: 44
                visibleItemCount: 5
                model: dialog.years
                currentIndex: dialog.yearIndex
            }
            WheelColumn {
                id: monthWheel
                visible: dialog.withMonth
                Layout.fillWidth: true
                Layout.fillHeight: true
                wrap: false
                itemHeight: 44
                visibleItemCount: 5
                model: Array.from({length: 12}, (unused, i) => String(i + 1))
                currentIndex: dialog.monthIndex
            }
        }
    }
}
