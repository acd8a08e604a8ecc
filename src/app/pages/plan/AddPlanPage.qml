import QtQuick
import QtQuick.Controls
import Tarnu.Ui
import Tarnu.App

// Creates a compound-interest plan: a name (typed or made up), the seven inputs, and at
// once the periods it takes, what it costs and yields and the whole schedule. Closes
// with true once the plan is stored; leaving by the back arrow returns nothing.
AppPage {
    id: page

    // An InvestmentParams (or a map of its members) that fills the form and the preview.
    property var initialParams
    property string initialName

    title: Tr.addCompoundPlanTitle
    routePath: "/plan/add"

    property bool detailsOpen: false

    AddPlanPageModel {
        id: plan
        onMessage: text => SnackBar.show(text)
        onPlanCreated: toast => {
            // Shown once the list is back: a message belongs to the screen under it.
            page.close(true);
            SnackBar.show(toast, 4000, "", undefined, Theme.accent);
        }
    }

    Component.onCompleted: {
        if (page.initialName)
            nameField.text = page.initialName;
        if (page.initialParams)
            plan.setParams(page.initialParams);
    }

    AppScrollView {
        id: scroll
        anchors.fill: parent
        maximumContentWidth: 920

        // The name.
        SoftCard {
            width: scroll.availableWidth
            implicitHeight: nameColumn.implicitHeight + topPadding + bottomPadding
            Column {
                id: nameColumn
                width: parent.width
                spacing: 12
                AppText {
                    text: Tr.labelPlanName
                    size: 16
                    font.weight: Font.Bold
                }
                SoftCard {
                    isInset: true
                    borderRadius: 16
                    padding: 0
                    width: parent.width
                    height: 50
                    TextField {
                        id: nameField
                        objectName: "planNameField"
                        x: 14
                        width: parent.width - 14 - (autoName.visible ? autoName.width + 8 : 14)
                        height: parent.height
                        background: null
                        padding: 0
                        verticalAlignment: TextInput.AlignVCenter
                        font.pixelSize: Math.round(15 * DisplayPrefsScope.textScale)
                        color: Theme.text
                        placeholderText: Tr.hintPlanName
                        placeholderTextColor: Qt.alpha(Theme.text, 0.38)
                        selectionColor: Qt.alpha(Theme.primary, 0.35)
                        selectedTextColor: Theme.text
                        selectByMouse: true
                    }
                    AppButton {
                        id: autoName
                        objectName: "autoNameButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        visible: nameField.text.length === 0
                        kind: "text"
                        horizontalPadding: 12
                        implicitHeight: 36
                        text: Tr.btnAutoGenerate
                        onClicked: nameField.text = plan.generateDefaultName()
                    }
                }
            }
        }

        Item { width: 1; height: 20 }

        InvestmentParamsForm {
            id: paramsForm
            objectName: "paramsForm"
            width: scroll.availableWidth
            title: Tr.formTitlePlan
            initialParams: page.initialParams
            onChanged: params => plan.setParams(params)
        }

        // Inputs the form accepts that need more periods than a schedule holds.
        Item {
            width: scroll.availableWidth
            height: capText.implicitHeight + 20
            visible: plan.capHint.length > 0
            AppText {
                id: capText
                objectName: "capHint"
                anchors.bottom: parent.bottom
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: plan.capHint
                size: 13
                elide: Text.ElideRight
                color: Qt.alpha(Theme.text, 0.6)
            }
        }

        Item { width: 1; height: 20; visible: plan.hasResult }

        PreviewCard {
            width: scroll.availableWidth
            visible: plan.hasResult
            model: plan
        }

        Item { width: 1; height: 20; visible: plan.hasRecords }

        // The schedule, folded at first.
        SoftCard {
            id: schedule
            objectName: "scheduleCard"
            width: scroll.availableWidth
            visible: plan.hasRecords
            padding: 0
            height: scheduleHeader.height + (page.detailsOpen ? table.height + 1 : 0)
            clip: true
            Behavior on height { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

            Item {
                id: scheduleHeader
                width: parent.width
                height: 56
                AppText {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    text: plan.scheduleTitle
                    size: 15
                    font.weight: Font.Bold
                }
                Icon {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "expand_more"
                    color: Theme.primary
                    rotation: page.detailsOpen ? 180 : 0
                    Behavior on rotation { NumberAnimation { duration: 300 } }
                }
                MouseArea {
                    objectName: "scheduleToggle"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.detailsOpen = !page.detailsOpen
                }
            }
            Rectangle {
                y: scheduleHeader.height
                width: parent.width
                height: 1
                color: Qt.alpha(Theme.shadowDark, 0.3)
                opacity: table.opacity
            }
            PeriodTable {
                id: table
                objectName: "previewTable"
                y: scheduleHeader.height + 1
                width: parent.width
                height: 320
                records: plan.records
                periodLabel: plan.periodLabel
                showSigns: true
                showCard: false
                // Only an unfolded schedule builds its rows.
                visible: opacity > 0
                opacity: page.detailsOpen ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 300 } }
            }
        }

        Item { width: 1; height: 28 }

        GradientButton {
            objectName: "createButton"
            width: scroll.availableWidth
            text: Tr.btnCreatePlan
            enabled: plan.hasResult && !plan.created
            onClicked: plan.createPlan(nameField.text, paramsForm.model)
        }
    }
}
