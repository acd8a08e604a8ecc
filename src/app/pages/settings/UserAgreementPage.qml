import QtQuick
import Tarnu.Ui
import Tarnu.App

// The user agreement of the current language, section by section.
AppPage {
    title: Tr.userAgreement
    routePath: "/settings/user-agreement"

    PolicyBody {
        anchors.fill: parent
        document: "userAgreement"
        lastUpdated: Tr.uaLastUpdated
        icon: "verified_user"
        accent: Theme.primary
    }
}
