import QtQuick
import Tarnu.Ui
import Tarnu.App

// The page the calculators share: the input card, the Calculate and Reset row, the
// result cards while a result is shown, and the explanation card at all times. A
// refused calculation shows its message in the snack bar (queued, one at a time).
AppPage {
    id: frame

    property QtObject model
    default property alias inputs: inputColumn.data
    // The result card and what follows it while a result is shown.
    property alias resultContent: resultColumn.data
    property alias calculateText: buttons.calculateText
    property alias resetText: buttons.resetText
    property alias explanationTitle: explanation.title
    property alias explanationBlocks: explanation.blocks
    property alias explanationChipTextColor: explanation.chipTextColor
    // Space under the button row also while no result is shown.
    property bool gapWithoutResult: false
    // Whether the result column shows: while a result is there, unless told otherwise.
    property bool showResults: model ? model.hasResult : false
    readonly property alias scrollView: scroll

    appBarColor: Theme.background

    // The fields of the input card that take typing, top to bottom.
    function inputFields() {
        const found = [];
        const walk = item => {
            // A list property, not a JavaScript array: no for-of over it in Qt 6.4.
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.calculatorInput === true) {
                    if (child.visible && child.enabled)
                        found.push(child);
                } else {
                    walk(child);
                }
            }
        };
        walk(inputColumn);
        return found;
    }

    // Enter (or the keypad's) in a field: the next field takes the focus; in the last
    // one the calculator calculates, as the Calculate button would.
    function fieldReturned(event) {
        const fields = frame.inputFields();
        const at = fields.indexOf(frame.Window.activeFocusItem);
        if (at < 0) {
            event.accepted = false;
            return;
        }
        if (at + 1 < fields.length)
            fields[at + 1].forceActiveFocus(Qt.TabFocusReason);
        else if (buttons.calculateEnabled && frame.model)
            frame.model.calculate();
    }
    Keys.onReturnPressed: event => frame.fieldReturned(event)
    Keys.onEnterPressed: event => frame.fieldReturned(event)

    Connections {
        target: frame.model
        function onRefused(key, text) {
            SnackBar.show(key.length > 0 ? Tr.op.text(key) : text);
        }
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        spacing: 16
        topPadding: 16
        bottomPadding: 40
        maximumContentWidth: 720

        SoftCard {
            width: parent.width
            implicitHeight: inputColumn.implicitHeight + topPadding + bottomPadding
            Column {
                id: inputColumn
                width: parent.width
                spacing: 16
            }
        }
        CalcButtonRow {
            id: buttons
            width: parent.width
            calculateEnabled: !(frame.model && frame.model.running === true)
            onCalculateClicked: frame.model.calculate()
            onResetClicked: frame.model.reset()
        }
        Item {
            width: 1
            height: 4
            visible: frame.gapWithoutResult || frame.showResults
        }
        Column {
            id: resultColumn
            objectName: "resultColumn"
            width: parent.width
            spacing: 16
            visible: frame.showResults
        }
        ExplanationCard {
            id: explanation
            width: parent.width
        }
    }
}
