import QtQuick
import Tarnu.Ui

// The schedule of a stored plan with a completion box per period, in a card with
// signs. The table keeps its own ordered set of ticked periods: a tick changes it at
// once and reports a copy through `completedChanged`; the set is replaced only when a
// new value is assigned to `completedPeriods`.
PeriodTable {
    id: planTable

    property var completedPeriods: []
    signal completedChanged(var periods)

    checkable: true
    showSigns: true
    showCard: count > 0

    onCompletedPeriodsChanged: rowModel.completedPeriods = completedPeriods
    Component.onCompleted: rowModel.completedPeriods = completedPeriods

    Connections {
        target: planTable.rowModel
        function onCompletedChanged(periods) { planTable.completedChanged(periods); }
    }
}
