import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The category ranking: each category's icon, name, share and sum, with a share bar.
Item {
    id: card

    required property var stats

    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 14

        AppText {
            text: card.stats.isExpense ? Tr.accountingRankExpense : Tr.accountingRankIncome
            size: 15
            font.weight: Font.Bold
        }
        AppText {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            visible: card.stats.ranking.count === 0
            text: Tr.accountingNoData
            size: 13
            color: Qt.alpha(Theme.text, 0.45)
        }
        Repeater {
            model: card.stats.ranking
            delegate: RowLayout {
                id: row
                required property var model
                Layout.fillWidth: true
                spacing: 10
                Rectangle {
                    implicitWidth: 34
                    implicitHeight: 34
                    radius: 17
                    color: Qt.alpha(row.model.tint, 0.12)
                    Icon {
                        anchors.centerIn: parent
                        name: row.model.icon
                        size: 18
                        color: row.model.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        // A long name (English, the largest font) wraps rather than
                        // being cut.
                        AppText {
                            objectName: "rankName"
                            Layout.fillWidth: true
                            text: Tr.op.categoryName(row.model.name)
                            textFormat: Text.PlainText
                            size: 13
                            wrapMode: Text.Wrap
                        }
                        AppText {
                            objectName: "rankShare"
                            text: row.model.shareText
                            size: 11.5
                            // Quieter than the name, still readable on the cell's surface.
                            color: Theme.fadedText(0.5, Theme.surface)
                        }
                        AppText {
                            Layout.preferredWidth: Math.min(implicitWidth, column.width * 0.4)
                            Layout.preferredHeight: Math.ceil(13 * DisplayPrefsScope.textScale * 1.3)
                            horizontalAlignment: Text.AlignRight
                            verticalAlignment: Text.AlignVCenter
                            text: NeumorphicStyles.formatNumberFull(row.model.amount)
                            size: 13
                            font.weight: Font.DemiBold
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 7
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 5
                        radius: 2.5
                        color: Qt.alpha(Theme.text, 0.08)
                        Rectangle {
                            width: parent.width * Math.max(0, Math.min(1, row.model.share))
                            height: parent.height
                            radius: 2.5
                            color: row.model.tint
                        }
                    }
                }
            }
        }
    }
}
