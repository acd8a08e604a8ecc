import QtQuick
import QtQuick.Layouts
import Tarnu.Ui

// How received data is imported: merge or overwrite. Answers `chosen("merge")`,
// `chosen("overwrite")`, or `chosen("")` when cancelled or dismissed.
AppDialog {
    id: dialog

    property bool settled: false
    signal chosen(string mode)

    function answer(mode) {
        if (settled)
            return;
        settled = true;
        dialog.chosen(mode);
        dialog.close();
    }

    onAboutToShow: settled = false
    onClosed: answer("")

    component Option: Rectangle {
        id: option
        property string icon
        property color tint
        property string title
        property string description
        signal clicked
        Layout.fillWidth: true
        implicitHeight: optionRow.implicitHeight + 24
        radius: 14
        color: optionArea.containsMouse ? Qt.alpha(tint, 0.12) : Qt.alpha(tint, 0.07)
        border.width: 1
        border.color: Qt.alpha(tint, 0.3)
        RowLayout {
            id: optionRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            Icon {
                Layout.alignment: Qt.AlignTop
                name: option.icon
                size: 24
                color: option.tint
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                AppText {
                    Layout.fillWidth: true
                    text: option.title
                    size: 15
                    font.weight: Font.Bold
                    color: Theme.readableOn(option.tint)
                }
                AppText {
                    Layout.fillWidth: true
                    text: option.description
                    size: 12.5
                    lineHeightFactor: 1.4
                    color: Qt.alpha(Theme.text, 0.65)
                    wrapMode: Text.Wrap
                }
            }
        }
        MouseArea {
            id: optionArea
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: option.clicked()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12
        AppText {
            Layout.fillWidth: true
            text: Tr.migrationImportModeTitle
            size: 18
            font.weight: Font.Bold
            wrapMode: Text.Wrap
        }
        AppText {
            Layout.fillWidth: true
            text: Tr.migrationImportModeDesc
            size: 14
            lineHeightFactor: 1.5
            color: Qt.alpha(Theme.text, 0.75)
            wrapMode: Text.Wrap
        }
        Option {
            icon: "merge_type"
            tint: Theme.primary
            title: Tr.migrationMergeData
            description: Tr.migrationMergeDataDesc
            onClicked: dialog.answer("merge")
        }
        Option {
            icon: "warning"
            tint: "#FF5252"
            title: Tr.migrationOverwriteData
            description: Tr.migrationOverwriteDataDesc
            onClicked: dialog.answer("overwrite")
        }
        AppButton {
            Layout.alignment: Qt.AlignRight
            kind: "text"
            text: Tr.cancel
            onClicked: dialog.answer("")
        }
    }
}
