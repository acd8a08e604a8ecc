import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The check-in sheet for today: a status, minutes and a rating (not for "skipped"),
// a note; "确认" asks the calendar to store it and the calendar closes the sheet.
BottomSheet {
    id: sheet

    property string dayIso
    // Today's stored TrainingSession, or null.
    property var session: null
    property color tint: "#4A90D9"
    readonly property alias form: form
    readonly property alias noteInput: noteInput
    // Carries out an action (name, minutes, rating, note) and answers whether it was
    // stored; the sheet closes with the action's name only then.
    property var perform: null

    function act(action, minutes, rating, note) {
        if (sheet.perform && sheet.perform(action, minutes, rating, note))
            sheet.finish(action);
    }
    function confirm() {
        if (form.canConfirm)
            act(form.status, form.confirmedMinutes(), form.confirmedRating(), noteInput.text.trim());
    }

    TrainingSessionSheetModel {
        id: form
    }

    Component.onCompleted: {
        form.start(sheet.session);
        noteInput.text = form.initialNote;
    }

    contentItem: ColumnLayout {
        spacing: 16

        AppText {
            Layout.fillWidth: true
            text: TrainingLook.dayTitle(sheet.dayIso)
            size: 18
            font.weight: Font.Bold
        }

        Flow {
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: [{name: "completed", label: "✅ 完成"}, {name: "partial", label: "📝 部分完成"},
                        {name: "skipped", label: "⏭️ 跳过"}]
                delegate: Rectangle {
                    id: statusButton
                    required property var modelData
                    readonly property bool selected: form.status === modelData.name
                    width: statusLabel.implicitWidth + 32
                    height: 40
                    radius: 20
                    color: selected ? Qt.alpha(sheet.tint, 0.15) : "transparent"
                    border.width: selected ? 1.5 : 1
                    border.color: selected ? sheet.tint : Qt.alpha(Theme.text, 0.15)
                    AppText {
                        id: statusLabel
                        anchors.centerIn: parent
                        text: statusButton.modelData.label
                        size: 14.5
                        font.weight: statusButton.selected ? Font.Bold : Font.Normal
                        color: statusButton.selected ? sheet.tint : Qt.alpha(Theme.text, 0.6)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: form.tapStatus(statusButton.modelData.name)
                    }
                }
            }
        }

        AppButton {
            Layout.fillWidth: true
            visible: form.hasStored
            kind: "outlined"
            destructive: true
            text: "❌ 取消打卡"
            onClicked: sheet.act("delete", null, null, "")
        }

        RowLayout {
            Layout.fillWidth: true
            visible: form.showsDetails
            spacing: 8
            AppText {
                Layout.fillWidth: true
                text: "训练时长（分钟）"
                size: 14.5
            }
            IconButton {
                name: "remove_circle_outline"
                enabled: form.canDecrease
                color: form.canDecrease ? sheet.tint : Qt.alpha(Theme.text, 0.3)
                onClicked: form.decrease()
            }
            AppText {
                Layout.minimumWidth: 36
                horizontalAlignment: Text.AlignHCenter
                text: String(form.minutes)
                size: 17
                font.weight: Font.Bold
            }
            IconButton {
                name: "add_circle_outline"
                color: sheet.tint
                onClicked: form.increase()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: form.showsDetails
            spacing: 4
            AppText {
                Layout.fillWidth: true
                text: "自我评分"
                size: 14.5
            }
            Repeater {
                model: 5
                delegate: IconButton {
                    required property int index
                    readonly property bool filled: form.rating >= index + 1
                    name: filled ? "star" : "star_border"
                    diameter: 36
                    iconSize: 26
                    color: filled ? TrainingLook.starColor() : Qt.alpha(Theme.text, 0.3)
                    onClicked: form.setRating(index + 1)
                }
            }
        }

        TrainingInput {
            id: noteInput
            Layout.fillWidth: true
            placeholder: "训练心得（选填）"
            lines: 2
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            radius: 24
            color: sheet.tint
            opacity: form.canConfirm ? 1 : 0.4
            AppText {
                anchors.centerIn: parent
                text: "确认"
                size: 15.5
                font.weight: Font.Bold
                color: "#FFFFFF"
            }
            MouseArea {
                anchors.fill: parent
                enabled: form.canConfirm
                cursorShape: Qt.PointingHandCursor
                onClicked: sheet.confirm()
            }
        }
    }
}
