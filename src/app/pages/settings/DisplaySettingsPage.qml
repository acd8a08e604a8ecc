import QtQuick
import Tarnu.Ui
import Tarnu.App

// The display screen: theme, language and font size with their current values; each
// entry opens its picker. The theme and language follow their controllers live; the
// font size is read on open and again when its screen closes.
AppPage {
    id: page

    title: Tr.displaySettingsTitle
    routePath: "/settings/display"
    appBarColor: Theme.surface
    readonly property alias displayModel: display

    DisplaySettingsModel {
        id: display
    }

    function push(screen) {
        const stack = page.stack;
        return stack ? stack.pushPage(Qt.resolvedUrl(screen + ".qml"), {}) : null;
    }

    AppScrollView {
        anchors.fill: parent
        topPadding: 12
        bottomPadding: 40

        SettingsCard {
            width: parent.width

            SettingsTile {
                width: parent.width
                icon: "palette"
                tint: Theme.primary
                title: Tr.themePicker
                trailingText: Tr.op.themeName(Theme.mode)
                onClicked: page.push("ThemePickerPage")
            }
            SettingsDivider {}
            SettingsTile {
                width: parent.width
                icon: "language"
                tint: "#673AB7"
                title: Tr.multiLanguage
                trailingText: Tr.op.languageName(Language.language)
                onClicked: page.push("LanguagePage")
            }
            SettingsDivider {}
            SettingsTile {
                width: parent.width
                icon: "format_size"
                tint: "#FF5722"
                title: Tr.fontSizeSetting
                trailingText: Tr.op.fontSizeName(display.fontSize)
                onClicked: {
                    const pending = page.push("FontSizePage");
                    if (pending)
                        pending.then(() => display.fontSizePageClosed());
                }
            }
        }
    }
}
