import QtQuick
import QtQuick.Layouts
import Tarnu.Ui
import Tarnu.App

// The root screen of the settings tab: three cards of entries. Each entry opens its
// screen on this tab's stack, except the start-up switch, which changes the launch at
// log-on in place, and the about entry, which opens a dialog.
AppPage {
    id: page

    title: Tr.settingsTitle
    routePath: "/settings"
    readonly property alias settingsModel: settings

    SettingsPageModel {
        id: settings
        onStartupChangeFailed: SnackBar.show(Tr.desktopStartupFailed)
    }

    function titleOf(entry) {
        return Tr.op.text(entry.titleKey, entry.titleFallbackKey.length > 0 ? Tr.op.text(entry.titleFallbackKey) : "");
    }
    function tintOf(entry) {
        return entry.tint.startsWith("#") ? entry.tint : Theme[entry.tint];
    }
    function openAbout() {
        aboutDialog.open();
    }
    function openEntry(entry) {
        const stack = page.stack;
        if (entry.action === "switch") {
            settings.toggleStartup();
        } else if (entry.action === "about") {
            page.openAbout();
        } else if (stack) {
            const url = entry.action === "push" ? settings.screenUrl(entry.screen) : "";
            if (url.length > 0)
                stack.pushPage(url, {});
            else
                stack.pushPage(Qt.resolvedUrl("PlaceholderPage.qml"), {title: page.titleOf(entry)});
        }
    }

    AboutDialog {
        id: aboutDialog
        version: settings.version
    }

    AppScrollView {
        anchors.fill: parent
        spacing: 16
        topPadding: 12
        bottomPadding: 40

        Repeater {
            model: settings.cards
            delegate: SettingsCard {
                id: card
                required property var modelData
                required property int index
                width: parent.width

                Repeater {
                    model: card.modelData
                    delegate: Column {
                        id: entryColumn
                        required property var modelData
                        required property int index
                        readonly property bool lastOfCard: index === card.modelData.length - 1
                        width: card.width

                        SettingsTile {
                            width: parent.width
                            icon: entryColumn.modelData.icon
                            tint: page.tintOf(entryColumn.modelData)
                            tintOpacity: entryColumn.modelData.tintOpacity
                            title: page.titleOf(entryColumn.modelData)
                            trailingText: entryColumn.modelData.trailingText
                            showChevron: entryColumn.modelData.chevron
                            interactive: entryColumn.modelData.action !== "switch" || !settings.startupBusy
                            onClicked: page.openEntry(entryColumn.modelData)

                            Loader {
                                active: entryColumn.modelData.action === "switch"
                                sourceComponent: AppSwitch {
                                    checked: settings.startupEnabled
                                    enabled: !settings.startupBusy
                                    onToggled: wanted => settings.setStartupEnabled(wanted)
                                }
                            }
                        }
                        // Card 1 also ends in a divider.
                        SettingsDivider {
                            visible: !entryColumn.lastOfCard || card.index === 0
                        }
                    }
                }
            }
        }
        // 24 px after the last card.
        Item { width: 1; height: 24 - 16 }
    }
}
