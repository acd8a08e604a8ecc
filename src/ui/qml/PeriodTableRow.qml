import QtQuick
import Tarnu.Ui

// One period of a PeriodTable: the badge with the period number and six amounts in the
// table's columns; in the plan table a check box first, and a done row dimmed and
// struck through.
Item {
    id: row

    required property Item owner
    required property int index
    required property string period
    required property string startBalance
    required property string contribution
    required property bool contributionBold
    required property string interest
    required property bool interestBold
    required property string cumulativeInterest
    required property string totalPrincipal
    required property string endBalance
    required property bool done

    readonly property real dim: done ? 0.4 : 1
    readonly property color textColor: Qt.alpha(Theme.text, dim)
    readonly property color primaryColor: Qt.alpha(Theme.primary, dim)
    readonly property color accentColor: Qt.alpha(Theme.accentText, dim)
    readonly property int first: owner.firstColumn

    height: owner.rowHeight

    Rectangle {
        anchors.fill: parent
        color: row.done ? Qt.alpha(Theme.primary, 0.04)
             : row.index % 2 === 1 ? Qt.alpha(Theme.shadowLight, 0.15) : "transparent"
    }

    component Cell: Item {
        id: cell
        property int column
        property string text
        property color color
        property bool bold: false
        width: row.owner.columns[column] || 0
        height: row.height
        Text {
            anchors.fill: parent
            anchors.leftMargin: row.owner.layout.paddingH
            anchors.rightMargin: row.owner.layout.paddingH
            text: cell.text
            textFormat: Text.PlainText
            color: cell.color
            font.family: row.owner.monoFamily
            font.pixelSize: Math.max(1, Math.round(row.owner.layout.cellFont * row.owner.textScale))
            font.weight: cell.bold ? Font.Bold : Font.Medium
            font.strikeout: row.done
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        x: row.owner.sidePadding
        height: parent.height

        // The completion box (plan table only).
        Item {
            visible: row.owner.checkable
            width: row.owner.checkable ? row.owner.columns[0] : 0
            height: row.height
            Rectangle {
                objectName: "periodCheckBox"
                anchors.centerIn: parent
                width: 24
                height: 24
                radius: 6
                color: row.done ? Theme.primary : "transparent"
                border.width: row.done ? 0 : 1.5
                border.color: Qt.alpha(Theme.primary, 0.7)
                Icon {
                    anchors.centerIn: parent
                    visible: row.done
                    name: "check"
                    size: 18
                    color: "#FFFFFF"
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: row.owner.rowModel.toggleRow(row.index)
            }
        }

        Item {
            width: row.owner.columns[row.first] || 0
            height: row.height
            Rectangle {
                anchors.centerIn: parent
                width: row.owner.layout.badgeWidth
                height: row.owner.layout.badge
                radius: 8
                color: Qt.alpha(Theme.primary, row.done ? 0.08 : 0.12)
                Text {
                    anchors.centerIn: parent
                    text: row.period
                    textFormat: Text.PlainText
                    color: row.primaryColor
                    font.family: row.owner.monoFamily
                    font.pixelSize: Math.max(1, Math.round(row.owner.layout.cellFont * row.owner.textScale))
                    font.bold: true
                    font.strikeout: row.done
                }
            }
        }
        Cell { column: row.first + 1; text: row.startBalance; color: row.textColor }
        Cell { column: row.first + 2; text: row.contribution; color: row.primaryColor; bold: row.contributionBold }
        Cell { column: row.first + 3; text: row.interest; color: row.accentColor; bold: row.interestBold }
        Cell { column: row.first + 4; text: row.cumulativeInterest; color: row.accentColor }
        Cell { column: row.first + 5; text: row.totalPrincipal; color: row.textColor }
        Cell { column: row.first + 6; text: row.endBalance; color: row.textColor; bold: true }
    }
}
