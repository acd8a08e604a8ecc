import QtQuick
import Tarnu.Ui
import Tarnu.App

// The font-size screen: a preview at the chosen level, then the three levels. A
// choice applies to the whole application at once and is stored; the screen stays.
AppPage {
    id: page

    title: Tr.fontSizeTitle
    routePath: "/settings/display/font-size"
    appBarColor: Theme.surface
    readonly property alias fontSizeModel: fontSize

    FontSizePageModel {
        id: fontSize
    }

    AppScrollView {
        anchors.fill: parent
        topPadding: 16
        bottomPadding: 40

        SoftCard {
            width: parent.width
            borderRadius: 18
            padding: 18

            Column {
                width: parent.width
                spacing: 0

                Row {
                    spacing: 10
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "visibility"
                        size: 22
                        color: Theme.primary
                    }
                    AppText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: Tr.previewEffect
                        size: fontSize.previewEffectSize
                        font.weight: Font.Bold
                    }
                }
                Item { width: 1; height: 14 }
                AppText {
                    width: parent.width
                    text: Tr.previewTitleSample
                    size: fontSize.previewTitleSize
                    lineHeightFactor: 1.35
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 8 }
                AppText {
                    width: parent.width
                    text: Tr.previewBodySample
                    size: fontSize.previewBodySize
                    lineHeightFactor: 1.55
                    color: Qt.alpha(Theme.text, 0.78)
                    wrapMode: Text.Wrap
                }
                Item { width: 1; height: 10 }
                AppText {
                    width: parent.width
                    text: Tr.previewCaptionSample
                    size: fontSize.previewCaptionSize
                    lineHeightFactor: 1.4
                    color: Qt.alpha(Theme.text, 0.45)
                    wrapMode: Text.Wrap
                }
            }
        }
        Item { width: 1; height: 22 }
        SettingsCard {
            width: parent.width

            Repeater {
                model: fontSize.options
                delegate: Column {
                    id: option
                    required property var modelData
                    required property int index
                    width: parent.width
                    OptionRow {
                        width: parent.width
                        icon: "text_fields"
                        title: Tr.op.text(option.modelData.titleKey)
                        description: Tr.op.text(option.modelData.descKey)
                        selected: fontSize.selected === option.modelData.level
                        onClicked: fontSize.select(option.modelData.level)
                    }
                    SettingsDivider {
                        visible: option.index < fontSize.options.length - 1
                    }
                }
            }
        }
        Item { width: 1; height: 18 }
    }
}
