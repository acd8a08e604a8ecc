import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The choice for a category that still has bills: move the ones to keep first, or
// delete them with it. Finishes with "migrate" or "delete"; cancelled otherwise. Its
// texts are the same in every language.
BottomSheet {
    id: sheet

    property string categoryName
    property int billCount: 0

    ColumnLayout {
        width: parent.width
        spacing: 12

        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: "warning_amber"
            size: 40
            color: "#FF9800"
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "「" + sheet.categoryName + "」下存在 " + sheet.billCount + " 条账单"
            size: 17
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "删除类别前请先处理账单，删除后数据不可恢复"
            size: 13
            color: Qt.alpha(Theme.text, 0.55)
            wrapMode: Text.Wrap
        }
        CategoryOptionTile {
            objectName: "migrateOption"
            Layout.fillWidth: true
            Layout.topMargin: 4
            icon: "swap_horiz"
            accent: Theme.primary
            title: "迁移到其他分类"
            subtitle: "选择账单，迁移到现有分类后再删除"
            highlighted: true
            onClicked: sheet.finish("migrate")
        }
        CategoryOptionTile {
            objectName: "deleteOption"
            Layout.fillWidth: true
            icon: "delete"
            accent: "#FF5252"
            title: "删除相关的账单"
            subtitle: "删除类别及其下所有账单记录"
            onClicked: sheet.finish("delete")
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 6
            radius: 3
            color: Qt.alpha(Theme.text, 0.05)
        }
        AppButton {
            Layout.fillWidth: true
            kind: "text"
            text: "取消"
            onClicked: sheet.close()
        }
    }
}
