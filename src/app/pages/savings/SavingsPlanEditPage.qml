import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// Creates a savings plan or changes the name and target of one; closes with true once
// stored.
AppPage {
    id: page

    // A SavingsPlanRecord to edit, or null for a new plan.
    property var plan: null
    readonly property alias editor: editor
    readonly property alias nameField: nameField
    readonly property alias targetField: targetField

    title: editor.editing ? Tr.editSavingsPlan : Tr.addSavingsPlan
    routePath: "/plan/savings/edit"

    SavingsPlanEditPageModel {
        id: editor
        onMessage: text => SnackBar.show(text)
        onSaved: text => {
            page.close(true);
            SnackBar.show(text);
        }
    }

    function save() {
        editor.save(nameField.text, targetField.text);
    }

    Component.onCompleted: {
        editor.start(page.plan);
        nameField.text = editor.initialName;
        targetField.text = editor.initialTarget;
    }

    AppScrollView {
        anchors.fill: parent
        topPadding: 16
        bottomPadding: 40
        spacing: 20

        SoftCard {
            width: parent.width
            padding: 20

            ColumnLayout {
                width: parent.width
                spacing: 18

                SavingsField {
                    id: nameField
                    Layout.fillWidth: true
                    label: Tr.labelPlanName
                    icon: "flag"
                    onAccepted: targetField.input.forceActiveFocus()
                }
                SavingsField {
                    id: targetField
                    Layout.fillWidth: true
                    label: Tr.savingsTarget
                    icon: "savings"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    error: editor.targetError
                    onEdited: editor.clearTargetError()
                    onAccepted: page.save()
                }
            }
        }

        AppButton {
            width: parent.width
            implicitHeight: 48
            text: editor.saving ? Tr.scheduledAccountingSaving : Tr.save
            enabled: !editor.saving
            onClicked: page.save()
        }
    }
}
