import QtQuick
import Tarnu.Ui
import Tarnu.App

// The language screen: the three languages with their badges; a choice switches the
// whole application at once and the screen stays.
AppPage {
    id: page

    title: Tr.languageTitle
    routePath: "/settings/display/language"
    appBarColor: Theme.surface

    LanguagePageModel {
        id: languages
    }

    AppScrollView {
        anchors.fill: parent
        topPadding: 16
        bottomPadding: 40

        SettingsCard {
            width: parent.width

            Repeater {
                model: languages.options
                delegate: Column {
                    id: option
                    required property var modelData
                    required property int index
                    width: parent.width
                    OptionRow {
                        width: parent.width
                        badge: languages.flagsDrawable ? option.modelData.badge : option.modelData.badgeLetters
                        title: Tr.op.text(option.modelData.titleKey)
                        description: Tr.op.text(option.modelData.descKey)
                        selected: languages.selected === option.modelData.language
                        onClicked: languages.select(option.modelData.language)
                    }
                    SettingsDivider {
                        visible: option.index < languages.options.length - 1
                    }
                }
            }
        }
    }
}
