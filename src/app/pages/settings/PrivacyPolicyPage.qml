import QtQuick
import Tarnu.Ui
import Tarnu.App

// The privacy policy of the current language, section by section; its accent is
// indigo in every theme.
AppPage {
    title: Tr.privacyPolicy
    routePath: "/settings/privacy-policy"

    PolicyBody {
        anchors.fill: parent
        document: "privacyPolicy"
        lastUpdated: Tr.ppLastUpdated
        icon: "policy"
        accent: "#536DFE"
    }
}
