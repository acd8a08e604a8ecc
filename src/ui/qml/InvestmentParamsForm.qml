import QtQuick
import QtQuick.Controls
import Tarnu.Ui

// The seven inputs of a compound-interest calculation in one card: initial amount,
// contribution, rate and target, with the per-month / per-year and yuan / 10,000 yuan
// switches. Screens keep the form's id as their handle: getParams(), validate() and
// reset(); every real change of the inputs arrives through `changed(params)`.
// `initialParams` (an InvestmentParams or a map of its members) fills it once.
SoftCard {
    id: form

    property string title
    property var initialParams
    readonly property alias model: formState
    signal changed(var params)
    // Enter (or the keypad's) in the last field: the screen calculates, if it has a
    // Calculate button. In the other fields Enter moves to the next one.
    signal submitted

    function getParams() { return formState.getParams(); }
    function validate() { return formState.validate(); }
    function reset() { formState.reset(); }

    implicitWidth: 420
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    InvestmentParamsFormModel {
        id: formState
        initialParams: form.initialParams
        onChanged: params => form.changed(params)
    }

    readonly property var fields: [
        {
            field: InvestmentParamsFormModel.InitialAmount,
            label: Tr.labelInitialAmount,
            hint: Tr.hintInitialAmount,
            unit: Tr.suffixYuan,
            switchKind: -1
        },
        {
            field: InvestmentParamsFormModel.Contribution,
            label: Tr.labelContribution,
            hint: formState.contributionIsMonthly ? Tr.hintContributionMonthly : Tr.hintContributionYearly,
            unit: formState.contributionIsMonthly ? Tr.suffixYuanPerMonth : Tr.suffixYuanPerYear,
            switchKind: InvestmentParamsFormModel.ContributionMonthly,
            options: [Tr.unitYear, Tr.unitMonth],
            on: formState.contributionIsMonthly
        },
        {
            field: InvestmentParamsFormModel.Rate,
            label: Tr.labelRate,
            hint: formState.rateIsMonthly ? Tr.hintRateMonthly : Tr.hintRateYearly,
            unit: Tr.suffixPercent,
            switchKind: InvestmentParamsFormModel.RateMonthly,
            options: [Tr.unitYear, Tr.unitMonth],
            on: formState.rateIsMonthly
        },
        {
            field: InvestmentParamsFormModel.TargetAmount,
            label: Tr.labelTargetAmount,
            hint: formState.targetIsWan ? Tr.hintTargetAmountWan : Tr.hintTargetAmountYuan,
            unit: formState.targetIsWan ? Tr.suffixWanYuan : Tr.suffixYuan,
            switchKind: InvestmentParamsFormModel.TargetWan,
            options: [Tr.suffixYuan, Tr.unitWanShort],
            on: formState.targetIsWan
        }
    ]

    function fieldReturned(index) {
        if (index + 1 < form.fields.length) {
            const next = fieldRepeater.itemAt(index + 1);
            if (next)
                next.input.forceActiveFocus(Qt.TabFocusReason);
        } else {
            form.submitted();
        }
    }

    Column {
        id: column
        width: parent.width
        spacing: 16

        AppText {
            width: parent.width
            text: form.title
            size: 17
            font.weight: Font.Bold
            elide: Text.ElideRight
        }

        Repeater {
            id: fieldRepeater
            model: form.fields.length
            delegate: Column {
                id: entry
                required property int index
                readonly property alias input: input
                readonly property var info: form.fields[index]
                readonly property bool hasSwitch: info.switchKind >= 0
                // Filling the field at creation is no edit: nothing is reported.
                property bool filling: true
                width: column.width
                spacing: 8

                AppText {
                    width: parent.width
                    text: entry.info.label
                    size: 14
                    font.weight: Font.DemiBold
                    color: Qt.alpha(Theme.text, 0.85)
                    elide: Text.ElideRight
                }
                Row {
                    width: parent.width
                    spacing: 10

                    SoftCard {
                        id: box
                        isInset: true
                        borderRadius: 16
                        padding: 0
                        width: parent.width - (entry.hasSwitch ? toggle.width + parent.spacing : 0)
                        height: 50

                        TextField {
                            id: input
                            objectName: "paramField" + entry.index
                            x: 14
                            width: box.width - 14 - unit.width - 22
                            height: box.height
                            background: null
                            padding: 0
                            verticalAlignment: TextInput.AlignVCenter
                            font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
                            color: Theme.text
                            placeholderText: entry.info.hint
                            placeholderTextColor: Qt.alpha(Theme.text, 0.38)
                            selectionColor: Qt.alpha(Theme.primary, 0.35)
                            selectedTextColor: Theme.text
                            selectByMouse: true
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            Keys.onReturnPressed: form.fieldReturned(entry.index)
                            Keys.onEnterPressed: form.fieldReturned(entry.index)
                            Component.onCompleted: {
                                text = formState.text(entry.info.field);
                                entry.filling = false;
                            }

                            // Keeps only digits and points of what was typed or pasted,
                            // with the cursor where it was among the kept characters.
                            onTextEdited: {
                                const kept = formState.filterInput(text);
                                if (kept !== text) {
                                    const cursor = formState.filteredCursor(text, cursorPosition);
                                    text = kept;
                                    cursorPosition = cursor;
                                }
                            }
                            onTextChanged: {
                                if (entry.filling)
                                    return;
                                formState.setText(entry.info.field, text);
                                formState.check();
                            }
                            onCursorPositionChanged: if (!entry.filling) formState.check()
                            onSelectedTextChanged: if (!entry.filling) formState.check()
                            // Focus landing in an empty field moves no cursor, yet it is
                            // the "placing the cursor" that reports first.
                            onActiveFocusChanged: if (activeFocus && !entry.filling) formState.check()

                            Connections {
                                target: formState
                                function onTextsChanged() {
                                    const stored = formState.text(entry.info.field);
                                    if (input.text !== stored)
                                        input.text = stored;
                                }
                            }
                        }
                        AppText {
                            id: unit
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            text: entry.info.unit
                            size: 13.5
                            color: Qt.alpha(Theme.text, 0.6)
                        }
                    }

                    SegmentedSwitch {
                        id: toggle
                        visible: entry.hasSwitch
                        filled: true
                        width: entry.hasSwitch ? 104 : 0
                        height: 40
                        anchors.verticalCenter: box.verticalCenter
                        fontSize: 13
                        model: entry.hasSwitch ? entry.info.options : []
                        currentIndex: entry.info.on ? 1 : 0
                        onActivated: index => formState.setSwitch(entry.info.switchKind, index === 1)
                    }
                }
            }
        }
    }
}
