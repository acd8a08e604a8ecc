import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Tarnu.Ui

// The rows of a compound-interest schedule in seven columns (period, opening balance,
// contribution, interest, cumulative interest, cumulative principal, closing balance)
// under a header that stays in place. Columns and sizes follow the width the table is
// given: flexible from 760 px, else fixed widths in a box that scrolls sideways with
// the header. A column never grows narrower than its widest amount at the current text
// size; when the columns need more than the width, the table scrolls sideways too, with
// a scroll bar below the rows. `showSigns` signs contributions and interest; `showCard`
// draws the table in a soft card. Only the rows in view are built.
Item {
    id: table

    property var records: []
    property string periodLabel
    property bool showSigns: false
    property bool showCard: false
    // The plan table's completion column (set by PlanPeriodTable).
    property bool checkable: false
    readonly property alias rowModel: rows
    readonly property alias count: rows.count

    readonly property real cardPadding: showCard ? 4 : 0
    readonly property var layout: rows.layout
    readonly property var columns: layout.columns
    readonly property real sidePadding: layout.sidePadding
    readonly property real innerWidth: layout.flexible ? width - 2 * cardPadding : layout.contentWidth + 2 * sidePadding
    readonly property real textScale: DisplayPrefsScope.textScale
    readonly property real headerHeight: Math.ceil(layout.headerFont * textScale * 1.4) + 2 * layout.headerPaddingV
    readonly property real rowHeight: Math.max(layout.badge, Math.ceil(layout.cellFont * textScale * 1.4)) + 2 * layout.cellPaddingV
    readonly property string monoFamily: rows.monoFamily()
    readonly property int firstColumn: checkable ? 1 : 0
    // Whether the columns reach past the edge: the table then scrolls sideways.
    readonly property bool scrolls: innerWidth > width - 2 * cardPadding + 0.5
    // Room below the rows for the sideways scroll bar, so it never covers a row.
    readonly property real scrollBarSpace: scrolls ? 12 : 0

    implicitWidth: 360
    implicitHeight: rows.count === 0 ? empty.implicitHeight + 80
                                     : headerHeight + 1 + rowHeight * Math.min(rows.count, 8) + 2 * cardPadding

    PeriodTableModel {
        id: rows
        records: table.records
        showSigns: table.showSigns
        checkable: table.checkable
        availableWidth: Math.max(0, table.width - 2 * table.cardPadding)
        textScale: table.textScale
    }

    // No rows: one centred line, without the card and whatever the height.
    AppText {
        id: empty
        visible: rows.count === 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 40
        text: Tr.noDetailData
        size: 13
        color: Qt.alpha(Theme.text, 0.35)
    }

    SoftCard {
        id: card
        anchors.fill: parent
        visible: table.showCard && rows.count > 0
        padding: table.cardPadding
    }

    Item {
        id: clipArea
        visible: rows.count > 0
        anchors.fill: parent
        anchors.margins: table.cardPadding
        clip: true

        Flickable {
            id: sideways
            objectName: "periodTableSideways"
            anchors.fill: parent
            contentWidth: table.innerWidth
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: table.scrolls

            ScrollBar.horizontal: ScrollBar {
                id: sidewaysBar
                objectName: "periodTableScrollBar"
                policy: table.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                // Clear of the card's rounded corners.
                leftPadding: table.showCard ? 14 : 4
                rightPadding: table.showCard ? 14 : 4
                topPadding: 3
                bottomPadding: 3
                contentItem: Rectangle {
                    implicitHeight: sidewaysBar.hovered || sidewaysBar.pressed ? 8 : 6
                    radius: height / 2
                    color: Qt.alpha(Theme.text, sidewaysBar.pressed ? 0.45 : sidewaysBar.hovered ? 0.35 : 0.25)
                }
                background: Item {}
            }

            Item {
                width: table.innerWidth
                height: sideways.height

                Rectangle {
                    id: header
                    width: parent.width
                    height: table.headerHeight
                    color: Qt.alpha(Theme.primary, 0.08)

                    Row {
                        x: table.sidePadding
                        height: parent.height
                        Repeater {
                            model: table.headerCells
                            delegate: Item {
                                required property var modelData
                                required property int index
                                width: table.columns[index] || 0
                                height: header.height
                                Text {
                                    anchors.fill: parent
                                    anchors.leftMargin: table.layout.paddingH
                                    anchors.rightMargin: table.layout.paddingH
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    color: modelData.color
                                    font.pixelSize: Math.max(1, Math.round(table.layout.headerFont * table.textScale))
                                    // Long headings (English, the largest font) shrink to
                                    // fit their column rather than being cut.
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: Math.max(8, Math.round(font.pixelSize * 0.65))
                                    font.bold: true
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    id: divider
                    y: header.height
                    width: parent.width
                    height: 0.5
                    color: Qt.alpha(Theme.shadowDark, 0.25)
                }

                ListView {
                    id: list
                    objectName: "periodTableRows"
                    y: header.height + 1
                    width: parent.width
                    height: Math.max(0, parent.height - y - table.scrollBarSpace)
                    clip: true
                    model: rows
                    reuseItems: true
                    boundsBehavior: Flickable.DragAndOvershootBounds
                    flickableDirection: Flickable.VerticalFlick
                    delegate: PeriodTableRow {
                        owner: table
                        width: list.width
                    }
                }
            }
        }

        // The card's corners cut the rows off in 16 px curves.
        Repeater {
            model: table.showCard ? 4 : 0
            delegate: Shape {
                required property int index
                readonly property real r: 16
                width: r
                height: r
                x: index === 1 || index === 2 ? clipArea.width - r : 0
                y: index >= 2 ? clipArea.height - r : 0
                rotation: index * 90
                ShapePath {
                    strokeWidth: -1
                    fillColor: card.fillColor
                    startX: 0
                    startY: 0
                    PathLine { x: 16; y: 0 }
                    PathArc { x: 0; y: 16; radiusX: 16; radiusY: 16; direction: PathArc.Counterclockwise }
                    PathLine { x: 0; y: 0 }
                }
            }
        }
    }

    readonly property var headerCells: {
        const cells = [];
        const plain = Qt.alpha(Theme.text, 0.85);
        if (checkable)
            cells.push({text: Tr.thCompleted, color: plain});
        cells.push({text: periodLabel, color: plain});
        cells.push({text: Tr.thOpeningBalance, color: plain});
        cells.push({text: Tr.thContribution, color: Theme.primary});
        // On the header's primary tint the accent must still read at 4.5:1.
        const accent = Theme.readableOn(Theme.accent, Qt.tint(Theme.surface, Qt.alpha(Theme.primary, 0.08)));
        cells.push({text: Tr.thInterest, color: accent});
        cells.push({text: Tr.thCumulativeInterest, color: accent});
        cells.push({text: Tr.thCumulativePrincipal, color: plain});
        cells.push({text: Tr.thClosingBalance, color: plain});
        return cells;
    }
}
